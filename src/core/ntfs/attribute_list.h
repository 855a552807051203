// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/common/bytes.h"

namespace salvora::ntfs {

// Reads MFT records and volume bytes for the attributes a record keeps
// elsewhere. Implemented by the volume; tests may fake it.
class RecordReader {
public:
    virtual ~RecordReader() = default;
    virtual uint32_t RecordSize() const = 0;
    virtual uint32_t ClusterSize() const = 0;
    // Raw record bytes (no fix-ups); false when unreadable.
    virtual bool ReadRecord(uint64_t recordNumber, std::span<std::byte> out) const = 0;
    // Bytes at a volume position; false when unreadable.
    virtual bool ReadVolume(uint64_t position, std::span<std::byte> out) const = 0;
};

// $ATTRIBUTE_LIST entry:
//   off width field
//     0   4  attribute type
//     4   2  entry length
//     6   1  name length (UTF-16 units)
//     7   1  name offset
//     8   8  starting VCN of this extent
//    16   8  reference of the record holding the attribute
//    24   2  attribute id
struct AttributeListEntry {
    uint32_t type = 0;
    uint8_t nameLength = 0;
    uint64_t startVcn = 0;
    uint64_t recordRef = 0;
};

inline constexpr size_t kMaxAttributeListBytes = 256 * 1024;  // NTFS caps the list at 256 KiB
inline constexpr size_t kMaxExtensionRecords = 1024;          // distinct records followed per file

std::vector<AttributeListEntry> ParseAttributeList(ByteSpan value);

// The base record (fix-ups applied) followed by the extension records its
// attribute list names that still belong to it: FILE signature, not in use
// unless the base is, base reference pointing back at `baseRecord`. Each
// has its fix-ups applied. Without an attribute list: just the base record.
// `damaged` is set when a named extension could not be used.
std::vector<std::vector<std::byte>> GatherRecords(ByteSpan base, uint64_t baseRecord,
                                                  const RecordReader* reader, bool* damaged = nullptr);

}  // namespace salvora::ntfs
