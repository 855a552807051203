// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "core/common/bytes.h"

namespace salvora::ntfs {

class ExtensionBudget;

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
    // Clusters of the volume; 0 when unknown.
    virtual uint64_t VolumeClusters() const { return 0; }
    // Work shared by every file of one walk over the MFT, or none.
    virtual ExtensionBudget* Budget() const { return nullptr; }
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

// NTFS caps an attribute list at 256 KiB.
inline constexpr size_t kMaxAttributeListBytes = 256 * 1024;
// Distinct extension records followed per file: a list of 256 KiB holds at
// most 8,192 entries of 32 bytes, and a record keeps several attributes, so
// real files stay far below; the bound keeps a crafted list from naming the
// whole MFT.
inline constexpr size_t kMaxExtensionRecords = 1024;

// What one walk over the MFT may spend on attribute lists, across all its
// files. A crafted volume can give thousands of records one long list that
// names the same extension records; followed file by file, the walk would
// read each of them thousands of times. On an honest volume each extension
// record belongs to one base (its header says which), so it is read at most
// twice (once by another list naming it, once by its base), and all lists
// together are smaller than the MFT; the budget allows that and stops there.
class ExtensionBudget {
public:
    ExtensionBudget(uint64_t mftRecords, uint64_t mftBytes);
    // False, and nothing spent, once the budget is used up.
    bool SpendRecordRead();
    bool SpendListBytes(uint64_t bytes);
    // The base record an extension record was found to belong to when it was
    // read before (kNoOwner: unreadable or not a FILE record).
    std::optional<uint64_t> OwnerOf(uint64_t record) const;
    void NoteOwner(uint64_t record, uint64_t base);
    static constexpr uint64_t kNoOwner = UINT64_MAX;

    uint64_t recordReads() const { return m_recordReads; }
    bool exhausted() const { return m_exhausted; }

private:
    uint64_t m_recordReads = 0, m_recordBudget;
    uint64_t m_listBytes = 0, m_listBudget;
    bool m_exhausted = false;
    std::unordered_map<uint64_t, uint64_t> m_owner;  // at most one entry per read
};

std::vector<AttributeListEntry> ParseAttributeList(ByteSpan value);

// The base record (fix-ups applied) followed by the extension records its
// attribute list names that still belong to it: FILE signature, not in use
// unless the base is, base reference pointing back at `baseRecord`. Each
// has its fix-ups applied. Without an attribute list: just the base record.
// `damaged` is set when a named extension could not be used, or when the
// reader's budget (if any) would not stretch to it.
std::vector<std::vector<std::byte>> GatherRecords(ByteSpan base, uint64_t baseRecord,
                                                  const RecordReader* reader, bool* damaged = nullptr);

}  // namespace salvora::ntfs
