// SPDX-License-Identifier: GPL-3.0-or-later
// The signature checks and end rules of the deep scan's formats; the table
// in formats.cpp puts them together. Each is a pure function over the bytes
// it is given.
#pragma once

#include "core/carve/formats.h"

namespace salvora::carve::rules {

#define SALVORA_CARVE_RULE(name)     \
    bool Match##name(ByteSpan head); \
    CarveEnd End##name(CarveInput& in, uint64_t maxBytes);

SALVORA_CARVE_RULE(Jpeg)
SALVORA_CARVE_RULE(Png)
SALVORA_CARVE_RULE(Gif)
SALVORA_CARVE_RULE(Bmp)
SALVORA_CARVE_RULE(Tiff)
SALVORA_CARVE_RULE(Pdf)
SALVORA_CARVE_RULE(Zip)
SALVORA_CARVE_RULE(Ole2)
SALVORA_CARVE_RULE(Rtf)
SALVORA_CARVE_RULE(Rar)
SALVORA_CARVE_RULE(SevenZip)
SALVORA_CARVE_RULE(Gzip)
SALVORA_CARVE_RULE(Mp3)
SALVORA_CARVE_RULE(IsoMedia)
SALVORA_CARVE_RULE(Riff)
SALVORA_CARVE_RULE(Flac)
SALVORA_CARVE_RULE(Ogg)
SALVORA_CARVE_RULE(Ebml)
SALVORA_CARVE_RULE(Sqlite)
SALVORA_CARVE_RULE(Pst)
SALVORA_CARVE_RULE(Pe)
SALVORA_CARVE_RULE(Text)

#undef SALVORA_CARVE_RULE

// What the formats with a declared end may hold inside (see HoldsFn).
bool HoldsTiff(CarveInput& in, uint64_t size, uint64_t offset, std::string_view innerExt);
bool HoldsOle2(CarveInput& in, uint64_t size, uint64_t offset, std::string_view innerExt);
bool HoldsIsoMedia(CarveInput& in, uint64_t size, uint64_t offset, std::string_view innerExt);
bool HoldsRiff(CarveInput& in, uint64_t size, uint64_t offset, std::string_view innerExt);
bool HoldsEbml(CarveInput& in, uint64_t size, uint64_t offset, std::string_view innerExt);
bool HoldsPst(CarveInput& in, uint64_t size, uint64_t offset, std::string_view innerExt);
bool HoldsPe(CarveInput& in, uint64_t size, uint64_t offset, std::string_view innerExt);

// Starts with `magic` at `offset`.
inline bool HasMagic(ByteSpan head, size_t offset, std::string_view magic) {
    if (head.size() < offset + magic.size()) return false;
    for (size_t i = 0; i < magic.size(); ++i)
        if (std::to_integer<char>(head[offset + i]) != magic[i]) return false;
    return true;
}

// A structure that needs more bytes than there are, or than the format may
// claim, ends as a partial find at what was there.
inline CarveEnd RanOut(CarveInput& in, uint64_t at, uint64_t maxBytes, std::string_view ext = {}) {
    uint64_t n = at;
    if (n > in.Limit()) n = in.Limit();
    if (n > maxBytes) n = maxBytes;
    return Partial(n, ext);
}

// CRC-32 of bytes [from, from + len); false when they are not all there.
bool Crc32Of(CarveInput& in, uint64_t from, uint64_t len, uint32_t& out);

}  // namespace salvora::carve::rules
