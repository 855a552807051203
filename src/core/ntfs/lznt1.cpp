// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ntfs/lznt1.h"

#include <algorithm>
#include <cstring>

namespace salvora::ntfs {
namespace {

// Decodes one compressed chunk `c` (header stripped) into `out`, which is
// at most one chunk long. `base` is the chunk's position in the whole input,
// for error offsets. Returns the bytes produced.
Result<size_t> DecodeChunk(ByteSpan c, MutableByteSpan out, size_t base) {
    size_t in = 0, pos = 0;
    while (in < c.size() && pos < out.size()) {
        const uint8_t flags = std::to_integer<uint8_t>(c[in++]);
        for (int bit = 0; bit < 8 && in < c.size() && pos < out.size(); ++bit) {
            if (!(flags & (1u << bit))) {
                out[pos++] = c[in++];
                continue;
            }
            const auto token = LoadU16(c, in);
            if (!token)
                return Error::Make(ErrorCode::Truncated, "LZNT1 back-reference cut off", base + in, 2,
                                   c.size() - in);
            if (pos == 0)
                return Error::Make(ErrorCode::BadAttribute, "LZNT1 back-reference at chunk start",
                                   base + in);
            unsigned lengthBits = 12;
            for (size_t p = pos - 1; p >= 0x10; p >>= 1) --lengthBits;
            const size_t distance = (*token >> lengthBits) + 1u;
            const size_t length = (*token & ((1u << lengthBits) - 1)) + 3u;
            if (distance > pos)
                return Error::Make(ErrorCode::BadAttribute, "LZNT1 back-reference before chunk start",
                                   base + in, pos, distance);
            if (length > out.size() - pos)
                return Error::Make(ErrorCode::BadAttribute, "LZNT1 back-reference past chunk end",
                                   base + in, out.size() - pos, length);
            // Byte by byte: an overlapping copy repeats the pattern, as LZ77 means it.
            for (size_t i = 0; i < length; ++i, ++pos) out[pos] = out[pos - distance];
            in += 2;
        }
    }
    return pos;
}

}  // namespace

Result<size_t> DecompressLznt1(ByteSpan in, MutableByteSpan out) {
    size_t inPos = 0, chunkStart = 0, end = 0;
    // Each chunk starts on a 4096-byte boundary of the output; a short chunk
    // before it leaves a gap that keeps what the caller's buffer held.
    while (chunkStart < out.size() && inPos + 2 <= in.size()) {
        const uint16_t header = *LoadU16(in, inPos);
        if (header == 0) break;
        const size_t chunkBytes = (header & 0x0FFFu) + 1u;  // data after the 2-byte header
        if (!InRange(in, inPos + 2, chunkBytes))
            return Error::Make(ErrorCode::Truncated, "LZNT1 chunk runs past the data", inPos,
                               chunkBytes, in.size() - inPos - 2);
        const ByteSpan chunk = in.subspan(inPos + 2, chunkBytes);
        MutableByteSpan dst = out.subspan(chunkStart, std::min(kLznt1ChunkSize, out.size() - chunkStart));
        size_t produced;
        if (header & 0x8000u) {
            auto r = DecodeChunk(chunk, dst, inPos + 2);
            if (!r) return r.error();
            produced = *r;
        } else {
            produced = std::min(chunk.size(), dst.size());
            std::memcpy(dst.data(), chunk.data(), produced);
        }
        end = chunkStart + produced;
        inPos += 2 + chunkBytes;
        chunkStart += kLznt1ChunkSize;
    }
    return end;
}

}  // namespace salvora::ntfs
