// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/scan/volume.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "core/platform/open_source.h"
#include "core/ntfs/fixup.h"
#include "core/ntfs/mft_record.h"
#include "core/scan/data_stream.h"
#include "core/scan/messages.h"
#include "core/snapshot/shadow_copy.h"

namespace salvora {
namespace {

using namespace ntfs;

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
};

// Reads $MFT records while $MFT's runs are still being gathered: only what
// the runs known so far map can be read, which is where NTFS keeps the
// records that hold $MFT's further extents.
class PreparingReader final : public RecordReader {
public:
    explicit PreparingReader(const Volume& v) : m_v(v) {}
    uint32_t RecordSize() const override { return m_v.recordSize; }
    uint32_t ClusterSize() const override { return m_v.boot.bytesPerCluster; }
    bool ReadRecord(uint64_t n, std::span<std::byte> out) const override {
        auto off = RecordToByte(n, m_v.recordSize);
        return off && out.size() == m_v.recordSize && m_v.ReadMftBytes(*off, out).ok();
    }
    bool ReadVolume(uint64_t pos, std::span<std::byte> out) const override {
        return m_v.source->ReadExact(pos, out).ok();
    }

private:
    const Volume& m_v;
};

Result<std::vector<std::byte>> ReadRecordAt(ByteSource& src, uint64_t pos, uint32_t size) {
    std::vector<std::byte> rec(size);
    auto r = src.ReadExact(pos, rec);
    if (!r) return r.error();
    if (!HasFileSignature(rec))
        return Error::Make(ErrorCode::BadSignature, "MFT record has no FILE signature", pos);
    ApplyFixups(rec);
    return rec;
}

// Reads record 0 at `pos` and gathers $MFT's data runs from it and from the
// extension records its attribute list names (a fragmented MFT).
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
    const DataStream own = CollectDataStream({*rec0}, nullptr);
    if (own.resident || own.runs.empty())
        return Error::Make(ErrorCode::BadAttribute, "$MFT has no non-resident $DATA", pos);
    v.mftRuns = own.runs;
    const PreparingReader reader(v);
    DataStream all = CollectDataStream(*rec0, 0, &reader);
    if (all.resident || all.runs.empty()) all.runs = own.runs;
    return MftData{std::move(all.runs), own.dataSize, own.initializedSize};
}

// NTFS keeps a copy of the boot sector in the volume's last sector, which
// the sector count of the boot sector leaves out: a copy at the end of the
// source counts exactly the sectors before it. That test also keeps the
// copy of a partition that merely ends where a whole disk ends from being
// taken for the disk's own.
std::optional<ntfs::BootSector> ReadBackupBoot(ByteSource& src, uint32_t systemSector) {
    const uint64_t size = src.Size();
    for (uint32_t sector : {systemSector, 512u, 4096u}) {
        if (sector < 512 || size < 2 * uint64_t{sector}) continue;
        std::vector<std::byte> copy(sector);
        const uint64_t at = size - sector;
        if (!src.ReadExact(at, copy)) continue;
        auto bs = ntfs::ParseBootSector(copy, systemSector);
        if (bs && bs->bytesPerSector == sector && CheckedMul(bs->totalSectors, bs->bytesPerSector) == at)
            return *bs;
    }
    return std::nullopt;
}

}  // namespace

struct SnapshotVolumes {
    std::mutex mutex;
    std::map<uint16_t, std::unique_ptr<Volume>> prepared;
};

Result<const Volume*> Volume::Snapshot(uint16_t n) const {
    if (!snapshots) return Error::Make(ErrorCode::InvalidArgument, msg::kNoSuchSnapshot);
    std::lock_guard lock(snapshots->mutex);
    auto& slot = snapshots->prepared[n];
    if (!slot) {
        auto p = PrepareVolume(SnapshotSourceName(sourceName, n));
        if (!p.ok()) return Error::Make(ErrorCode::OpenFailed, p.failure.userMessage + " (" + p.failure.reason + ")");
        slot = std::move(p.volume);
    }
    return slot.get();
}

std::optional<uint64_t> Volume::RecordPosition(uint64_t index) const {
    auto off = RecordToByte(index, recordSize);
    if (!off || boot.bytesPerCluster == 0) return std::nullopt;
    auto lcn = VcnToLcn(mftRuns, *off / boot.bytesPerCluster);
    if (!lcn) return std::nullopt;
    auto at = ClusterToByte(*lcn, boot.bytesPerCluster);
    return at ? CheckedAdd(*at, *off % boot.bytesPerCluster) : std::nullopt;
}

uint64_t Volume::RecordCluster(uint64_t index) const {
    auto off = RecordToByte(index, recordSize);
    if (!off || boot.bytesPerCluster == 0) return 0;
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

void Volume::WillNeedMft(uint64_t mftOffset, uint64_t length) const {
    const uint64_t bpc = boot.bytesPerCluster;
    const auto end = CheckedAdd(mftOffset, length);
    if (!bpc || !end || !source) return;
    for (const Run& r : mftRuns) {
        if (r.sparse) continue;
        const auto last = CheckedAdd(r.vcn, r.length);
        const auto from = CheckedMul(r.vcn, bpc), to = last ? CheckedMul(*last, bpc) : std::nullopt;
        const auto at = CheckedMul(r.lcn, bpc);
        if (!from || !to || !at || *to <= mftOffset || *from >= *end) continue;
        const uint64_t a = std::max(*from, mftOffset), b = std::min(*to, *end);
        if (const auto pos = CheckedAdd(*at, a - *from)) source->WillNeed(*pos, b - a);
    }
}

Result<void> Volume::ReadRecord(uint64_t index, std::span<std::byte> out) const {
    const auto off = RecordToByte(index, recordSize);
    if (index >= mftRecordCount || !off || out.size() != recordSize)
        return Error::Make(ErrorCode::Overflow, "record beyond the MFT", 0, mftRecordCount, index);
    return ReadMftBytes(*off, out);
}

bool VolumeRecordReader::ReadRecord(uint64_t n, std::span<std::byte> out) const {
    return m_v.ReadRecord(n, out).ok();
}

uint64_t VolumeRecordReader::VolumeClusters() const {
    return m_v.boot.bytesPerCluster ? m_v.volumeBytes / m_v.boot.bytesPerCluster : 0;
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
    v->snapshots = std::make_shared<SnapshotVolumes>();

    const uint32_t systemSector = v->source->SectorSize();
    std::vector<std::byte> boot(std::max<uint32_t>(512, systemSector));
    auto read = v->source->ReadExact(0, boot);
    Result<ntfs::BootSector> bs = read ? ntfs::ParseBootSector(boot, systemSector) : read.error();
    if (!bs) {
        if (auto backup = ReadBackupBoot(*v->source, systemSector)) {
            bs = *backup;
            v->fromBackupBoot = true;
        } else if (!read) {
            return Fail(PrepareError::BootSectorUnreadable, msg::kBootSectorReadError, v->sourceName, read.error());
        } else {
            return Fail(PrepareError::NotNtfs, msg::kNotNtfs, v->sourceName, bs.error());
        }
    }
    v->boot = *bs;
    v->recordSize = v->boot.recordSize ? v->boot.recordSize : 1024;

    // Record 0 from $MFT; if that copy is unreadable, from $MFTMirr.
    Result<MftData> layout = Error::Make(ErrorCode::Overflow, "$MFT position overflows");
    for (uint64_t lcn : {v->boot.mftLcn, v->boot.mftMirrLcn}) {
        auto pos = ClusterToByte(lcn, v->boot.bytesPerCluster);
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
    const uint64_t mapped = ClusterToByte(RunClusters(v->mftRuns), v->boot.bytesPerCluster).value_or(UINT64_MAX);
    uint64_t volumeBytes = v->source->Size();
    if (auto fromBoot = CheckedMul(v->boot.totalSectors, v->boot.bytesPerSector);
        fromBoot && *fromBoot && (volumeBytes == 0 || *fromBoot < volumeBytes))
        volumeBytes = *fromBoot;
    v->volumeBytes = volumeBytes;
    uint64_t mftBytes = std::min(v->mftDataSize, mapped);
    if (volumeBytes) mftBytes = std::min(mftBytes, volumeBytes);
    v->mftRecordCount = mftBytes / v->recordSize;
    PrepareResult r;
    r.volume = std::move(v);
    return r;
}

}  // namespace salvora
