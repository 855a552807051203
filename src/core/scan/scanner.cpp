// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/scan/scanner.h"

#include <algorithm>
#include <cstring>
#include <queue>
#include <unordered_map>

#include "core/ntfs/fixup.h"
#include "core/ntfs/mft_record.h"
#include "core/ntfs/names.h"
#include "core/scan/data_stream.h"
#include "core/scan/directory_tree.h"

namespace salvora {
namespace {

using namespace ntfs;
using ntfs::VolumeBitmap;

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

// The name a record's base shows best, or nullopt. Fix-ups applied.
std::optional<FileName> BestName(ByteSpan rec) {
    std::optional<FileName> best;
    AttributeIterator it(rec);
    while (auto a = it.Next()) {
        if (a->type != kAttrFileName) continue;
        auto fn = ParseFileName(ResidentValue(rec, *a));
        if (fn && (!best || NameRank(fn->nameSpace) > NameRank(best->nameSpace))) best = fn;
    }
    return best;
}

// Records a directory's name and parent for folder paths. Fix-ups applied.
void ExamineDirectory(ByteSpan rec, uint64_t recordNumber, uint16_t flags, DirectoryTree& tree) {
    auto h = ParseRecordHeader(rec);
    if (!h || h->baseRecord != 0) return;
    const std::optional<FileName> best = BestName(rec);
    if (!best) return;
    tree.Add(recordNumber, h->sequence, (flags & kRecordInUse) != 0, best->parentRef,
             Utf16ToUtf8(best->name));
}


void FillNames(DeletedFileInfo& f, const RecordNames& names, const std::optional<StandardInformation>& si) {
    f = DeletedFileInfo{};
    f.FileName = Utf16ToUtf8(names.best->name);
    if (names.dos && names.best->nameSpace != 2) f.ShortName = Utf16ToUtf8(names.dos->name);
    f.ParentRef = names.best->parentRef;
    const bool useSi = si.has_value();
    f.CreationTime = useSi ? si->creationTime : names.best->creationTime;
    f.ModificationTime = useSi ? si->modificationTime : names.best->modificationTime;
    f.MftChangeTime = useSi ? si->mftChangeTime : names.best->mftChangeTime;
    f.AccessTime = useSi ? si->accessTime : names.best->accessTime;
}

void FillData(DeletedFileInfo& f, const std::optional<Attribute>& data, const std::optional<DataStream>& stream) {
    if (data) {
        f.HasData = true;
        f.DataFlags = data->flags;
        f.Resident = !data->nonResident;
        f.Size = f.Resident ? data->valueLength : data->dataSize;
        // A resident value said to run past its attribute (a damaged record,
        // flagged as such) has no bytes to copy: claim no size for it rather
        // than a length up to 4 GiB inside a 1 KiB record.
        if (f.Resident && !data->valueInBounds) f.Size = 0;
        f.DataOffset = f.Resident ? data->offset + data->valueOffset : data->offset;
    } else if (stream && stream->found) {
        // The first extent lives in an extension record; extraction gathers
        // the extents again through the attribute list.
        f.HasData = true;
        f.DataFlags = stream->flags;
        f.Resident = stream->resident;
        f.Size = stream->dataSize;
        f.DataOffset = 0;
    }
}

// Where the record lies: what extraction reads again, and the list's cluster.
void Place(const Volume& v, uint64_t record, DeletedFileInfo& f) {
    f.MftCluster = v.RecordCluster(record);
    f.RecordOffset = v.RecordPosition(record).value_or(0);
}

void AddDeletedData(AssessInput& in, const DeletedFileInfo& f, RecordRuns&& runs) {
    DeletedData d;
    d.record = f.RecordNumber;
    d.dataSize = f.Size;
    d.logSequence = runs.logSequence;
    d.mftChangeTime = f.MftChangeTime;
    d.damaged = f.Damaged;
    d.hasData = f.HasData;
    d.resident = f.Resident;
    d.runsComplete = runs.complete;
    d.firstRun = static_cast<uint32_t>(std::min<size_t>(in.runs.size(), UINT32_MAX));
    for (const Run& r : runs.runs) {
        if (r.sparse) continue;
        if (in.runs.size() >= UINT32_MAX) {
            d.runsComplete = false;  // past what the table indexes: the rest is unknown
            break;
        }
        in.runs.push_back(r);
        ++d.runCount;
    }
    in.files.push_back(d);
}

RowRecoverability ToRow(const FileRecoverability& r) {
    return {r.state, static_cast<uint8_t>(r.IntactPercent()), r.intactBytes, r.overwrittenBytes};
}

}  // namespace

bool ExamineRecord(MutableByteSpan rec, uint64_t recordNumber, DeletedFileInfo& out,
                   const ntfs::RecordReader* reader, RecordRuns* runsOut, bool inUse) {
    if (!HasFileSignature(rec)) return false;
    auto h = ParseRecordHeader(rec);
    if (!h || h->flags != (inUse ? kRecordInUse : 0) || h->baseRecord != 0) return false;
    const bool fixupBad = ApplyFixups(rec) != FixupStatus::Ok;

    RecordNames names;
    std::optional<StandardInformation> si;
    std::optional<Attribute> data;
    bool hasList = false;
    bool damaged = fixupBad;
    auto visit = [&](ByteSpan r, bool isBase) {
        AttributeIterator it(r);
        while (auto a = it.Next()) {
            switch (a->type) {
            case kAttrStandardInformation:
                if (!si) si = ParseStandardInformation(ResidentValue(r, *a));
                break;
            case kAttrAttributeList:
                hasList = true;
                break;
            case kAttrFileName: {
                auto fn = ParseFileName(ResidentValue(r, *a));
                if (!fn) break;
                if (fn->nameSpace == 2 && !names.dos) names.dos = fn;
                if (!names.best || NameRank(fn->nameSpace) > NameRank(names.best->nameSpace)) names.best = fn;
                break;
            }
            case kAttrData:
                // Only the base record's offsets mean anything to DataOffset.
                if (isBase && !data && a->unnamed() && (!a->nonResident || a->lowestVcn == 0)) data = a;
                break;
            default:
                break;
            }
        }
        if (it.damaged()) damaged = true;
    };
    visit(rec, true);

    // Attributes moved to extension records: names (when the base has none)
    // and the sizes of a $DATA whose first extent lives elsewhere. The names
    // found point into `records`, which therefore lives to the end.
    std::optional<DataStream> stream;
    std::vector<std::vector<std::byte>> records;
    if (hasList && reader) {
        records = GatherRecords(rec, recordNumber, reader, &damaged);
        for (size_t i = 1; i < records.size(); ++i) visit(records[i], false);
        stream = CollectDataStream(records, reader);
        // With the first extent in the base, only what the runs map matters here.
        if (stream->damaged && (!data || stream->mapsBeyondVolume || stream->mapsClustersTwice)) damaged = true;
        if (runsOut) {
            runsOut->runs = std::move(stream->runs);
            runsOut->complete = stream->runsComplete;
        }
    } else if (data && data->nonResident) {
        DataStream check;
        auto runs = DecodeRunList(RunListBytes(rec, *data), data->lowestVcn);
        if (runs && RunsOverreach(*runs, reader ? reader->VolumeClusters() : 0, check)) damaged = true;
        if (runsOut && runs) {
            // All extents are in the base record: they must run from VCN 0
            // up to the allocated size without a gap.
            uint64_t next = 0;
            bool contiguous = true;
            for (const Run& r : *runs) {
                if (r.vcn != next) contiguous = false;
                next = r.vcn + r.length;
            }
            const uint32_t cs = reader ? reader->ClusterSize() : 0;
            runsOut->complete = contiguous && cs && next >= CeilDiv(data->allocatedSize, cs).value_or(UINT64_MAX);
            runsOut->runs = std::move(*runs);
        }
    }
    if (runsOut) runsOut->logSequence = LoadU64Unchecked(rec.data() + 8);
    if (!names.best) return false;  // no name at all: nothing a user could recognise
    FillNames(out, names, si);
    out.RecordNumber = recordNumber;
    out.Sequence = h->sequence;
    FillData(out, data, stream);
    out.Damaged = damaged;
    return true;
}

bool ExamineDeletedRecord(const Volume& v, uint64_t record, DeletedFileInfo& out, const VolumeBitmap* bitmap) {
    const auto off = RecordToByte(record, v.recordSize);
    if (record >= v.mftRecordCount || !off || !v.RecordPosition(record)) return false;
    std::vector<std::byte> rec(v.recordSize);
    if (!v.ReadMftBytes(*off, rec)) return false;
    const VolumeRecordReader reader(v);
    RecordRuns runs;
    if (!ExamineRecord(rec, record, out, &reader, &runs)) return false;
    Place(v, record, out);
    if (bitmap) {
        ClusterOwnerMap none;
        none.Finish();
        AssessInput in;
        in.bitmap = bitmap;
        in.owners = &none;
        in.clusterSize = v.boot.bytesPerCluster;
        AddDeletedData(in, out, std::move(runs));
        const Assessment a = AssessFiles(in);
        ApplyRecoverability(out, ToRow(a.files[0]));
    }
    return true;
}

namespace {

class Walker {
public:
    Walker(const Volume& v, ScanSink& sink, const std::atomic<bool>* stop, const ScanOptions& o)
        : m_v(v), m_sink(sink), m_stop(stop), m_opt(o),
          m_budget(v.mftRecordCount, RecordToByte(v.mftRecordCount, v.recordSize).value_or(UINT64_MAX)),
          m_reader(v, &m_budget) {
        // A walk for files in use has no use for the live files' clusters.
        if (m_opt.liveFiles) m_opt.assessRecoverability = false;
    }

    ScanStats Run() {
        const uint32_t rs = m_v.recordSize;
        m_stats.TotalRecords = m_v.mftRecordCount;
        const uint64_t recordsPerChunk = std::max<uint64_t>(1, m_opt.chunkBytes / rs);
        const uint64_t initRecords = CeilDiv(m_v.mftInitializedSize, rs).value_or(0);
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
            m_sink.OnProgress(m_stats.RecordsWalked, total, m_stats.ScannedRecords);
        }
        ReleaseHeld(UINT64_MAX);
        Flush();
        if (!m_stats.Stopped && m_opt.assessRecoverability) m_sink.OnRecoverability(Assess());
        return m_stats;
    }

private:
    void ReadChunk(uint64_t index, uint64_t count, std::span<std::byte> chunk) {
        const uint32_t rs = m_v.recordSize;
        // index + count <= mftRecordCount, whose bytes fit: the products cannot wrap.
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
        // A walk for files in use examines a live file below, where its
        // fix-ups are applied.
        const bool liveFile = m_opt.liveFiles && flags == kRecordInUse;
        if ((flags & kRecordInUse) && !liveFile) {
            ApplyFixups(rec);
            if (m_opt.assessRecoverability) CollectLiveRuns(rec, recordNumber);
            if ((flags & kRecordIsDirectory) && m_opt.resolveFolders) ExamineDirectory(rec, recordNumber, flags, m_tree);
            return;
        }
        if (flags & kRecordIsDirectory) {
            if (m_opt.resolveFolders) {
                ApplyFixups(rec);
                ExamineDirectory(rec, recordNumber, flags, m_tree);
            }
            return;
        }
        if (flags != (m_opt.liveFiles ? kRecordInUse : 0)) return;
        if (m_opt.keepLive && !m_opt.keepLive(recordNumber, LoadU16Unchecked(rec.data() + 16))) return;
        DeletedFileInfo f;
        RecordRuns runs;
        if (!ExamineRecord(rec, recordNumber, f, &m_reader, m_opt.assessRecoverability ? &runs : nullptr,
                           m_opt.liveFiles))
            return;
        Place(m_v, recordNumber, f);
        if (m_opt.assessRecoverability) AddDeletedData(m_input, f, std::move(runs));
        if (f.Damaged) ++m_stats.DamagedRecords;
        ++m_stats.DeletedFiles;
        if (!m_opt.resolveFolders) {
            Emit(std::move(f));
            return;
        }
        auto where = m_tree.Resolve(f.ParentRef, recordNumber + 1);
        if (auto* folder = std::get_if<FolderRef>(&where)) {
            f.Folder = std::move(*folder);
            Emit(std::move(f));
        } else {
            Hold(std::get<uint64_t>(where), std::move(f));
        }
    }

    // Every cluster a record in use holds: the runs of all its non-resident
    // attributes (data, directory indexes, bitmaps, the MFT's own), owned by
    // its base record.
    void CollectLiveRuns(ByteSpan rec, uint64_t recordNumber) {
        auto h = ParseRecordHeader(rec);
        if (!h) return;
        const uint64_t owner = h->baseRecord ? RefRecord(h->baseRecord) : recordNumber;
        AttributeIterator it(rec);
        while (auto a = it.Next()) {
            if (!a->nonResident) continue;
            auto runs = DecodeRunList(RunListBytes(rec, *a), a->lowestVcn);
            if (runs) m_owners.Add(*runs, owner);
        }
    }

    // The full path of a live record, for the owners of overwritten clusters.
    std::string LivePath(uint64_t record) {
        if (record == DirectoryTree::kRootRecord) return "/";
        std::vector<std::byte> rec(m_v.recordSize);
        if (!m_reader.ReadRecord(record, rec) || !HasFileSignature(rec)) return {};
        ApplyFixups(rec);
        const std::optional<FileName> name = BestName(rec);
        if (!name) return {};
        std::string folder;
        if (m_opt.resolveFolders) {
            auto where = m_tree.Resolve(name->parentRef, UINT64_MAX);
            if (auto* f = std::get_if<FolderRef>(&where)) folder = f->Text();
        }
        if (folder.empty() || folder.back() != kFolderSeparator) folder += kFolderSeparator;
        return folder + Utf16ToUtf8(name->name);
    }

    RecoverabilityReport Assess() {
        RecoverabilityReport report;
        m_owners.Finish();
        report.mapIntervals = m_owners.Intervals();
        report.mapBytes = m_owners.Bytes();
        const ntfs::BitmapLoad bitmap = ntfs::LoadVolumeBitmap(m_reader);
        report.bitmapUsable = bitmap.recordUsable;
        report.bitmapComplete = bitmap.bitmap.Complete();
        m_input.bitmap = &bitmap.bitmap;
        m_input.owners = &m_owners;
        m_input.clusterSize = m_v.boot.bytesPerCluster;
        const Assessment a = AssessFiles(m_input);
        report.rule = a.rule;
        std::unordered_map<uint64_t, std::string> paths;  // owners looked up once each
        report.rows.reserve(m_emitted.size());
        for (uint64_t row = 0; row < m_emitted.size(); ++row) {
            auto it = std::lower_bound(m_input.files.begin(), m_input.files.end(), m_emitted[row],
                                       [](const DeletedData& d, uint64_t r) { return d.record < r; });
            if (it == m_input.files.end() || it->record != m_emitted[row]) {
                report.rows.push_back({});
                continue;
            }
            const FileRecoverability& r = a.files[static_cast<size_t>(it - m_input.files.begin())];
            report.rows.push_back(ToRow(r));
            if (it->runCount && !it->resident) report.rows.back().firstLcn = m_input.runs[it->firstRun].lcn;
            if (r.owners.empty() && r.claimant == FileRecoverability::kNoRecord && !r.maybeBytes && !r.unknownBytes)
                continue;
            RecoverabilityDetail d;
            d.row = row;
            d.record = it->record;
            d.maybeBytes = r.maybeBytes;
            d.unknownBytes = r.unknownBytes;
            d.owners = r.owners;
            d.claimant = r.claimant;
            for (uint64_t owner : d.owners) {
                auto p = paths.find(owner);
                if (p == paths.end()) p = paths.emplace(owner, LivePath(owner)).first;
                d.ownerPaths.push_back(p->second);
            }
            report.details.push_back(std::move(d));
        }
        m_input = {};
        m_emitted = {};
        return report;
    }

    void Emit(DeletedFileInfo&& f) {
        if (m_opt.assessRecoverability) m_emitted.push_back(f.RecordNumber);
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
            if (auto* folder = std::get_if<FolderRef>(&where)) {
                f.Folder = std::move(*folder);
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
    ntfs::ExtensionBudget m_budget;
    VolumeRecordReader m_reader;
    ScanStats m_stats;
    DirectoryTree m_tree;
    std::vector<DeletedFileInfo> m_batch;
    std::vector<DeletedFileInfo> m_held;
    ClusterOwnerMap m_owners;
    AssessInput m_input;              // deleted files in walk order (by record)
    std::vector<uint64_t> m_emitted;  // record of each file given out, in order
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
