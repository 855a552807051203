// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/scan/scanner.h"

#include <algorithm>
#include <cstring>
#include <queue>

#include "core/ntfs/fixup.h"
#include "core/ntfs/mft_record.h"
#include "core/ntfs/names.h"
#include "core/scan/directory_tree.h"

namespace salvora {
namespace {

using namespace ntfs;

constexpr size_t kBatchFiles = 4096;

// Name preference: Win32 (1) or Win32+DOS (3) first, then POSIX (0), DOS (2) last.
int NameRank(uint8_t ns) {
    switch (ns) {
    case 1: case 3: return 3;
    case 0: return 2;
    case 2: return 1;
    default: return 0;
    }
}

struct RecordNames {
    std::optional<FileName> best;
    std::optional<FileName> dos;
};

// Records a directory's name and parent for folder paths.
void ExamineDirectory(MutableByteSpan rec, uint64_t recordNumber, uint16_t flags, DirectoryTree& tree) {
    ApplyFixups(rec);
    auto h = ParseRecordHeader(rec);
    if (!h || h->baseRecord != 0) return;
    std::optional<FileName> best;
    AttributeIterator it(rec);
    while (auto a = it.Next()) {
        if (a->type != kAttrFileName) continue;
        auto fn = ParseFileName(ResidentValue(rec, *a));
        if (fn && (!best || NameRank(fn->nameSpace) > NameRank(best->nameSpace))) best = fn;
    }
    if (!best) return;
    tree.Add(recordNumber, h->sequence, (flags & kRecordInUse) != 0, best->parentRef,
             Utf16ToUtf8(best->name));
}

}  // namespace

bool ExamineRecord(MutableByteSpan rec, uint64_t recordNumber, DeletedFileInfo& out) {
    if (!HasFileSignature(rec)) return false;
    auto h = ParseRecordHeader(rec);
    if (!h || h->flags != 0 || h->baseRecord != 0) return false;
    const bool fixupBad = ApplyFixups(rec) != FixupStatus::Ok;

    RecordNames names;
    std::optional<StandardInformation> si;
    std::optional<Attribute> data;
    AttributeIterator it(rec);
    while (auto a = it.Next()) {
        switch (a->type) {
        case kAttrStandardInformation:
            if (!si) si = ParseStandardInformation(ResidentValue(rec, *a));
            break;
        case kAttrFileName: {
            auto fn = ParseFileName(ResidentValue(rec, *a));
            if (!fn) break;
            if (fn->nameSpace == 2 && !names.dos) names.dos = fn;
            if (!names.best || NameRank(fn->nameSpace) > NameRank(names.best->nameSpace)) names.best = fn;
            break;
        }
        case kAttrData:
            if (!data && a->unnamed() && (!a->nonResident || a->lowestVcn == 0)) data = a;
            break;
        default:
            break;
        }
    }
    if (!names.best) return false;  // no name at all: nothing a user could recognise

    DeletedFileInfo f;
    f.RecordNumber = recordNumber;
    f.Sequence = h->sequence;
    f.FileName = Utf16ToUtf8(names.best->name);
    if (names.dos && names.best->nameSpace != 2) f.ShortName = Utf16ToUtf8(names.dos->name);
    f.ParentRef = names.best->parentRef;
    if (si) {
        f.CreationTime = si->creationTime;
        f.ModificationTime = si->modificationTime;
        f.MftChangeTime = si->mftChangeTime;
        f.AccessTime = si->accessTime;
    } else {
        f.CreationTime = names.best->creationTime;
        f.ModificationTime = names.best->modificationTime;
        f.MftChangeTime = names.best->mftChangeTime;
        f.AccessTime = names.best->accessTime;
    }
    if (data) {
        f.HasData = true;
        f.DataFlags = data->flags;
        f.Resident = !data->nonResident;
        if (f.Resident) {
            f.Size = data->valueLength;
            f.DataOffset = data->offset + data->valueOffset;
        } else {
            f.Size = data->dataSize;
            f.DataOffset = data->offset;
        }
    }
    f.Damaged = fixupBad || it.damaged();
    out = std::move(f);
    return true;
}

namespace {

class Walker {
public:
    Walker(const Volume& v, ScanSink& sink, const std::atomic<bool>* stop, const ScanOptions& o)
        : m_v(v), m_sink(sink), m_stop(stop), m_opt(o) {}

    ScanStats Run() {
        const uint32_t rs = m_v.recordSize;
        m_stats.TotalRecords = m_v.mftRecordCount;
        const uint64_t recordsPerChunk = std::max<uint64_t>(1, m_opt.chunkBytes / rs);
        const uint64_t initRecords = (m_v.mftInitializedSize + rs - 1) / rs;
        std::vector<std::byte> buf(static_cast<size_t>(recordsPerChunk * rs));

        uint64_t index = 0;
        const uint64_t total = m_v.mftRecordCount;
        while (index < total && !m_stats.Stopped) {
            const uint64_t n = std::min(recordsPerChunk, total - index);
            const uint64_t readable = index < initRecords ? std::min(n, initRecords - index) : 0;
            std::span<std::byte> chunk(buf.data(), static_cast<size_t>(n * rs));
            if (readable) ReadChunk(index, readable, chunk);
            // Past the initialized size the MFT holds no records yet.
            if (readable < n) std::memset(chunk.data() + readable * rs, 0, (n - readable) * rs);

            for (uint64_t k = 0; k < n; ++k) {
                ExamineOne(index + k, chunk.subspan(static_cast<size_t>(k * rs), rs));
                m_stats.RecordsWalked = index + k + 1;
                if (m_stop && m_stop->load(std::memory_order_relaxed)) {
                    m_stats.Stopped = true;
                    break;
                }
            }
            index = m_stats.RecordsWalked;
            ReleaseHeld(index);
            Flush();
            m_sink.OnProgress(m_stats.RecordsWalked, total);
        }
        ReleaseHeld(UINT64_MAX);
        Flush();
        return m_stats;
    }

private:
    void ReadChunk(uint64_t index, uint64_t count, std::span<std::byte> chunk) {
        const uint32_t rs = m_v.recordSize;
        if (m_v.ReadMftBytes(index * rs, chunk.first(static_cast<size_t>(count * rs)))) return;
        // Something in the chunk failed: read record by record so that only
        // the unreadable records are lost (they stay zero and are passed over).
        for (uint64_t k = 0; k < count; ++k) {
            auto rec = chunk.subspan(static_cast<size_t>(k * rs), rs);
            if (!m_v.ReadMftBytes((index + k) * rs, rec)) {
                std::memset(rec.data(), 0, rs);
                ++m_stats.UnreadableRecords;
            }
        }
    }

    void ExamineOne(uint64_t recordNumber, MutableByteSpan rec) {
        if (!HasFileSignature(rec)) return;
        ++m_stats.ScannedRecords;
        const uint16_t flags = LoadU16Unchecked(rec.data() + 22);
        if (flags & kRecordIsDirectory) {
            if (m_opt.resolveFolders) ExamineDirectory(rec, recordNumber, flags, m_tree);
            return;
        }
        if (flags != 0) return;
        DeletedFileInfo f;
        if (!ExamineRecord(rec, recordNumber, f)) return;
        f.MftCluster = m_v.RecordCluster(recordNumber);
        f.RecordOffset = m_v.RecordPosition(recordNumber).value_or(0);
        if (f.Damaged) ++m_stats.DamagedRecords;
        ++m_stats.DeletedFiles;
        if (!m_opt.resolveFolders) {
            Emit(std::move(f));
            return;
        }
        auto where = m_tree.Resolve(f.ParentRef, recordNumber + 1);
        if (auto* path = std::get_if<std::string>(&where)) {
            f.Folder = std::move(*path);
            Emit(std::move(f));
        } else {
            Hold(std::get<uint64_t>(where), std::move(f));
        }
    }

    void Emit(DeletedFileInfo&& f) {
        m_batch.push_back(std::move(f));
        if (m_batch.size() >= kBatchFiles) Flush();
    }

    void Flush() {
        if (m_batch.empty()) return;
        m_sink.OnFiles(std::move(m_batch));
        m_batch.clear();
    }

    // Files whose parent chain reaches a record not walked yet wait here,
    // keyed by that record; they go out once the walk has passed it.
    void Hold(uint64_t blocking, DeletedFileInfo&& f) {
        m_held.push_back(std::move(f));
        m_waiting.push({blocking, m_held.size() - 1});
    }

    void ReleaseHeld(uint64_t walked) {
        while (!m_waiting.empty() && m_waiting.top().first < walked) {
            const size_t slot = m_waiting.top().second;
            m_waiting.pop();
            DeletedFileInfo& f = m_held[slot];
            auto where = m_tree.Resolve(f.ParentRef, walked);
            if (auto* path = std::get_if<std::string>(&where)) {
                f.Folder = std::move(*path);
                Emit(std::move(f));
            } else {
                m_waiting.push({std::get<uint64_t>(where), slot});
            }
        }
        if (m_waiting.empty()) m_held.clear();
    }

    const Volume& m_v;
    ScanSink& m_sink;
    const std::atomic<bool>* m_stop;
    ScanOptions m_opt;
    ScanStats m_stats;
    DirectoryTree m_tree;
    std::vector<DeletedFileInfo> m_batch;
    std::vector<DeletedFileInfo> m_held;
    using Waiting = std::pair<uint64_t, size_t>;
    std::priority_queue<Waiting, std::vector<Waiting>, std::greater<>> m_waiting;
};

}  // namespace

ScanStats ScanMFT(const Volume& volume, ScanSink& sink, const std::atomic<bool>* stop,
                  const ScanOptions& options) {
    Walker w(volume, sink, stop, options);
    return w.Run();
}

}  // namespace salvora
