// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/snapshot/snapshot_files.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "core/common/bytes.h"
#include "core/ntfs/mft_record.h"

namespace salvora {
namespace {

// Per live record: its sequence number shifted left once, bit 0 set when
// the record is in use. Read in large chunks, as the walk reads.
std::vector<uint32_t> LiveRecords(const Volume& v, const std::atomic<bool>* stop) {
    std::vector<uint32_t> out(static_cast<size_t>(v.mftRecordCount), 0);
    const uint32_t rs = v.recordSize;
    const uint64_t perChunk = std::max<uint64_t>(1, (1u << 20) / rs);
    std::vector<std::byte> buf(static_cast<size_t>(perChunk * rs));
    for (uint64_t index = 0; index < v.mftRecordCount; index += perChunk) {
        if (stop && stop->load(std::memory_order_relaxed)) break;
        const uint64_t n = std::min(perChunk, v.mftRecordCount - index);
        std::span<std::byte> chunk(buf.data(), static_cast<size_t>(n * rs));
        if (!v.ReadMftBytes(index * rs, chunk)) {
            // One record at a time, so that one bad sector loses one record.
            for (uint64_t k = 0; k < n; ++k)
                if (!v.ReadMftBytes((index + k) * rs, chunk.subspan(static_cast<size_t>(k * rs), rs)))
                    std::memset(chunk.data() + k * rs, 0, rs);
        }
        for (uint64_t k = 0; k < n; ++k) {
            const std::byte* rec = chunk.data() + k * rs;
            if (std::memcmp(rec, "FILE", 4) != 0) continue;
            // Header: +16 sequence number (u16), +22 flags (u16).
            const uint16_t seq = LoadU16Unchecked(rec + 16);
            const uint16_t flags = LoadU16Unchecked(rec + 22);
            out[static_cast<size_t>(index + k)] = (uint32_t{seq} << 1) | ((flags & ntfs::kRecordInUse) ? 1u : 0u);
        }
    }
    return out;
}

// A version of a file: record, sequence, size, modification time and name.
// An older snapshot that holds the same version does not report it again;
// one that holds another (renamed, or written since) does.
struct Version {
    uint64_t record, size, modified;
    uint16_t sequence;
    std::string name;
    auto operator<=>(const Version&) const = default;
};

Version VersionOf(const DeletedFileInfo& f) {
    return {f.RecordNumber, f.Size, f.ModificationTime, f.Sequence, f.FileName.str()};
}

// Marks each file with its snapshot and leaves out versions a newer
// snapshot reported already.
class MarkingSink final : public ScanSink {
public:
    MarkingSink(ScanSink& out, uint16_t number, std::set<Version>& seen, uint64_t& files)
        : m_out(out), m_number(number), m_seen(seen), m_files(files) {}
    void OnFiles(std::vector<DeletedFileInfo>&& batch) override {
        std::vector<DeletedFileInfo> fresh;
        fresh.reserve(batch.size());
        for (auto& f : batch) {
            if (!m_seen.insert(VersionOf(f)).second) continue;
            f.Snapshot = m_number;
            // Its data is read from the snapshot, where it is whole.
            f.State = FileState::InSnapshot;
            f.IntactPercent = 100;
            f.IntactBytes = f.Size;
            // Most of a walk's files are left out here: the names kept get
            // blocks of their own rather than keep those the walk shared.
            OwnNames(f);
            fresh.push_back(std::move(f));
        }
        m_files += fresh.size();
        if (!fresh.empty()) m_out.OnFiles(std::move(fresh));
    }
    void OnProgress(uint64_t walked, uint64_t total, uint64_t scanned) override {
        m_out.OnProgress(walked, total, scanned);
    }
private:
    ScanSink& m_out;
    uint16_t m_number;
    std::set<Version>& m_seen;
    uint64_t& m_files;
};

}  // namespace

SnapshotScanStats ScanSnapshotFiles(const Volume& live, const std::vector<SnapshotInfo>& snapshots, ScanSink& sink,
                                    const std::atomic<bool>* stop) {
    SnapshotScanStats stats;
    if (snapshots.empty()) return stats;
    const std::vector<uint32_t> liveRecords = LiveRecords(live, stop);
    std::set<Version> seen;
    std::vector<SnapshotInfo> order = snapshots;
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.number > b.number; });
    for (const SnapshotInfo& s : order) {
        if (stop && stop->load(std::memory_order_relaxed)) {
            stats.Stopped = true;
            break;
        }
        const std::string label = "卷影副本 " + std::to_string(s.number);
        if (!s.readable) {
            stats.Failures.push_back(label + ": " + msg::kSnapshotElsewhere);
            continue;
        }
        if (s.number <= 0 || s.number > UINT16_MAX) continue;
        auto snap = live.Snapshot(static_cast<uint16_t>(s.number));
        if (!snap) {
            stats.Failures.push_back(label + ": " + snap.error().message);
            continue;
        }
        ScanOptions o;
        o.liveFiles = true;
        o.keepLive = [&](uint64_t record, uint16_t seq) {
            // Still there: the same record in use under the same sequence.
            return !(record < liveRecords.size() && liveRecords[static_cast<size_t>(record)] == ((uint32_t{seq} << 1) | 1u));
        };
        MarkingSink marking(sink, static_cast<uint16_t>(s.number), seen, stats.Files);
        const ScanStats walked = ScanMFT(**snap, marking, stop, o);
        ++stats.Snapshots;
        if (walked.Stopped) {
            stats.Stopped = true;
            break;
        }
    }
    return stats;
}

}  // namespace salvora
