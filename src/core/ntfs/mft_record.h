// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/common/bytes.h"

namespace salvora::ntfs {

// MFT record header (FILE record), offsets from the record start:
//   off width field
//     0   4  "FILE"
//     4   2  update sequence array offset        (see fixup.h)
//     6   2  update sequence array count
//    16   2  sequence number (incremented each time the record is freed)
//    20   2  offset of the first attribute
//    22   2  flags: 0x01 in use, 0x02 directory, 0x04 $Extend, 0x08 view index
//    24   4  bytes in use
//    28   4  bytes allocated (the record size)
//    32   8  base record reference (0 for a base record)
//    44   4  this record's number (NTFS 3.1 headers only)
inline constexpr uint16_t kRecordInUse = 0x0001;
inline constexpr uint16_t kRecordIsDirectory = 0x0002;

enum AttributeType : uint32_t {
    kAttrStandardInformation = 0x10,
    kAttrAttributeList = 0x20,
    kAttrFileName = 0x30,
    kAttrData = 0x80,
    kAttrReparsePoint = 0xC0,
    kAttrEnd = 0xFFFFFFFF,
};

// Attribute flags (common header offset 12).
inline constexpr uint16_t kAttrFlagCompressed = 0x0001;
inline constexpr uint16_t kAttrFlagEncrypted = 0x4000;
inline constexpr uint16_t kAttrFlagSparse = 0x8000;

bool HasFileSignature(ByteSpan record);

struct RecordHeader {
    uint16_t sequence = 0;
    uint16_t firstAttribute = 0;
    uint16_t flags = 0;
    uint32_t bytesInUse = 0;
    uint32_t bytesAllocated = 0;
    uint64_t baseRecord = 0;  // file reference, 0 for a base record
};

inline constexpr uint32_t kRecordHeaderSize = 48;

// Reads the header; nullopt when the record is shorter than the header.
inline std::optional<RecordHeader> ParseRecordHeader(ByteSpan r) {
    if (r.size() < kRecordHeaderSize) return std::nullopt;
    const std::byte* p = r.data();
    RecordHeader h;
    h.sequence = LoadU16Unchecked(p + 16);
    h.firstAttribute = LoadU16Unchecked(p + 20);
    h.flags = LoadU16Unchecked(p + 22);
    h.bytesInUse = LoadU32Unchecked(p + 24);
    h.bytesAllocated = LoadU32Unchecked(p + 28);
    h.baseRecord = LoadU64Unchecked(p + 32);
    return h;
}

// Common attribute header:
//   off width field
//     0   4  type
//     4   4  length of the whole attribute
//     8   1  non-resident flag
//     9   1  name length (UTF-16 units)
//    10   2  name offset
//    12   2  flags (compressed 0x0001, encrypted 0x4000, sparse 0x8000)
// Resident:      16 u32 value length, 20 u16 value offset
// Non-resident:  16 u64 lowest VCN, 24 u64 highest VCN, 32 u16 run list
//                offset, 34 u8 compression unit (log2 clusters),
//                40 u64 allocated size, 48 u64 data size, 56 u64 initialized size
struct Attribute {
    uint32_t type = 0;
    uint32_t offset = 0;   // position of the attribute inside the record
    uint32_t length = 0;
    bool nonResident = false;
    uint8_t nameLength = 0;
    uint16_t nameOffset = 0;  // from the attribute's start
    uint16_t flags = 0;
    // resident
    uint32_t valueOffset = 0;   // from the attribute's start
    uint32_t valueLength = 0;
    bool valueInBounds = false; // value lies inside the attribute
    // non-resident
    uint64_t lowestVcn = 0;
    uint64_t highestVcn = 0;
    uint16_t runListOffset = 0;
    uint8_t compressionUnit = 0;
    uint64_t allocatedSize = 0;
    uint64_t dataSize = 0;
    uint64_t initializedSize = 0;

    bool unnamed() const { return nameLength == 0; }
};

// Walks the attribute chain, bounded by the record's used size: a length
// below the header size, an attribute past the used size or a missing end
// marker ends the walk, and the iterator reports the record as damaged.
// Every record of a scan is walked through here (millions of attributes):
// the walk is inline, and each header's fields are read once its length
// has been checked to hold them.
class AttributeIterator {
public:
    explicit AttributeIterator(ByteSpan record);
    // Next attribute, or nullopt at the end marker or at the first bad header.
    std::optional<Attribute> Next() { return Step<false>(); }
    // The same walk, giving only the non-resident attributes (the resident
    // ones are checked as Next() checks them, and passed over).
    std::optional<Attribute> NextNonResident() { return Step<true>(); }
    bool damaged() const { return m_damaged; }
    // Position of the end marker once Next() has reached it, else 0.
    uint32_t endMarker() const { return m_end; }

    static constexpr uint32_t kResidentHeaderSize = 24;
    static constexpr uint32_t kNonResidentHeaderSize = 64;

private:
    template <bool kNonResidentOnly>
    std::optional<Attribute> Step();
    std::optional<Attribute> Stop(bool damaged) {
        m_done = true;
        m_damaged = m_damaged || damaged;
        return std::nullopt;
    }

    ByteSpan m_rec;
    uint32_t m_pos = 0;
    uint32_t m_limit = 0;  // at most m_rec.size()
    bool m_done = false;
    bool m_damaged = false;
    uint32_t m_end = 0;
};

inline AttributeIterator::AttributeIterator(ByteSpan record) : m_rec(record) {
    const auto h = ParseRecordHeader(record);
    if (!h || record.size() > UINT32_MAX) {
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

template <bool kNonResidentOnly>
inline std::optional<Attribute> AttributeIterator::Step() {
    for (;;) {
        if (m_done) return std::nullopt;
        if (m_pos > m_limit || m_limit - m_pos < 4) return Stop(true);
        const std::byte* at = m_rec.data() + m_pos;
        const uint32_t type = LoadU32Unchecked(at);
        if (type == kAttrEnd) {
            m_end = m_pos;
            return Stop(false);
        }
        if (m_limit - m_pos < 8) return Stop(true);
        const uint32_t length = LoadU32Unchecked(at + 4);
        if (length < kResidentHeaderSize || length > m_limit - m_pos) return Stop(true);
        Attribute a;
        a.nonResident = at[8] != std::byte{0};
        if (!a.nonResident) {
            a.valueLength = LoadU32Unchecked(at + 16);
            a.valueOffset = LoadU16Unchecked(at + 20);
            a.valueInBounds = a.valueOffset <= length && a.valueLength <= length - a.valueOffset;
            if (!a.valueInBounds) m_damaged = true;
            if constexpr (kNonResidentOnly) {
                m_pos += length;
                continue;
            }
        } else {
            if (length < kNonResidentHeaderSize) return Stop(true);
            a.lowestVcn = LoadU64Unchecked(at + 16);
            a.highestVcn = LoadU64Unchecked(at + 24);
            a.runListOffset = LoadU16Unchecked(at + 32);
            a.compressionUnit = std::to_integer<uint8_t>(at[34]);
            a.allocatedSize = LoadU64Unchecked(at + 40);
            a.dataSize = LoadU64Unchecked(at + 48);
            a.initializedSize = LoadU64Unchecked(at + 56);
        }
        a.type = type;
        a.offset = m_pos;
        a.length = length;
        a.nameLength = std::to_integer<uint8_t>(at[9]);
        a.nameOffset = LoadU16Unchecked(at + 10);
        a.flags = LoadU16Unchecked(at + 12);
        m_pos += length;
        return a;
    }
}

// Value bytes of a resident attribute (empty if out of bounds).
ByteSpan ResidentValue(ByteSpan record, const Attribute& a);
// UTF-16LE name of an attribute (empty when unnamed or out of bounds).
ByteSpan AttributeName(ByteSpan record, const Attribute& a);
// Run list bytes of a non-resident attribute (empty if out of bounds).
ByteSpan RunListBytes(ByteSpan record, const Attribute& a);

// $FILE_NAME value:
//   off width field
//     0   8  parent directory reference (48-bit record, 16-bit sequence)
//     8   8  creation time        16 8 modification time
//    24   8  MFT change time      32 8 last access time
//    64   1  name length in UTF-16 units
//    65   1  namespace: 0 POSIX, 1 Win32, 2 DOS, 3 Win32 and DOS
//    66  2n  name, UTF-16LE
struct FileName {
    uint64_t parentRef = 0;
    uint64_t creationTime = 0;
    uint64_t modificationTime = 0;
    uint64_t mftChangeTime = 0;
    uint64_t accessTime = 0;
    uint8_t nameSpace = 0;
    ByteSpan name;   // UTF-16LE bytes inside the record
};
std::optional<FileName> ParseFileName(ByteSpan value);

// Which of a file's names to show: Win32 (1) or Win32+DOS (3) first, then
// POSIX (0), DOS (2) last.
inline int NameRank(uint8_t nameSpace) {
    switch (nameSpace) {
    case 1: case 3: return 3;
    case 0: return 2;
    case 2: return 1;
    default: return 0;
    }
}

// $STANDARD_INFORMATION value: 0 creation, 8 modification, 16 MFT change,
// 24 last access (FILETIMEs), 32 u32 file attributes.
struct StandardInformation {
    uint64_t creationTime = 0;
    uint64_t modificationTime = 0;
    uint64_t mftChangeTime = 0;
    uint64_t accessTime = 0;
    uint32_t fileAttributes = 0;
};
std::optional<StandardInformation> ParseStandardInformation(ByteSpan value);

inline uint64_t RefRecord(uint64_t ref) { return ref & 0x0000FFFFFFFFFFFFull; }
inline uint16_t RefSequence(uint64_t ref) { return static_cast<uint16_t>(ref >> 48); }

}  // namespace salvora::ntfs
