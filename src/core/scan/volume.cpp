// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/scan/volume.h"

#include <algorithm>
#include <cstring>

#include "core/platform/open_source.h"
#include "core/ntfs/fixup.h"
#include "core/ntfs/mft_record.h"
#include "core/scan/messages.h"

namespace salvora {
namespace {

using namespace ntfs;

constexpr size_t kMaxMftExtents = 4096;  // bound on $ATTRIBUTE_LIST entries followed

// The reason in the user's words. Errors of the system come with their text
// already (SystemErrorText); the parsers' own words are for developers.
std::string ReasonText(PrepareError kind, const Error& e) {
    switch (e.code) {
    case ErrorCode::Truncated: return msg::kReasonTooShort;
    case ErrorCode::NotFound: return msg::kReasonNoSuchPartition;  // "PATH#N" without partition N
    case ErrorCode::OpenFailed:
    case ErrorCode::ReadFailed: return e.message;
    case ErrorCode::NotNtfs: return msg::kReasonNoNtfsSignature;
    case ErrorCode::BadGeometry: return msg::kReasonBadGeometry;
    default: return kind == PrepareError::BadMft ? msg::kReasonBadMft : e.message;
    }
}

// The reason names the source, so that the user sees which one failed.
PrepareResult Fail(PrepareError kind, const char* user, const std::string& sourceName, const Error& e) {
    PrepareResult r;
    r.failure = {kind, user, sourceName + ": " + ReasonText(kind, e)};
    return r;
}

struct MftData {
    std::vector<Run> runs;
    uint64_t dataSize = 0;
    uint64_t initializedSize = 0;
    bool fromAttributeList = false;
};

// Collects the unnamed $DATA extents of a record into `out`; returns whether
// the record holds an $ATTRIBUTE_LIST (value bytes copied to `list`).
bool CollectDataExtents(ByteSpan rec, MftData& out, bool firstExtentSetsSizes,
                        std::vector<std::byte>* list, std::vector<Run>* listRuns) {
    bool hasList = false;
    AttributeIterator it(rec);
    while (auto a = it.Next()) {
        if (a->type == kAttrAttributeList && list) {
            hasList = true;
            if (!a->nonResident) {
                auto v = ResidentValue(rec, *a);
                list->assign(v.begin(), v.end());
            } else if (listRuns) {
                auto runs = DecodeRunList(RunListBytes(rec, *a));
                if (runs) {
                    *listRuns = std::move(*runs);
                    list->assign(static_cast<size_t>(std::min<uint64_t>(a->dataSize, 1u << 24)),
                                 std::byte{0});
                }
            }
        }
        if (a->type != kAttrData || !a->unnamed() || !a->nonResident) continue;
        if (firstExtentSetsSizes && a->lowestVcn == 0) {
            out.dataSize = a->dataSize;
            out.initializedSize = a->initializedSize;
        }
        auto runs = DecodeRunList(RunListBytes(rec, *a), a->lowestVcn);
        if (runs) out.runs.insert(out.runs.end(), runs->begin(), runs->end());
    }
    return hasList;
}

Result<std::vector<std::byte>> ReadRecordAt(ByteSource& src, uint64_t pos, uint32_t size) {
    std::vector<std::byte> rec(size);
    auto r = src.ReadExact(pos, rec);
    if (!r) return r.error();
    if (!HasFileSignature(rec))
        return Error::Make(ErrorCode::BadSignature, "MFT record has no FILE signature", pos);
    ApplyFixups(rec);
    return rec;
}

// Reads record 0 at `pos` and gathers $MFT's data runs from it.
Result<MftData> ReadMftLayout(Volume& v, uint64_t pos) {
    auto rec0 = ReadRecordAt(*v.source, pos, v.recordSize);
    if (!rec0) return rec0.error();
    // Record 0 states its own allocated size; trust it over the boot sector.
    const uint32_t alloc = *LoadU32(*rec0, 28);
    if (alloc != v.recordSize && IsPowerOfTwo(alloc) && alloc >= kMinRecordSize &&
        alloc <= kMaxRecordSize) {
        v.recordSize = alloc;
        rec0 = ReadRecordAt(*v.source, pos, v.recordSize);
        if (!rec0) return rec0.error();
    }
    MftData d;
    std::vector<std::byte> list;
    std::vector<Run> listRuns;
    const bool hasList = CollectDataExtents(*rec0, d, true, &list, &listRuns);
    if (d.runs.empty())
        return Error::Make(ErrorCode::BadAttribute, "$MFT has no non-resident $DATA", pos);

    std::sort(d.runs.begin(), d.runs.end(), [](const Run& a, const Run& b) { return a.vcn < b.vcn; });
    const uint64_t needed = (d.dataSize + v.boot.bytesPerCluster - 1) / v.boot.bytesPerCluster;
    if (hasList && RunClusters(d.runs) < needed) {
        // A fragmented MFT keeps further $DATA extents in other records that
        // the attribute list names; those records lie in the part mapped so far.
        d.fromAttributeList = true;
        v.mftRuns = d.runs;
        if (!listRuns.empty()) {
            auto sorted = listRuns;
            std::vector<std::byte> tmp(list.size());
            size_t done = 0;
            for (const Run& r : sorted) {
                if (done >= tmp.size()) break;
                const uint64_t bytes = std::min<uint64_t>(r.length * v.boot.bytesPerCluster, tmp.size() - done);
                if (!r.sparse) (void)v.source->ReadExact(r.lcn * v.boot.bytesPerCluster,
                                                          std::span(tmp).subspan(done, bytes));
                done += bytes;
            }
            list = std::move(tmp);
        }
        // $ATTRIBUTE_LIST entry: 0 u32 type, 4 u16 entry length, 6 u8 name
        // length, 8 u64 starting VCN, 16 u64 reference of the holding record.
        size_t off = 0, followed = 0;
        std::vector<uint64_t> seen;
        while (off + 26 <= list.size() && followed < kMaxMftExtents) {
            const uint32_t type = *LoadU32(list, off);
            const uint16_t len = *LoadU16(list, off + 4);
            if (len < 26) break;
            const uint64_t rec = RefRecord(*LoadU64(list, off + 16));
            if (type == kAttrData && *LoadU8(list, off + 6) == 0 && rec != 0 &&
                std::find(seen.begin(), seen.end(), rec) == seen.end()) {
                seen.push_back(rec);
                ++followed;
                std::vector<std::byte> ext(v.recordSize);
                if (v.ReadMftBytes(rec * v.recordSize, ext) && HasFileSignature(ext)) {
                    ApplyFixups(ext);
                    MftData more;
                    CollectDataExtents(ext, more, false, nullptr, nullptr);
                    d.runs.insert(d.runs.end(), more.runs.begin(), more.runs.end());
                }
            }
            off += len;
        }
        std::sort(d.runs.begin(), d.runs.end(), [](const Run& a, const Run& b) { return a.vcn < b.vcn; });
        d.runs.erase(std::unique(d.runs.begin(), d.runs.end()), d.runs.end());
    }
    return d;
}

}  // namespace

std::optional<uint64_t> Volume::RecordPosition(uint64_t index) const {
    auto off = CheckedMul(index, recordSize);
    if (!off) return std::nullopt;
    const uint64_t vcn = *off / boot.bytesPerCluster;
    auto lcn = VcnToLcn(mftRuns, vcn);
    if (!lcn) return std::nullopt;
    return *lcn * boot.bytesPerCluster + *off % boot.bytesPerCluster;
}

uint64_t Volume::RecordCluster(uint64_t index) const {
    auto off = CheckedMul(index, recordSize);
    if (!off) return 0;
    return VcnToLcn(mftRuns, *off / boot.bytesPerCluster).value_or(0);
}

Result<void> Volume::ReadMftBytes(uint64_t mftOffset, std::span<std::byte> out) const {
    const uint64_t bpc = boot.bytesPerCluster;
    // Bytes from `inCluster` in cluster `vcn` to the start of cluster `end`;
    // saturates rather than wrapping for the absurd VCNs a hostile run list holds.
    auto bytesUntil = [bpc](uint64_t end, uint64_t vcn, uint64_t inCluster) {
        auto b = CheckedMul(end - vcn, bpc);
        return b ? *b - inCluster : UINT64_MAX;
    };
    size_t done = 0;
    Result<void> status;
    while (done < out.size()) {
        const uint64_t remaining = out.size() - done;
        auto off = CheckedAdd(mftOffset, done);
        if (!off) {
            std::memset(out.data() + done, 0, static_cast<size_t>(remaining));
            return Error::Make(ErrorCode::Overflow, "MFT offset overflows", mftOffset);
        }
        const uint64_t vcn = *off / bpc;
        const uint64_t inCluster = *off % bpc;
        auto it = std::upper_bound(mftRuns.begin(), mftRuns.end(), vcn,
                                   [](uint64_t x, const Run& r) { return x < r.vcn; });
        size_t piece;
        if (it == mftRuns.begin() || vcn - std::prev(it)->vcn >= std::prev(it)->length) {
            // Unmapped: zeros up to the next run (or the end).
            const uint64_t room = it == mftRuns.end() ? remaining : bytesUntil(it->vcn, vcn, inCluster);
            piece = static_cast<size_t>(std::min(room, remaining));
            std::memset(out.data() + done, 0, piece);
            status = Error::Make(ErrorCode::ReadFailed, "MFT bytes not mapped", *off);
        } else {
            const Run& r = *std::prev(it);
            piece = static_cast<size_t>(std::min(bytesUntil(r.vcn + r.length, vcn, inCluster), remaining));
            auto base = CheckedMul(r.lcn + (vcn - r.vcn), bpc);
            auto pos = base ? CheckedAdd(*base, inCluster) : std::nullopt;
            if (r.sparse) {
                std::memset(out.data() + done, 0, piece);
            } else if (!pos) {
                std::memset(out.data() + done, 0, piece);
                status = Error::Make(ErrorCode::Overflow, "MFT run lies beyond any volume", *off);
            } else if (auto rr = source->ReadExact(*pos, out.subspan(done, piece)); !rr) {
                std::memset(out.data() + done, 0, piece);
                status = rr.error();
            }
        }
        done += piece;
    }
    return status;
}

bool VolumeRecordReader::ReadRecord(uint64_t n, std::span<std::byte> out) const {
    if (n >= m_v.mftRecordCount || out.size() != m_v.recordSize) return false;
    return m_v.ReadMftBytes(n * m_v.recordSize, out).ok();
}

bool VolumeRecordReader::ReadVolume(uint64_t pos, std::span<std::byte> out) const {
    return m_v.source->ReadExact(pos, out).ok();
}

PrepareResult PrepareVolume(const std::string& sourceName) {
    auto opened = OpenSource(sourceName);
    if (!opened) return Fail(PrepareError::CannotOpen, msg::kCannotOpenDisk, sourceName, opened.error());
    return PrepareVolume(opened->source, sourceName);
}

PrepareResult PrepareVolume(std::shared_ptr<ByteSource> source, std::string sourceName) {
    auto v = std::make_unique<Volume>();
    v->source = std::move(source);
    v->sourceName = std::move(sourceName);

    const uint32_t systemSector = v->source->SectorSize();
    std::vector<std::byte> boot(std::max<uint32_t>(512, systemSector));
    if (auto r = v->source->ReadExact(0, boot); !r)
        return Fail(PrepareError::BootSectorUnreadable, msg::kBootSectorReadError, v->sourceName, r.error());
    auto bs = ntfs::ParseBootSector(boot, systemSector);
    if (!bs) return Fail(PrepareError::NotNtfs, msg::kNotNtfs, v->sourceName, bs.error());
    v->boot = *bs;
    v->recordSize = v->boot.recordSize ? v->boot.recordSize : 1024;

    // Record 0 from $MFT; if that copy is unreadable, from $MFTMirr.
    Result<MftData> layout = Error::Make(ErrorCode::Overflow, "$MFT position overflows");
    for (uint64_t lcn : {v->boot.mftLcn, v->boot.mftMirrLcn}) {
        auto pos = CheckedMul(lcn, v->boot.bytesPerCluster);
        if (!pos) continue;
        layout = ReadMftLayout(*v, *pos);
        if (layout) break;
    }
    if (!layout) return Fail(PrepareError::BadMft, msg::kNotNtfs, v->sourceName, layout.error());

    v->mftRuns = std::move(layout->runs);
    v->mftDataSize = layout->dataSize;
    v->mftInitializedSize = std::min(layout->initializedSize, layout->dataSize);
    // Record 0 is outside input too: the MFT cannot be larger than the
    // clusters its runs map, nor than the volume that holds it.
    const uint64_t mapped = CheckedMul(RunClusters(v->mftRuns), v->boot.bytesPerCluster).value_or(UINT64_MAX);
    uint64_t volumeBytes = v->source->Size();
    if (auto fromBoot = CheckedMul(v->boot.totalSectors, v->boot.bytesPerSector);
        fromBoot && *fromBoot && (volumeBytes == 0 || *fromBoot < volumeBytes))
        volumeBytes = *fromBoot;
    uint64_t mftBytes = std::min(v->mftDataSize, mapped);
    if (volumeBytes) mftBytes = std::min(mftBytes, volumeBytes);
    v->mftRecordCount = mftBytes / v->recordSize;
    PrepareResult r;
    r.volume = std::move(v);
    return r;
}

}  // namespace salvora
