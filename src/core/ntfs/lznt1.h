// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

#include "core/common/bytes.h"
#include "core/common/result.h"

namespace salvora::ntfs {

// LZNT1, the compression of NTFS compressed attributes. A compression unit
// (16 clusters on every volume Windows compresses) is stored as a sequence of
// chunks, each standing for 4096 bytes of data:
//   chunk header, u16 little-endian:
//     bits 0-11   chunk size in bytes, header included, minus 3
//     bits 12-14  signature, 3 (not checked: Windows ignores it too)
//     bit  15     1: compressed; 0: the 4096 bytes are stored as they are
//   a header of 0 ends the unit early.
// A compressed chunk is a series of groups: one flag byte, then 8 tokens,
// bit i of the flag (from the lowest) telling token i's kind:
//   0: one literal byte
//   1: u16 back-reference; with p = bytes of this chunk produced so far, the
//      offset takes the top (4 + bits(p - 1) above 4) bits:
//        lengthBits = 12 - k where k = number of halvings of (p - 1) while >= 16
//        distance = (token >> lengthBits) + 1, length = (token & mask) + 3
//      and copies byte by byte (the source may overlap the destination).
inline constexpr size_t kLznt1ChunkSize = 4096;

// Decompresses `in` into `out` (the unit's size). Returns the number of
// bytes produced; the caller's buffer keeps what it held past that point
// (zeros, for a unit that ends early). A chunk that runs past `in`, a
// back-reference before the chunk's start or past `out` is an error whose
// offset is the position in `in`.
Result<size_t> DecompressLznt1(ByteSpan in, MutableByteSpan out);

}  // namespace salvora::ntfs
