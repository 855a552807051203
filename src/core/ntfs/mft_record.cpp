// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ntfs/mft_record.h"

#include <cstring>

namespace salvora::ntfs {
// Only the first four bytes are compared.
bool HasFileSignature(ByteSpan r) {
    return r.size() >= 4 && std::memcmp(r.data(), "FILE", 4) == 0;
}

ByteSpan ResidentValue(ByteSpan record, const Attribute& a) {
    // valueInBounds was checked against the attribute's own length, and AttributeIterator keeps
    // each attribute inside the record, so the subspan stays in range.
    if (a.nonResident || !a.valueInBounds) return {};
    return record.subspan(a.offset + a.valueOffset, a.valueLength);
}

ByteSpan AttributeName(ByteSpan record, const Attribute& a) {
    // The name is bounded by the attribute's own bytes, not by the whole record.
    if (a.nameLength == 0 || !InRange(record.subspan(a.offset, a.length), a.nameOffset, 2u * a.nameLength))
        return {};
    return record.subspan(a.offset + a.nameOffset, 2u * a.nameLength);
}

ByteSpan RunListBytes(ByteSpan record, const Attribute& a) {
    // The run list is taken to run to the end of the attribute. An offset at or past the length
    // gives an empty span.
    if (!a.nonResident || a.runListOffset >= a.length) return {};
    return record.subspan(a.offset + a.runListOffset, a.length - a.runListOffset);
}

std::optional<FileName> ParseFileName(ByteSpan v) {
    if (v.size() < 66) return std::nullopt;
    FileName f;
    f.parentRef = *LoadU64(v, 0);
    f.creationTime = *LoadU64(v, 8);
    f.modificationTime = *LoadU64(v, 16);
    f.mftChangeTime = *LoadU64(v, 24);
    f.accessTime = *LoadU64(v, 32);
    const uint8_t len = *LoadU8(v, 64);
    f.nameSpace = *LoadU8(v, 65);
    // The length counts UTF-16 units, so it is doubled. For example, length 8 needs a value of at
    // least 82 bytes. The name is a view into `v`.
    if (!InRange(v, 66, 2u * len)) return std::nullopt;
    f.name = v.subspan(66, 2u * len);
    return f;
}

std::optional<StandardInformation> ParseStandardInformation(ByteSpan v) {
    // Thirty-six bytes cover the four FILETIMEs and the attributes word. Any longer value is
    // accepted, and its extra bytes are ignored.
    if (v.size() < 36) return std::nullopt;
    StandardInformation s;
    s.creationTime = *LoadU64(v, 0);
    s.modificationTime = *LoadU64(v, 8);
    s.mftChangeTime = *LoadU64(v, 16);
    s.accessTime = *LoadU64(v, 24);
    s.fileAttributes = *LoadU32(v, 32);
    return s;
}

}  // namespace salvora::ntfs
