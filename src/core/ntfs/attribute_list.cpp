// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ntfs/attribute_list.h"

#include <algorithm>

#include "core/ntfs/fixup.h"
#include "core/ntfs/mft_record.h"
#include "core/ntfs/run_list.h"

namespace salvora::ntfs {

std::vector<AttributeListEntry> ParseAttributeList(ByteSpan v) {
    std::vector<AttributeListEntry> out;
    size_t off = 0;
    while (off + 26 <= v.size()) {
        const uint16_t len = *LoadU16(v, off + 4);
        const uint32_t type = *LoadU32(v, off);
        if (type == 0 || len < 26 || !InRange(v, off, len)) break;
        AttributeListEntry e;
        e.type = *LoadU32(v, off);
        e.nameLength = *LoadU8(v, off + 6);
        e.startVcn = *LoadU64(v, off + 8);
        e.recordRef = *LoadU64(v, off + 16);
        out.push_back(e);
        off += len;
    }
    return out;
}

ExtensionBudget::ExtensionBudget(uint64_t mftRecords, uint64_t mftBytes)
    : m_recordBudget(CheckedAdd(CheckedMul(mftRecords, 2).value_or(UINT64_MAX), kMaxExtensionRecords)
                         .value_or(UINT64_MAX)),
      m_listBudget(CheckedAdd(mftBytes, kMaxAttributeListBytes).value_or(UINT64_MAX)) {}

bool ExtensionBudget::SpendRecordRead() {
    if (m_recordReads >= m_recordBudget) {
        m_exhausted = true;
        return false;
    }
    ++m_recordReads;
    return true;
}

bool ExtensionBudget::SpendListBytes(uint64_t bytes) {
    if (bytes > m_listBudget - m_listBytes) {
        m_exhausted = true;
        return false;
    }
    m_listBytes += bytes;
    return true;
}

std::optional<uint64_t> ExtensionBudget::OwnerOf(uint64_t record) const {
    auto it = m_owner.find(record);
    if (it == m_owner.end()) return std::nullopt;
    return it->second;
}

void ExtensionBudget::NoteOwner(uint64_t record, uint64_t base) {
    m_owner.insert_or_assign(record, base);
}

namespace {

// Value of a non-resident attribute list, read through its runs.
std::vector<std::byte> ReadNonResidentList(ByteSpan rec, const Attribute& a, const RecordReader& r,
                                           bool* damaged) {
    std::vector<std::byte> out;
    auto runs = DecodeRunList(RunListBytes(rec, a));
    // Read the whole allocation, not just the data size: a freed file's list
    // can say it is shorter than the entries it still holds (the driver
    // trims it while tearing the file down), and those entries name extents
    // that still belong to the file.
    const uint64_t bytes = std::min<uint64_t>(std::max(a.dataSize, a.allocatedSize), kMaxAttributeListBytes);
    if (!runs) return out;
    if (ExtensionBudget* budget = r.Budget(); budget && !budget->SpendListBytes(bytes)) {
        if (damaged) *damaged = true;
        return out;
    }
    out.assign(static_cast<size_t>(bytes), std::byte{0});
    const uint64_t cs = r.ClusterSize();
    for (const Run& run : *runs) {
        const auto from = ClusterToByte(run.vcn, cs);
        if (!from || *from >= out.size()) break;
        const size_t n = static_cast<size_t>(
            std::min<uint64_t>(ClusterToByte(run.length, cs).value_or(UINT64_MAX), out.size() - *from));
        if (!run.sparse) {
            auto pos = ClusterToByte(run.lcn, cs);
            if (!pos || !r.ReadVolume(*pos, std::span(out).subspan(static_cast<size_t>(*from), n))) return {};
        }
    }
    return out;
}

}  // namespace

std::vector<std::vector<std::byte>> GatherRecords(ByteSpan base, uint64_t baseRecord,
                                                  const RecordReader* reader, bool* damaged) {
    std::vector<std::vector<std::byte>> out;
    out.emplace_back(base.begin(), base.end());
    if (!reader) return out;

    std::vector<std::byte> list;
    {
        AttributeIterator it(base);
        while (auto a = it.Next()) {
            if (a->type != kAttrAttributeList) continue;
            if (!a->nonResident) {
                auto v = ResidentValue(base, *a);
                list.assign(v.begin(), v.end());
            } else {
                list = ReadNonResidentList(base, *a, *reader, damaged);
            }
            break;
        }
    }
    if (list.empty()) return out;

    const auto baseHeader = ParseRecordHeader(base);
    const bool baseInUse = baseHeader && (baseHeader->flags & kRecordInUse);
    ExtensionBudget* budget = reader->Budget();
    auto unusable = [damaged] {
        if (damaged) *damaged = true;
    };
    std::vector<uint64_t> seen{baseRecord};  // sorted: a list may hold thousands of entries
    for (const auto& e : ParseAttributeList(list)) {
        const uint64_t rec = RefRecord(e.recordRef);
        const auto at = std::lower_bound(seen.begin(), seen.end(), rec);
        if (at != seen.end() && *at == rec) continue;
        if (seen.size() > kMaxExtensionRecords) break;
        seen.insert(at, rec);
        if (budget) {
            // A record read before for another list and found to belong to
            // another base cannot be this file's.
            if (auto owner = budget->OwnerOf(rec); owner && *owner != baseRecord) {
                unusable();
                continue;
            }
            if (!budget->SpendRecordRead()) {
                unusable();
                break;
            }
        }
        std::vector<std::byte> ext(reader->RecordSize());
        std::optional<RecordHeader> h;
        if (reader->ReadRecord(rec, ext) && HasFileSignature(ext)) {
            ApplyFixups(ext);
            h = ParseRecordHeader(ext);
        }
        // An extension record names its base; a base record names none (0),
        // which would pass for a reference to record 0.
        const bool extension = h && h->baseRecord != 0;
        if (budget) budget->NoteOwner(rec, extension ? RefRecord(h->baseRecord) : ExtensionBudget::kNoOwner);
        // An extension that was reused since belongs to another file now.
        if (extension && RefRecord(h->baseRecord) == baseRecord &&
            ((h->flags & kRecordInUse) == 0 || baseInUse))
            out.push_back(std::move(ext));
        else
            unusable();
    }
    return out;
}

}  // namespace salvora::ntfs
