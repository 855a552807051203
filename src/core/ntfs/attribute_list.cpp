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

namespace {

// Value of a non-resident attribute list, read through its runs.
std::vector<std::byte> ReadNonResidentList(ByteSpan rec, const Attribute& a, const RecordReader& r) {
    std::vector<std::byte> out;
    auto runs = DecodeRunList(RunListBytes(rec, a));
    // Read the whole allocation, not just the data size: a freed file's list
    // can say it is shorter than the entries it still holds (the driver
    // trims it while tearing the file down), and those entries name extents
    // that still belong to the file.
    const uint64_t bytes = std::min<uint64_t>(std::max(a.dataSize, a.allocatedSize), kMaxAttributeListBytes);
    if (!runs) return out;
    out.assign(static_cast<size_t>(bytes), std::byte{0});
    const uint64_t cs = r.ClusterSize();
    for (const Run& run : *runs) {
        const uint64_t from = run.vcn * cs;
        if (from >= out.size()) break;
        const size_t n = static_cast<size_t>(std::min<uint64_t>(run.length * cs, out.size() - from));
        if (!run.sparse) {
            auto pos = CheckedMul(run.lcn, cs);
            if (!pos || !r.ReadVolume(*pos, std::span(out).subspan(static_cast<size_t>(from), n))) return {};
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
                list = ReadNonResidentList(base, *a, *reader);
            }
            break;
        }
    }
    if (list.empty()) return out;

    const auto baseHeader = ParseRecordHeader(base);
    const bool baseInUse = baseHeader && (baseHeader->flags & kRecordInUse);
    std::vector<uint64_t> seen{baseRecord};
    for (const auto& e : ParseAttributeList(list)) {
        const uint64_t rec = RefRecord(e.recordRef);
        if (std::find(seen.begin(), seen.end(), rec) != seen.end()) continue;
        if (seen.size() > kMaxExtensionRecords) break;
        seen.push_back(rec);
        std::vector<std::byte> ext(reader->RecordSize());
        bool ok = reader->ReadRecord(rec, ext) && HasFileSignature(ext);
        if (ok) {
            ApplyFixups(ext);
            auto h = ParseRecordHeader(ext);
            // An extension that was reused since belongs to another file now.
            ok = h && RefRecord(h->baseRecord) == baseRecord && ((h->flags & kRecordInUse) == 0 || baseInUse);
        }
        if (ok)
            out.push_back(std::move(ext));
        else if (damaged)
            *damaged = true;
    }
    return out;
}

}  // namespace salvora::ntfs
