// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ntfs/mft_record.h"

#include <cstring>

namespace salvora::ntfs {
namespace {
constexpr uint32_t kResidentHeaderSize = 24;
constexpr uint32_t kNonResidentHeaderSize = 64;
constexpr uint32_t kRecordHeaderSize = 48;
}  // namespace

bool HasFileSignature(ByteSpan r) {
    return r.size() >= 4 && std::memcmp(r.data(), "FILE", 4) == 0;
}

std::optional<RecordHeader> ParseRecordHeader(ByteSpan r) {
    if (r.size() < kRecordHeaderSize) return std::nullopt;
    RecordHeader h;
    h.sequence = *LoadU16(r, 16);
    h.firstAttribute = *LoadU16(r, 20);
    h.flags = *LoadU16(r, 22);
    h.bytesInUse = *LoadU32(r, 24);
    h.bytesAllocated = *LoadU32(r, 28);
    h.baseRecord = *LoadU64(r, 32);
    return h;
}

AttributeIterator::AttributeIterator(ByteSpan record) : m_rec(record) {
    auto h = ParseRecordHeader(record);
    if (!h) {
        m_done = m_damaged = true;
        return;
    }
    m_limit = static_cast<uint32_t>(record.size());
    if (h->bytesInUse >= kRecordHeaderSize && h->bytesInUse < m_limit) m_limit = h->bytesInUse;
    m_pos = h->firstAttribute;
    if (m_pos < kRecordHeaderSize - 8 /* NTFS 3.0 headers are 42 bytes */ || m_pos >= m_limit) {
        m_done = m_damaged = true;
    }
}

std::optional<Attribute> AttributeIterator::Next() {
    if (m_done) return std::nullopt;
    const auto type = LoadU32(m_rec, m_pos);
    if (!type || m_pos + 4 > m_limit) {
        m_done = m_damaged = true;
        return std::nullopt;
    }
    if (*type == kAttrEnd) {
        m_done = true;
        m_end = m_pos;
        return std::nullopt;
    }
    const auto length = LoadU32(m_rec, m_pos + 4);
    if (!length || *length < kResidentHeaderSize || *length > m_limit - m_pos) {
        m_done = m_damaged = true;
        return std::nullopt;
    }
    Attribute a;
    a.type = *type;
    a.offset = m_pos;
    a.length = *length;
    const ByteSpan at = m_rec.subspan(m_pos, *length);
    a.nonResident = *LoadU8(at, 8) != 0;
    a.nameLength = *LoadU8(at, 9);
    a.nameOffset = *LoadU16(at, 10);
    a.flags = *LoadU16(at, 12);
    if (!a.nonResident) {
        a.valueLength = *LoadU32(at, 16);
        a.valueOffset = *LoadU16(at, 20);
        a.valueInBounds = InRange(at, a.valueOffset, a.valueLength);
        if (!a.valueInBounds) m_damaged = true;
    } else {
        if (*length < kNonResidentHeaderSize) {
            m_done = m_damaged = true;
            return std::nullopt;
        }
        a.lowestVcn = *LoadU64(at, 16);
        a.highestVcn = *LoadU64(at, 24);
        a.runListOffset = *LoadU16(at, 32);
        a.compressionUnit = *LoadU8(at, 34);
        a.allocatedSize = *LoadU64(at, 40);
        a.dataSize = *LoadU64(at, 48);
        a.initializedSize = *LoadU64(at, 56);
    }
    m_pos += *length;
    return a;
}

ByteSpan ResidentValue(ByteSpan record, const Attribute& a) {
    if (a.nonResident || !a.valueInBounds) return {};
    return record.subspan(a.offset + a.valueOffset, a.valueLength);
}

ByteSpan AttributeName(ByteSpan record, const Attribute& a) {
    if (a.nameLength == 0 || !InRange(record.subspan(a.offset, a.length), a.nameOffset, 2u * a.nameLength))
        return {};
    return record.subspan(a.offset + a.nameOffset, 2u * a.nameLength);
}

ByteSpan RunListBytes(ByteSpan record, const Attribute& a) {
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
    if (!InRange(v, 66, 2u * len)) return std::nullopt;
    f.name = v.subspan(66, 2u * len);
    return f;
}

std::optional<StandardInformation> ParseStandardInformation(ByteSpan v) {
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
