// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/scan/scanner.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <system_error>
#include <utility>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <queue>
#include <thread>
#include <unordered_map>

#include "core/ntfs/fixup.h"
#include "core/ntfs/mft_record.h"
#include "core/ntfs/names.h"
#include "core/ntfs/slack_name.h"
#include "core/filetype/identify.h"
#include "core/scan/data_stream.h"
#include "core/scan/record_names.h"
#include "core/scan/directory_tree.h"
#include "core/platform/platform.h"

namespace salvora {
namespace {

using namespace ntfs;
using ntfs::VolumeBitmap;

constexpr size_t kBatchFiles = 4096;
// How far ahead of the walk the MFT's bytes are asked for.
constexpr uint64_t kReadAheadBytes = 16u << 20;
// A slow walk (a damaged disk, a network share) still hands its files out
// this often, though its batch is not full.
constexpr auto kBatchInterval = std::chrono::milliseconds(40);

struct RecordNames {
    std::optional<FileName> best;
    std::optional<FileName> dos;
};

// Records a directory's name and parent for folder paths. Fix-ups applied.
// A large directory's name may have moved to an extension record, read
// through `reader`; a deleted one's may stand in their slack.
void ExamineDirectory(ByteSpan rec, uint64_t recordNumber, uint16_t flags, DirectoryTree& tree,
                      const RecordReader& reader, uint64_t mftRecords) {
    auto h = ParseRecordHeader(rec);
    if (!h || h->baseRecord != 0) return;
    std::vector<std::vector<std::byte>> extensions;
    std::optional<FileName> best = BestName(rec, recordNumber, &reader, extensions);
    if (!best && !(flags & kRecordInUse)) best = LeftoverName(rec, extensions, mftRecords);
    if (!best) return;
    tree.Add(recordNumber, h->sequence, (flags & kRecordInUse) != 0, best->parentRef,
             Utf16ToUtf8(best->name));
}

// `f`: a row as made, with nothing set yet.
void FillNames(DeletedFileInfo& f, const RecordNames& names, const std::optional<StandardInformation>& si) {
    f.FileName = Utf16ToCompactUtf8(names.best->name);
    // A DOS name is the short form of the Win32 name beside it in the same
    // folder; another link's short name is not this name's.
    if (names.dos && names.best->nameSpace != 2 && names.dos->parentRef == names.best->parentRef)
        f.ShortName = Utf16ToCompactUtf8(names.dos->name);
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
    // The record's position names its cluster too: one lookup in the MFT's runs.
    if (const auto at = v.RecordPosition(record)) {
        f.RecordOffset = *at;
        f.MftCluster = *at / v.boot.bytesPerCluster;
    } else {
        f.RecordOffset = 0;
        f.MftCluster = v.RecordCluster(record);
    }
}

// Place() for the records of one chunk, which mostly lie in one run of the
// MFT: one lookup in the runs serves every record up to the run's end. Each
// reading thread keeps its own, on its stack: the run list is shared, and a
// line of it read for every row on one core while the heap beside it is
// written on another missed the cache each time.
class RecordPlacer {
public:
    explicit RecordPlacer(const Volume& v) : m_v(v) {}

    void Place(uint64_t record, DeletedFileInfo& f) {
        if (record < m_first || record >= m_end) Look(record);
        if (record < m_first || record >= m_end) {
            salvora::Place(m_v, record, f);  // unmapped, or a position past any volume
            return;
        }
        // Below the run's last record's position, checked in Look(): no wrap.
        const uint64_t at = m_firstAt + (record - m_first) * m_v.recordSize;
        f.RecordOffset = at;
        f.MftCluster = at / m_v.boot.bytesPerCluster;
    }

private:
    // The records whose first byte lies where `record`'s does: in the same
    // run, before the next run begins. Their positions follow from its
    // position as Volume::RecordPosition finds each.
    void Look(uint64_t record) {
        m_first = 1;
        m_end = 0;
        const uint64_t rs = m_v.recordSize, bpc = m_v.boot.bytesPerCluster;
        const auto at = m_v.RecordPosition(record);
        if (!at || rs == 0 || bpc == 0) return;
        const uint64_t vcn = record * rs / bpc;  // RecordPosition checked the product
        const auto& runs = m_v.mftRuns;
        auto next = std::upper_bound(runs.begin(), runs.end(), vcn,
                                     [](uint64_t v, const ntfs::Run& r) { return v < r.vcn; });
        if (next == runs.begin()) return;
        const ntfs::Run& run = *std::prev(next);
        uint64_t endVcn = CheckedAdd(run.vcn, run.length).value_or(UINT64_MAX);
        if (next != runs.end()) endVcn = std::min(endVcn, next->vcn);
        const auto startByte = CheckedMul(run.vcn, bpc);
        const auto endByte = CheckedMul(endVcn, bpc);
        if (!startByte || !endByte) return;
        const uint64_t first = *CeilDiv(*startByte, rs), end = *CeilDiv(*endByte, rs);
        if (record < first || record >= end) return;
        const uint64_t firstAt = *at - (record - first) * rs;
        if (!CheckedAdd(firstAt, (end - 1 - first) * rs)) return;
        m_first = first;
        m_end = end;
        m_firstAt = firstAt;
    }

    const Volume& m_v;
    uint64_t m_first = 1, m_end = 0;  // the records [m_first, m_end) ...
    uint64_t m_firstAt = 0;           // ... lie from here on, one after the other
};

// Keeps the best name and the first DOS name; counts the names that are
// links of their own (not DOS names).
void TakeName(RecordNames& names, const FileName& fn, uint8_t& links) {
    if (fn.nameSpace != 2 && links < UINT8_MAX) ++links;
    if (fn.nameSpace == 2 && !names.dos) names.dos = fn;
    if (!names.best || NameRank(fn.nameSpace) > NameRank(names.best->nameSpace)) names.best = fn;
}

// A named $DATA seen in the record or its extension records.
struct NamedStream {
    ByteSpan name;                   // UTF-16LE, inside the record that holds it
    std::optional<Attribute> first;  // its first extent (or resident value) when in the base record
};

// The first bytes of a nameless file that lie in a cluster: where, and how
// many may be read (up to its initialized size).
struct HeadPlace {
    uint64_t position = 0;
    uint32_t bytes = 0;
};
constexpr uint32_t kHeadBytes = 512;  // what the signature table and the executable rule look at

std::optional<HeadPlace> FindHead(const std::vector<Run>& runs, uint64_t size, uint64_t initialized,
                                  uint16_t flags, const RecordReader* reader) {
    // Compressed and encrypted data do not begin with the file's own bytes.
    if (!reader || (flags & (kAttrFlagCompressed | kAttrFlagEncrypted))) return std::nullopt;
    if (runs.empty() || runs[0].vcn != 0 || runs[0].sparse) return std::nullopt;
    const auto pos = CheckedMul(runs[0].lcn, uint64_t{reader->ClusterSize()});
    const uint64_t n = std::min<uint64_t>({kHeadBytes, size, initialized});
    if (!pos || n == 0) return std::nullopt;
    return HeadPlace{*pos, static_cast<uint32_t>(n)};
}

std::string RecordName(uint64_t recordNumber, std::string_view extension) {
    return "文件" + std::to_string(recordNumber) + "." + std::string(extension);
}

// Renames the rows of a nameless record once the extension is known: the
// main row "文件N.ext", each stream row "文件N.ext:stream".
void NameRows(std::span<DeletedFileInfo> rows, std::string_view extension) {
    for (auto& f : rows) {
        std::string name = RecordName(f.RecordNumber, extension);
        if (f.StreamNameBytes) name += ":" + std::string(StreamName(f));
        f.FileName = std::move(name);
    }
}

// A row's data as the assessment sees it; its runs are counted, not added.
DeletedData DataOf(const DeletedFileInfo& f, const RecordRuns& runs) {
    DeletedData d;
    d.record = f.RecordNumber;
    d.dataSize = f.Size;
    d.logSequence = runs.logSequence;
    d.mftChangeTime = f.MftChangeTime;
    d.damaged = f.Damaged;
    d.hasData = f.HasData;
    d.resident = f.Resident;
    d.runsComplete = runs.complete;
    d.runCount = static_cast<uint32_t>(std::min<size_t>(
        std::ranges::count_if(runs.runs, [](const Run& r) { return !r.sparse; }), UINT32_MAX));
    return d;
}

// Adds `d` (DataOf) and its runs to the assessment's input.
void AddDeletedData(AssessInput& in, DeletedData d, const RecordRuns& runs) {
    d.firstRun = static_cast<uint32_t>(std::min<size_t>(in.runs.size(), UINT32_MAX));
    d.runCount = 0;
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

// What the walk keeps of each row given out for the assessment, in 32 bits:
// the index of its entry in AssessInput::files; kNoData, no state; or, for a
// file whose record alone decides its state (StandsAlone), that state and
// its intact bytes, with no entry at all.
constexpr uint32_t kNoData = UINT32_MAX;
constexpr uint32_t kSettled = uint32_t{1} << 31;  // entries stay below
constexpr unsigned kSettledShift = 29;
constexpr uint64_t kSettledBytes = uint64_t{1} << kSettledShift;  // data in a record is far less
constexpr FileState kSettledStates[] = {FileState::Damaged, FileState::NoData, FileState::Intact};

std::optional<uint32_t> Settle(const DeletedData& d) {
    if (!StandsAlone(d)) return std::nullopt;
    const std::optional<FileRecoverability> r = RecordDecides(d);
    if (!r || r->intactBytes >= kSettledBytes) return std::nullopt;
    const auto state = std::ranges::find(kSettledStates, r->state);
    if (state == std::end(kSettledStates)) return std::nullopt;
    return kSettled | static_cast<uint32_t>(state - std::begin(kSettledStates)) << kSettledShift |
           static_cast<uint32_t>(r->intactBytes);
}

bool IsSettled(uint32_t code) { return code != kNoData && (code & kSettled); }

FileRecoverability Settled(uint32_t code) {
    FileRecoverability r;
    r.state = kSettledStates[(code & ~kSettled) >> kSettledShift];
    r.intactBytes = code & (kSettledBytes - 1);
    return r;
}

// All extents are in the base record: they must run from VCN 0 up to the
// allocated size without a gap.
bool RunsCover(const std::vector<Run>& runs, uint64_t allocatedSize, const RecordReader* reader) {
    uint64_t next = 0;
    bool contiguous = true;
    for (const Run& r : runs) {
        if (r.vcn != next) contiguous = false;
        next = r.vcn + r.length;
    }
    const uint32_t cs = reader ? reader->ClusterSize() : 0;
    return contiguous && cs && next >= CeilDiv(allocatedSize, cs).value_or(UINT64_MAX);
}

RowRecoverability ToRow(const FileRecoverability& r) {
    return {r.state, static_cast<uint8_t>(r.IntactPercent()), r.intactBytes, r.overwrittenBytes};
}

}  // namespace

RecordRows ExamineRecordRows(MutableByteSpan rec, uint64_t recordNumber, std::vector<DeletedFileInfo>& out,
                             const RecordReader* reader, const ExamineOptions& opt, std::vector<RecordRuns>* runsOut) {
    RecordRows result;
    if (!HasFileSignature(rec)) return result;
    auto h = ParseRecordHeader(rec);
    if (!h || h->flags != (opt.inUse ? kRecordInUse : 0) || h->baseRecord != 0) return result;
    const bool fixupBad = ApplyFixups(rec) != FixupStatus::Ok;

    RecordNames names;
    uint8_t links = 0;
    std::optional<StandardInformation> si;
    std::optional<Attribute> data;
    std::vector<NamedStream> streams;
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
            case kAttrFileName:
                // A name of no characters is a cleared or damaged attribute, not a name.
                if (auto fn = ParseFileName(ResidentValue(r, *a)); fn && !fn->name.empty())
                    TakeName(names, *fn, links);
                break;
            case kAttrData:
                if (a->unnamed()) {
                    // Only the base record's offsets mean anything to DataOffset.
                    if (isBase && !data && (!a->nonResident || a->lowestVcn == 0)) data = a;
                } else if (opt.streams) {
                    const ByteSpan name = AttributeName(r, *a);
                    if (name.empty()) break;
                    auto same = std::find_if(streams.begin(), streams.end(), [&](const NamedStream& s) {
                        return std::ranges::equal(s.name, name);
                    });
                    if (same == streams.end()) same = streams.insert(streams.end(), NamedStream{name, {}});
                    if (isBase && !same->first && (!a->nonResident || a->lowestVcn == 0)) same->first = a;
                }
                break;
            default:
                break;
            }
        }
        if (it.damaged()) damaged = true;
    };
    visit(rec, true);
    if (hasList && reader && opt.deferAttributeLists) {
        result.deferred = true;
        return result;
    }

    // Attributes moved to extension records: names (when the base has none)
    // and the sizes of a $DATA whose first extent lives elsewhere. The names
    // found point into `records`, which therefore lives to the end.
    std::optional<DataStream> stream;
    std::vector<std::vector<std::byte>> records;
    std::vector<Run> baseRuns;
    if (hasList && reader) {
        bool extensionLost = false;
        records = GatherRecords(rec, recordNumber, reader, &extensionLost);
        for (size_t i = 1; i < records.size(); ++i) visit(records[i], false);
        stream = CollectDataStream(records, reader);
        // With the first extent in the base, only what the runs map matters here.
        if (stream->damaged && (!data || stream->mapsBeyondVolume || stream->mapsClustersTwice)) damaged = true;
        // An extension record another file took since (or one that could not
        // be read) damages the file only where its data needed it: a file
        // whose data is whole without it lost no more than what it held, often
        // just the name.
        if (extensionLost && !(stream->found && stream->runsComplete)) damaged = true;
    } else if (data && data->nonResident) {
        DataStream check;
        auto runs = DecodeRunList(RunListBytes(rec, *data), data->lowestVcn);
        if (runs && RunsOverreach(*runs, reader ? reader->VolumeClusters() : 0, check)) damaged = true;
        if (runs) baseRuns = std::move(*runs);
    }

    NameSource source = NameSource::FileName;
    if (!names.best) {
        // The name may still stand after the end marker, here or in a freed
        // extension record. Its creation time must be this file's: a record
        // reused for a smaller file keeps its former owner's name there.
        const SlackLimits limits{opt.mftRecords};
        uint8_t slackLinks = 0;
        auto look = [&](ByteSpan r) {
            for (const FileName& fn : FindSlackFileNames(r, limits))
                if (!si || fn.creationTime == si->creationTime) TakeName(names, fn, slackLinks);
        };
        look(rec);
        for (size_t i = 1; i < records.size(); ++i) look(records[i]);
        if (names.best) source = NameSource::Slack;
    }

    DeletedFileInfo main;
    if (names.best) {
        FillNames(main, names, si);
        result.parentRef = names.best->parentRef;
    } else {
        source = NameSource::Record;
        main = DeletedFileInfo{};
        if (si) {
            main.CreationTime = si->creationTime;
            main.ModificationTime = si->modificationTime;
            main.MftChangeTime = si->mftChangeTime;
            main.AccessTime = si->accessTime;
        }
    }
    main.RecordNumber = recordNumber;
    main.Sequence = h->sequence;
    main.Damaged = damaged;
    main.NameFrom = source;
    main.Links = links;
    const size_t first = out.size();
    const uint64_t logSequence = LoadU64Unchecked(rec.data() + 8);
    // The stream rows copy the names and times; without streams they move.
    DeletedFileInfo row = streams.empty() ? std::move(main) : main;
    FillData(row, data, stream);
    // A record without a name is listed only for the data it still holds.
    const bool nameless = source == NameSource::Record;
    if (!nameless || row.Size > 0) {
        if (nameless) {
            if (row.Resident) {
                const ByteSpan value = data ? ResidentValue(rec, *data) : ByteSpan(stream->content);
                row.FileName = RecordName(recordNumber, ExtensionFromHeader(value.first(std::min<size_t>(value.size(), kHeadBytes))));
            } else {
                const std::vector<Run>& runs = stream ? stream->runs : baseRuns;
                const uint64_t init = stream ? stream->initializedSize : (data ? data->initializedSize : 0);
                if (auto head = FindHead(runs, row.Size, init, row.DataFlags, reader)) {
                    result.headPending = true;
                    result.headPosition = head->position;
                    result.headBytes = head->bytes;
                } else {
                    row.FileName = RecordName(recordNumber, "dat");
                }
            }
        }
        if (runsOut) {
            RecordRuns& r = runsOut->emplace_back();
            r.logSequence = logSequence;
            if (stream) {
                r.runs = std::move(stream->runs);
                r.complete = stream->runsComplete;
            } else if (data && data->nonResident) {
                r.complete = RunsCover(baseRuns, data->allocatedSize, reader);
                r.runs = std::move(baseRuns);
            }
        }
        out.push_back(std::move(row));
        result.mainListed = true;
    } else if (nameless) {
        main.FileName = RecordName(recordNumber, "dat");  // what its streams are named after
    }

    for (const NamedStream& s : streams) {
        DeletedFileInfo sr = main;
        if (result.mainListed) sr.FileName = out[first].FileName;
        const std::string streamName = Utf16ToUtf8(s.name);
        // The stream's own clusters: every extent through the attribute
        // list, else the one attribute in the base record.
        std::optional<DataStream> listed;
        if (hasList && reader && (!s.first || (runsOut && s.first->nonResident)))
            listed = CollectDataStream(records, reader, streamName);
        if (s.first) {
            FillData(sr, s.first, std::nullopt);
        } else if (listed) {
            FillData(sr, std::nullopt, listed);
        }
        if (nameless && sr.Size == 0) continue;
        if (streamName.size() > UINT16_MAX) continue;  // 255 units make at most 765 bytes
        sr.FileName += ":" + streamName;
        sr.StreamNameBytes = static_cast<uint16_t>(streamName.size());
        if (runsOut) {
            RecordRuns& r = runsOut->emplace_back();
            r.logSequence = logSequence;
            if (listed) {
                r.runs = std::move(listed->runs);
                r.complete = listed->runsComplete;
            } else if (s.first && s.first->nonResident) {
                if (auto runs = DecodeRunList(RunListBytes(rec, *s.first), s.first->lowestVcn)) {
                    r.complete = RunsCover(*runs, s.first->allocatedSize, reader);
                    r.runs = std::move(*runs);
                }
            }
        }
        out.push_back(std::move(sr));
    }
    result.rows = out.size() - first;
    return result;
}

bool ExamineRecord(MutableByteSpan rec, uint64_t recordNumber, DeletedFileInfo& out,
                   const ntfs::RecordReader* reader, RecordRuns* runsOut, bool inUse) {
    std::vector<DeletedFileInfo> rows;
    std::vector<RecordRuns> runs;
    ExamineOptions opt;
    opt.inUse = inUse;
    const RecordRows r = ExamineRecordRows(rec, recordNumber, rows, reader, opt, runsOut ? &runs : nullptr);
    if (!r.mainListed) return false;
    out = std::move(rows[0]);
    if (r.headPending) out.FileName = RecordName(recordNumber, "dat");
    if (runsOut) *runsOut = std::move(runs[0]);
    return true;
}

bool ExamineDeletedRecordRows(const Volume& v, uint64_t record, std::vector<DeletedFileInfo>& out,
                              const ExamineOptions& options, const VolumeBitmap* bitmap) {
    if (!v.RecordPosition(record)) return false;
    std::vector<std::byte> rec(v.recordSize);
    if (!v.ReadRecord(record, rec)) return false;
    const VolumeRecordReader reader(v);
    ExamineOptions opt = options;
    opt.mftRecords = v.mftRecordCount;
    const size_t first = out.size();
    std::vector<RecordRuns> runs;
    const RecordRows r = ExamineRecordRows(rec, record, out, &reader, opt, bitmap ? &runs : nullptr);
    if (r.rows == 0) return false;
    auto rows = std::span(out).subspan(first);
    if (r.headPending) NameRows(rows, ReadHeadExtension(v, r.headPosition, r.headBytes));
    for (auto& f : rows) {
        Place(v, record, f);
        if (f.NameFrom == NameSource::Record) f.Folder = FolderRef::Unknown();
    }
    if (bitmap) {
        // The record's rows together: a stream's clusters are its own.
        ClusterOwnerMap none;
        none.Finish();
        AssessInput in;
        in.bitmap = bitmap;
        in.owners = &none;
        in.clusterSize = v.boot.bytesPerCluster;
        for (size_t i = 0; i < rows.size(); ++i) AddDeletedData(in, DataOf(rows[i], runs[i]), runs[i]);
        const Assessment a = AssessFiles(in);
        for (size_t i = 0; i < rows.size(); ++i) ApplyRecoverability(rows[i], ToRow(a.files[i]));
    }
    return true;
}

bool ExamineDeletedRecord(const Volume& v, uint64_t record, DeletedFileInfo& out, const VolumeBitmap* bitmap) {
    std::vector<DeletedFileInfo> rows;
    if (!ExamineDeletedRecordRows(v, record, rows, {}, bitmap) || rows[0].StreamNameBytes) return false;
    out = std::move(rows[0]);
    return true;
}

std::string ReadHeadExtension(const Volume& v, uint64_t position, uint32_t bytes) {
    std::vector<std::byte> head(bytes);
    if (!v.source->ReadExact(position, head)) return "dat";
    return ExtensionFromHeader(head);
}

namespace {

// What the reading side found in one chunk, in record order: the records
// the walk itself has to take up, and the rows of the files among them.
struct Findings {
    enum class Kind : uint8_t { Directory, File, Deferred };
    struct Item {
        uint64_t record = 0;
        uint64_t scanned = 0;  // records with the FILE signature in the chunk up to this one
        Kind kind = Kind::Directory;
        RecordRows found;      // a file's
        size_t rowsEnd = 0;    // a file's rows end here in `rows` (and its runs in `runs`)
    };
    std::vector<Item> items;
    std::vector<DeletedFileInfo> rows;
    std::vector<RecordRuns> runs;
    struct LiveRun {
        uint64_t lcn, length, owner;
    };
    std::vector<LiveRun> liveRuns;  // clusters held by records in use, in record order
    uint64_t scanned = 0;  // records with the FILE signature in the chunk

    void Clear() {
        items.clear();
        rows.clear();
        runs.clear();
        liveRuns.clear();
        scanned = 0;
    }
};

// A record a little ahead of the one examined is asked into the cache: the
// kernel's copy of a chunk leaves its bytes in memory, and examining a
// record would otherwise wait on memory at each of its attributes.
constexpr size_t kPrefetchRecordsAhead = 2;
constexpr size_t kPrefetchBytes = 512;  // the header and the usual attributes
inline void PrefetchRecord(ByteSpan rec) {
#if defined(__GNUC__) || defined(__clang__)
    // A whole number of lines known at compile time: the loop unrolls.
    if (rec.size() >= kPrefetchBytes) {
        for (size_t at = 0; at < kPrefetchBytes; at += 64) __builtin_prefetch(rec.data() + at);
        return;
    }
    for (size_t at = 0; at < rec.size(); at += 64) __builtin_prefetch(rec.data() + at);
#else
    (void)rec;
#endif
}

// Reads the MFT chunk by chunk and runs `prepare` over each chunk read,
// ahead of the walk, which takes the chunks in order. On a machine with more
// than one core, helper threads read and prepare chunks beside the walk, and
// the walk's own thread reads the next chunk nobody has claimed whenever the
// one it needs is not ready yet: one thread per core, none of them asleep
// while there is a chunk to read (each wake-up between threads is dear on a
// virtual machine). `prepare` must therefore touch nothing but the chunk and
// its findings. Every source may be read from several threads at once (the
// image libraries' sources take turns under a lock of their own).
class ChunkReader {
public:
    using Prepare = std::function<void(uint64_t first, std::span<std::byte> bytes, Findings& out)>;
    struct Chunk {
        uint64_t first = 0;       // record number of the first record
        uint64_t count = 0;       // records in `bytes`
        uint64_t unreadable = 0;  // records lost to read errors (left zero)
        std::span<std::byte> bytes;
        Findings findings;        // what `prepare` found; the walk may move rows out
    };

    // `threads`: the threads that read, the walk's own included (0 for one
    // per core, at most kMaxThreads).
    ChunkReader(const Volume& v, size_t chunkBytes, unsigned threads, Prepare prepare)
        : m_v(v), m_prepare(std::move(prepare)), m_rs(v.recordSize), m_total(v.mftRecordCount),
          m_perChunk(std::max<uint64_t>(1, chunkBytes / std::max<uint32_t>(1, v.recordSize))),
          m_initRecords(CeilDiv(v.mftInitializedSize, std::max<uint32_t>(1, v.recordSize)).value_or(0)),
          m_chunks(CeilDiv(m_total, m_perChunk).value_or(0)) {
        if (threads == 0) threads = std::min(std::thread::hardware_concurrency(), kMaxThreads);
        threads = static_cast<unsigned>(std::min<uint64_t>(threads, m_chunks));
        const unsigned helpers = threads > 1 ? threads - 1 : 0;
        m_slots.resize(helpers ? 2 * threads + 1 : 1);
        // One block for every slot, left as it comes: each chunk's bytes
        // are all written before they are looked at (read, or zeroed where
        // they could not be), and zeroing fresh memory first would cost a
        // page fault per page before the first read.
        const size_t slotBytes = static_cast<size_t>(m_perChunk * m_rs);
        m_buffers.reset(new std::byte[slotBytes * m_slots.size()]);
        for (size_t i = 0; i < m_slots.size(); ++i) {
            m_slots[i].buffer = m_buffers.get() + i * slotBytes;
            m_slots[i].turn = i;
        }
        m_threaded = helpers > 0;
        m_threads.reserve(helpers);
        try {
            for (unsigned t = 0; t < helpers; ++t) m_threads.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            // No thread to be had: the walk reads every chunk itself.
            Stop();
            m_threads.clear();
            m_threaded = false;
            m_quit = false;
        }
    }
    ~ChunkReader() { Stop(); }
    ChunkReader(const ChunkReader&) = delete;
    ChunkReader& operator=(const ChunkReader&) = delete;

    // The next chunk, or nullptr past the MFT's end. Valid until Done().
    Chunk* Next() {
        if (m_taken >= m_chunks) return nullptr;
        Slot& s = m_slots[m_taken % m_slots.size()];
        if (!m_threaded) {
            Fill(s, m_taken);
        } else {
            std::unique_lock lock(m_mutex);
            while (s.state != State::Ready) {
                // Rather than wait, read a chunk nobody has claimed yet:
                // this one, or a later one whose slot is free.
                if (Claimable()) {
                    const uint64_t n = Claim();
                    lock.unlock();
                    FillCaught(m_slots[n % m_slots.size()], n);
                    lock.lock();
                    m_slots[n % m_slots.size()].state = State::Ready;
                } else {
                    m_ready.wait(lock);
                }
            }
            // What failed there (memory, most likely) fails the walk, as it
            // would have on the walk's own thread.
            if (s.failure) std::rethrow_exception(std::exchange(s.failure, nullptr));
        }
        ++m_taken;
        return &s.chunk;
    }
    // The walk is through with the chunk Next() gave last: its buffer may
    // take another chunk.
    void Done() {
        if (!m_threaded) return;
        Slot& s = m_slots[(m_taken - 1) % m_slots.size()];
        {
            std::lock_guard lock(m_mutex);
            s.state = State::Free;
            s.turn += m_slots.size();
        }
        m_free.notify_all();
    }

private:
    static constexpr unsigned kMaxThreads = 4;
    enum class State : uint8_t { Free, Busy, Ready };
    struct Slot {
        std::byte* buffer = nullptr;  // in m_buffers
        Chunk chunk;
        // Guarded by m_mutex once the threads run: the slot's state, and the
        // chunk it takes next (each K-th, for K slots), so that a thread
        // that claimed a later chunk for this slot waits for its turn.
        State state = State::Free;
        uint64_t turn = 0;
        std::exception_ptr failure;  // thrown while the slot was filled
    };

    void Stop() {
        {
            std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_free.notify_all();
        for (std::thread& t : m_threads) t.join();
    }

    // With m_mutex held: the next chunk to claim is there and its slot is
    // free for it.
    bool Claimable() const {
        if (m_claimed >= m_chunks) return false;
        const Slot& s = m_slots[m_claimed % m_slots.size()];
        return s.state == State::Free && s.turn == m_claimed;
    }
    // With m_mutex held and Claimable(): claims the next chunk.
    uint64_t Claim() {
        const uint64_t n = m_claimed++;
        m_slots[n % m_slots.size()].state = State::Busy;
        Hint(n);
        return n;
    }

    // A helper: claims chunks in order, each in the slot that the walk
    // frees for it.
    void Work() {
        for (;;) {
            uint64_t n;
            {
                std::unique_lock lock(m_mutex);
                m_free.wait(lock, [&] { return m_quit || m_claimed >= m_chunks || Claimable(); });
                if (m_quit || m_claimed >= m_chunks) return;
                n = Claim();
            }
            Slot& s = m_slots[n % m_slots.size()];
            FillCaught(s, n);
            {
                std::lock_guard lock(m_mutex);
                s.state = State::Ready;
            }
            m_ready.notify_one();
        }
    }

    // The disk reads ahead while records are examined: from a cold cache,
    // reading and examining one chunk after the other would add their times.
    void Hint(uint64_t chunk) {
        const uint64_t mftBytes = m_initRecords * m_rs;
        const uint64_t at = chunk * m_perChunk * m_rs;
        if (m_hinted < mftBytes && m_hinted < at + kReadAheadBytes) {
            const uint64_t upTo = std::min(mftBytes, at + 2 * kReadAheadBytes);
            m_v.WillNeedMft(m_hinted, upTo - m_hinted);
            m_hinted = upTo;
        }
    }

    void FillCaught(Slot& s, uint64_t chunk) {
        try {
            Fill(s, chunk);
        } catch (...) {
            s.failure = std::current_exception();
        }
    }

    void Fill(Slot& s, uint64_t chunk) {
        if (!m_threaded) Hint(chunk);
        const uint64_t index = chunk * m_perChunk;
        const uint64_t n = std::min(m_perChunk, m_total - index);
        const uint64_t readable = index < m_initRecords ? std::min(n, m_initRecords - index) : 0;
        s.chunk.first = index;
        s.chunk.count = n;
        s.chunk.bytes = std::span<std::byte>(s.buffer, static_cast<size_t>(n * m_rs));
        s.chunk.unreadable = readable ? Read(index, readable, s.chunk.bytes) : 0;
        // Past the initialized size the MFT holds no records yet.
        if (readable < n) std::memset(s.chunk.bytes.data() + readable * m_rs, 0, (n - readable) * m_rs);
        s.chunk.findings.Clear();
        if (m_prepare) m_prepare(s.chunk.first, s.chunk.bytes, s.chunk.findings);
    }

    // Returns the records lost to read errors.
    uint64_t Read(uint64_t index, uint64_t count, std::span<std::byte> chunk) const {
        // index + count <= mftRecordCount, whose bytes fit: the products cannot wrap.
        if (m_v.ReadMftBytes(index * m_rs, chunk.first(static_cast<size_t>(count * m_rs)))) return 0;
        // Something in the chunk failed: read record by record so that only
        // the unreadable records are lost (they stay zero and are passed over).
        uint64_t lost = 0;
        for (uint64_t k = 0; k < count; ++k) {
            if (m_quit.load(std::memory_order_relaxed)) {
                // Nobody waits for the rest: zeros, not the bytes of an earlier chunk.
                std::memset(chunk.data() + k * m_rs, 0, static_cast<size_t>((count - k) * m_rs));
                break;
            }
            auto rec = chunk.subspan(static_cast<size_t>(k * m_rs), m_rs);
            if (!m_v.ReadMftBytes((index + k) * m_rs, rec)) {
                std::memset(rec.data(), 0, m_rs);
                ++lost;
            }
        }
        return lost;
    }

    const Volume& m_v;
    const Prepare m_prepare;
    const uint32_t m_rs;
    const uint64_t m_total;
    const uint64_t m_perChunk;
    const uint64_t m_initRecords;
    const uint64_t m_chunks;
    std::unique_ptr<std::byte[]> m_buffers;
    std::vector<Slot> m_slots;
    uint64_t m_taken = 0;    // the walk's: chunks taken
    std::mutex m_mutex;
    std::condition_variable m_ready;  // the walk waits for its chunk
    std::condition_variable m_free;   // helpers wait for a slot
    uint64_t m_claimed = 0;  // guarded by m_mutex: chunks claimed
    uint64_t m_hinted = 0;   // guarded by m_mutex once the threads run
    std::atomic<bool> m_quit = false;  // the walk has ended: stop reading
    bool m_threaded = false;             // set before the threads start, read by them
    std::vector<std::thread> m_threads;  // last: they start once everything above is ready
};

class Walker {
public:
    // `statesOut`: a walk for states only (WorkOutStates).
    Walker(const Volume& v, ScanSink& sink, const std::atomic<bool>* stop, const ScanOptions& o,
           KnownStates* statesOut = nullptr)
        : m_v(v), m_sink(sink), m_stop(stop), m_opt(o), m_known(o.knownStates), m_statesOut(statesOut),
          m_budget(v.mftRecordCount, RecordToByte(v.mftRecordCount, v.recordSize).value_or(UINT64_MAX)),
          m_reader(v, &m_budget) {
        // A walk for files in use has no use for the live files' clusters.
        if (m_opt.liveFiles) m_opt.assessRecoverability = false;
        if (m_opt.liveFiles || m_statesOut) m_known = nullptr;
        // A walk given the states needs no clusters of live files.
        m_collectLive = m_opt.assessRecoverability && !m_known;
        m_examine.streams = o.streams;
        m_examine.mftRecords = v.mftRecordCount;
        m_examine.inUse = m_opt.liveFiles;
        m_examineEarly = m_examine;
        m_examineEarly.deferAttributeLists = true;
    }

    ScanStats Run() {
        m_stats.TotalRecords = m_v.mftRecordCount;
        if (!m_statesOut) m_batch.reserve(kBatchFiles);
        Walk();
        ReleaseHeld(UINT64_MAX);
        NameNameless();
        Flush(/*last=*/true);
        if (!m_stats.Stopped && m_collectLive) {
            if (m_statesOut) Assess(m_statesOut);
            else m_sink.OnRecoverability(Assess());
        }
        return m_stats;
    }

private:
    // Every record of the MFT in order, until the end or a stop. Records are
    // examined where they are read (Prepare); the walk takes up, in the order
    // of the records, what depends on that order: folders, the rows given
    // out, the live files' clusters, the assessment's input, and the records
    // whose attribute lists spend the walk's budget.
    void Walk() {
        const uint32_t rs = m_v.recordSize;
        ChunkReader chunks(m_v, m_opt.chunkBytes, m_opt.readThreads,
                           [this, rs](uint64_t first, std::span<std::byte> bytes, Findings& out) {
                               RecordPlacer placer(m_v);
                               for (size_t at = 0; at + rs <= bytes.size(); at += rs) {
                                   const size_t ahead = at + kPrefetchRecordsAhead * rs;
                                   if (ahead + rs <= bytes.size()) PrefetchRecord(bytes.subspan(ahead, rs));
                                   Prepare(first + at / rs, bytes.subspan(at, rs), out, placer);
                               }
                           });
        auto stopped = [this] { return m_stop && m_stop->load(std::memory_order_relaxed); };
        while (!m_stats.Stopped) {
            // A stop between chunks ends the walk where it is.
            if (stopped()) {
                m_stats.Stopped = true;
                break;
            }
            ChunkReader::Chunk* c = chunks.Next();
            if (!c) break;
            m_stats.UnreadableRecords += c->unreadable;
            Findings& found = c->findings;
            for (const Findings::LiveRun& r : found.liveRuns) m_owners.Add(r.lcn, r.length, r.owner);
            const bool withRuns = found.runs.size() == found.rows.size();  // one per row when assessed
            size_t row = 0;
            for (const Findings::Item& item : found.items) {
                // Files whose folder the records before this one completed
                // go out first, wherever the chunks happen to end.
                ReleaseHeld(item.record);
                const ByteSpan rec = c->bytes.subspan(static_cast<size_t>((item.record - c->first) * rs), rs);
                if (item.kind == Findings::Kind::Directory) {
                    ExamineDirectory(rec, item.record, LoadU16Unchecked(rec.data() + 22), m_tree, m_reader, m_v.mftRecordCount);
                } else if (item.kind == Findings::Kind::Deferred) {
                    ExamineHere(item.record);
                } else {
                    const size_t n = item.rowsEnd - row;
                    TakeRows(item, std::span(found.rows).subspan(row, n),
                             withRuns ? std::span(found.runs).subspan(row, n) : std::span<RecordRuns>());
                    row = item.rowsEnd;
                }
                // Within a chunk, the walk ends after the record in hand.
                if (stopped()) {
                    m_stats.Stopped = true;
                    m_stats.RecordsWalked = item.record + 1;
                    m_stats.ScannedRecords += item.scanned;
                    break;
                }
            }
            if (!m_stats.Stopped) {
                m_stats.RecordsWalked = c->first + c->count;
                m_stats.ScannedRecords += found.scanned;
            }
            chunks.Done();
            ReleaseHeld(m_stats.RecordsWalked);
            if (std::chrono::steady_clock::now() - m_lastFlush >= kBatchInterval) Flush();
            m_sink.OnProgress(m_stats.RecordsWalked, m_v.mftRecordCount, m_stats.ScannedRecords);
        }
    }

    // Records in use that are not files to list: only their folder (if they
    // are one) and the clusters they hold matter.
    bool InUseOnly(uint16_t flags) const {
        // A walk for files in use examines a live file as a row, where its
        // fix-ups are applied.
        const bool liveFile = m_opt.liveFiles && flags == kRecordInUse;
        return (flags & kRecordInUse) && !liveFile;
    }
    // A record whose attributes continue in extension records, examined in
    // the walk's order: the budget for reading those is the whole walk's.
    // The chunk's copy has its fix-ups applied; the record is read again.
    void ExamineHere(uint64_t recordNumber) {
        std::vector<std::byte> rec(m_v.recordSize);
        if (!m_reader.ReadRecord(recordNumber, rec)) {
            ++m_stats.UnreadableRecords;
            return;
        }
        m_rows.clear();
        m_rowRuns.clear();
        const bool assess = m_opt.assessRecoverability;
        Findings::Item item;
        item.record = recordNumber;
        item.kind = Findings::Kind::File;
        item.found = ExamineRecordRows(rec, recordNumber, m_rows, &m_reader, m_examine, assess ? &m_rowRuns : nullptr);
        if (item.found.rows == 0) return;
        for (auto& f : m_rows) Place(m_v, recordNumber, f);
        TakeRows(item, m_rows, m_rowRuns);
    }

    // On the reading side, on any of its threads: each record's own work,
    // which needs no other record. Touches nothing of the walk's but what
    // stays the same while it runs.
    void Prepare(uint64_t recordNumber, MutableByteSpan rec, Findings& out, RecordPlacer& placer) {
        if (!HasFileSignature(rec)) return;
        ++out.scanned;
        const uint16_t flags = LoadU16Unchecked(rec.data() + 22);
        auto item = [&](Findings::Kind kind) -> Findings::Item& {
            Findings::Item& i = out.items.emplace_back();
            i.record = recordNumber;
            i.scanned = out.scanned;
            i.kind = kind;
            return i;
        };
        if (InUseOnly(flags)) {
            ApplyFixups(rec);
            if (m_collectLive) CollectLiveRuns(rec, recordNumber, out.liveRuns);
            if ((flags & kRecordIsDirectory) && m_opt.resolveFolders) item(Findings::Kind::Directory);
            return;
        }
        if (flags & kRecordIsDirectory) {
            if (m_opt.resolveFolders) {
                ApplyFixups(rec);
                item(Findings::Kind::Directory);
            }
            return;
        }
        if (flags != (m_opt.liveFiles ? kRecordInUse : 0)) return;
        if (m_opt.keepLive && !m_opt.keepLive(recordNumber, LoadU16Unchecked(rec.data() + 16))) return;
        const size_t first = out.rows.size();
        const RecordRows r = ExamineRecordRows(rec, recordNumber, out.rows, &m_prepareReader, m_examineEarly,
                                               m_opt.assessRecoverability ? &out.runs : nullptr);
        if (r.deferred) {
            item(Findings::Kind::Deferred);
            return;
        }
        if (r.rows == 0) return;
        for (size_t i = first; i < out.rows.size(); ++i) placer.Place(recordNumber, out.rows[i]);
        Findings::Item& i = item(Findings::Kind::File);
        i.found = r;
        i.rowsEnd = out.rows.size();
    }

    // The rows of one deleted file's record (its runs beside them, when
    // assessed), in walk order: given out, or held until their folder is known.
    void TakeRows(const Findings::Item& item, std::span<DeletedFileInfo> rows, std::span<RecordRuns> runs) {
        const RecordRows& r = item.found;
        if (rows[0].Damaged) ++m_stats.DamagedRecords;
        m_stats.DeletedFiles += rows.size();
        // Each row's data (the main data, each stream) is assessed on its
        // own. Past what the codes can index, rows get no state.
        m_rowData.clear();
        const bool assess =
            m_opt.assessRecoverability && runs.size() == rows.size() && Entries() + rows.size() < kSettled;
        for (size_t i = 0; i < rows.size(); ++i) {
            uint32_t code = kNoData;
            if (assess) {
                const DeletedData d = DataOf(rows[i], runs[i]);
                if (auto settled = Settle(d)) {
                    code = *settled;
                } else if (m_known) {
                    code = m_entries++;  // numbered as the first walk numbered them
                } else {
                    code = static_cast<uint32_t>(m_input.files.size());
                    AddDeletedData(m_input, d, runs[i]);
                }
            }
            m_rowData.push_back(code);
        }
        if (m_statesOut) return;  // a walk for states gives out no file
        if (rows[0].NameFrom == NameSource::Record) {
            for (auto& f : rows) f.Folder = FolderRef::Unknown();
            if (r.headPending) {
                // Named at the end, when their first bytes are read in the
                // order of their clusters; kept that long, their names get
                // blocks of their own, as held files' do.
                for (auto& f : rows) OwnNames(f);
                m_nameless.push_back({r.headPosition, r.headBytes, m_rowData,
                                      std::vector<DeletedFileInfo>(std::make_move_iterator(rows.begin()),
                                                                   std::make_move_iterator(rows.end()))});
                return;
            }
            for (size_t i = 0; i < rows.size(); ++i) Emit(std::move(rows[i]), m_rowData[i]);
            return;
        }
        if (!m_opt.resolveFolders) {
            for (size_t i = 0; i < rows.size(); ++i) Emit(std::move(rows[i]), m_rowData[i]);
            return;
        }
        // Every row of a record shares its folder.
        auto where = m_tree.Resolve(r.parentRef, item.record + 1);
        for (size_t i = 0; i < rows.size(); ++i) {
            if (auto* folder = std::get_if<FolderRef>(&where)) {
                rows[i].Folder = i + 1 < rows.size() ? *folder : std::move(*folder);
                Emit(std::move(rows[i]), m_rowData[i]);
            } else {
                Hold(std::get<uint64_t>(where), std::move(rows[i]), r.parentRef, m_rowData[i]);
            }
        }
    }

    // One read per nameless file, in the order of the volume: a disk seeks
    // forward only.
    void NameNameless() {
        std::sort(m_nameless.begin(), m_nameless.end(),
                  [](const Nameless& a, const Nameless& b) { return a.position < b.position; });
        for (auto& n : m_nameless) {
            NameRows(n.rows, ReadHeadExtension(m_v, n.position, n.bytes));
            for (size_t i = 0; i < n.rows.size(); ++i) Emit(std::move(n.rows[i]), n.data[i]);
        }
        m_nameless.clear();
    }

    // Every cluster a record in use holds: the runs of all its non-resident
    // attributes (data, directory indexes, bitmaps, the MFT's own), owned by
    // its base record.
    void CollectLiveRuns(ByteSpan rec, uint64_t recordNumber, std::vector<Findings::LiveRun>& out) const {
        auto h = ParseRecordHeader(rec);
        if (!h) return;
        const uint64_t owner = h->baseRecord ? RefRecord(h->baseRecord) : recordNumber;
        AttributeIterator it(rec);
        while (auto a = it.NextNonResident()) {
            auto runs = DecodeRunList(RunListBytes(rec, *a), a->lowestVcn);
            if (!runs) continue;
            // Clusters past the volume's end hold nothing of it; a damaged
            // run of 2^60 clusters would otherwise fill the map (it stores
            // runs in pieces of at most 2^32 clusters).
            for (const ntfs::Run& r : *runs) {
                if (r.sparse || (m_clusters && r.lcn >= m_clusters)) continue;
                out.push_back({r.lcn, m_clusters ? std::min(r.length, m_clusters - r.lcn) : r.length, owner});
            }
        }
    }

    // The full path of a live record, for the owners of overwritten clusters.
    std::string LivePath(uint64_t record) {
        if (record == DirectoryTree::kRootRecord) return "/";
        std::vector<std::byte> rec(m_v.recordSize);
        if (!m_reader.ReadRecord(record, rec) || !HasFileSignature(rec)) return {};
        ApplyFixups(rec);
        std::vector<std::vector<std::byte>> extensions;
        const std::optional<FileName> name = BestName(rec, record, &m_reader, extensions);
        if (!name) return {};
        std::string folder;
        if (m_opt.resolveFolders) {
            auto where = m_tree.Resolve(name->parentRef, UINT64_MAX);
            if (auto* f = std::get_if<FolderRef>(&where)) folder = f->Text();
        }
        if (folder.empty() || folder.back() != kFolderSeparator) folder += kFolderSeparator;
        return folder + Utf16ToUtf8(name->name);
    }

    // The states of the files given out, or with `byEntry` of the entries
    // in walk order (a walk for states, which gives out no file).
    RecoverabilityReport Assess(KnownStates* byEntry = nullptr) {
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
        // Each entry's row: the entries are in walk order, the rows in the
        // order given out (held and nameless files went out later). Rows
        // without an entry get their settled state now, or the unknown one.
        const bool oneByOne = m_sink.TakesStatesOneByOne();
        if (!oneByOne && !byEntry) report.rows.resize(m_emitted.size());
        std::vector<uint32_t> rowOf;
        if (byEntry) {
            byEntry->files.resize(m_input.files.size());
            byEntry->records.resize(m_input.files.size());
            for (size_t i = 0; i < m_input.files.size(); ++i) byEntry->records[i] = m_input.files[i].record;
        } else {
            rowOf.assign(m_input.files.size(), UINT32_MAX);
        }
        for (uint64_t row = 0; row < m_emitted.size() && row < UINT32_MAX; ++row) {
            const uint32_t code = m_emitted[row];
            if (code < rowOf.size()) {
                rowOf[code] = static_cast<uint32_t>(row);
                continue;
            }
            const RowRecoverability state = IsSettled(code) ? ToRow(Settled(code)) : RowRecoverability{};
            if (oneByOne) m_sink.OnFileState(row, state);
            else report.rows[row] = state;
        }
        m_emitted = std::vector<uint32_t>();  // frees it (assigning {} would keep the room)
        std::unordered_map<uint64_t, std::string> paths;  // owners looked up once each
        report.rule = AssessFiles(m_input, [&](uint32_t i, const FileRecoverability& r) {
            const uint32_t row = byEntry ? i : rowOf[i];
            if (row == UINT32_MAX) return;
            const DeletedData& d = m_input.files[i];
            RowRecoverability out = ToRow(r);
            if (d.runCount && !d.resident) out.firstLcn = m_input.runs[d.firstRun].lcn;
            if (byEntry) byEntry->files[i] = out;
            else if (oneByOne) m_sink.OnFileState(row, out);
            else report.rows[row] = out;
            if (r.owners.empty() && r.claimant == FileRecoverability::kNoRecord && !r.maybeBytes && !r.unknownBytes)
                return;
            RecoverabilityDetail detail;
            detail.row = row;
            detail.record = d.record;
            detail.maybeBytes = r.maybeBytes;
            detail.unknownBytes = r.unknownBytes;
            detail.owners = r.owners;
            detail.claimant = r.claimant;
            for (uint64_t owner : detail.owners) {
                auto p = paths.find(owner);
                if (p == paths.end()) p = paths.emplace(owner, LivePath(owner)).first;
                detail.ownerPaths.push_back(p->second);
            }
            report.details.push_back(std::move(detail));
        });
        std::sort(report.details.begin(), report.details.end(),
                  [](const RecoverabilityDetail& x, const RecoverabilityDetail& y) { return x.row < y.row; });
        m_input = {};
        if (byEntry) {
            byEntry->details = std::move(report.details);
            byEntry->complete = true;
        }
        return report;
    }

    // `data`: the row's code (an entry in m_input.files, kNoData, or its settled state).
    void Emit(DeletedFileInfo&& f, uint32_t data) {
        if (m_known) GiveState(f, data);
        else if (m_opt.assessRecoverability) m_emitted.push_back(data);
        m_batch.push_back(std::move(f));
        if (m_batch.size() >= kBatchFiles) Flush();
    }

    // A walk given the states: the row's own, as the first walk found it.
    void GiveState(DeletedFileInfo& f, uint32_t code) {
        const uint64_t row = m_given++;
        if (code == kNoData) return;
        if (IsSettled(code)) {
            ApplyRecoverability(f, ToRow(Settled(code)));
            return;
        }
        // The volume changed between the walks: no state rather than another file's.
        if (code >= m_known->files.size() || m_known->records[code] != f.RecordNumber) return;
        ApplyRecoverability(f, m_known->files[code]);
        const auto& details = m_known->details;
        auto d = std::lower_bound(details.begin(), details.end(), code,
                                  [](const RecoverabilityDetail& x, uint64_t n) { return x.row < n; });
        if (d != details.end() && d->row == code) {
            RecoverabilityDetail given = *d;
            given.row = row;
            m_sink.OnFileDetail(std::move(given));
        }
    }
    uint64_t Entries() const { return m_known ? m_entries : m_input.files.size(); }

    // Batches are filled in room reserved once, not grown by doubling (each
    // step of which moved every file of the batch); one handed out early is
    // trimmed first, since sinks keep their batches. After the `last` no
    // room is kept.
    void Flush(bool last = false) {
        m_lastFlush = std::chrono::steady_clock::now();
        if (m_batch.empty()) return;
        if (m_batch.size() < m_batch.capacity() / 2)
            m_sink.OnFiles(std::vector<DeletedFileInfo>(std::make_move_iterator(m_batch.begin()),
                                                        std::make_move_iterator(m_batch.end())));
        else
            m_sink.OnFiles(std::move(m_batch));
        m_batch = {};
        if (!last) m_batch.reserve(kBatchFiles);
    }

    // Files whose parent chain reaches a record not walked yet wait here,
    // keyed by that record; they go out once the walk has passed it. Their
    // names get blocks of their own, so that the chunks the rows given out
    // shared can go with those rows.
    void Hold(uint64_t blocking, DeletedFileInfo&& f, uint64_t parentRef, uint32_t data) {
        OwnNames(f);
        m_held.push_back(std::move(f));
        m_heldParent.push_back(parentRef);
        m_heldData.push_back(data);
        m_waiting.push({blocking, m_held.size() - 1});
    }

    void ReleaseHeld(uint64_t walked) {
        while (!m_waiting.empty() && m_waiting.top().first < walked) {
            const size_t slot = m_waiting.top().second;
            m_waiting.pop();
            DeletedFileInfo& f = m_held[slot];
            auto where = m_tree.Resolve(m_heldParent[slot], walked);
            if (auto* folder = std::get_if<FolderRef>(&where)) {
                f.Folder = std::move(*folder);
                Emit(std::move(f), m_heldData[slot]);
            } else {
                m_waiting.push({std::get<uint64_t>(where), slot});
            }
        }
        if (m_waiting.empty()) {
            m_held.clear();
            m_heldParent.clear();
            m_heldData.clear();
        }
    }

    // What the reading threads read for every record; none of it changes
    // while they run.
    const Volume& m_v;
    ScanSink& m_sink;
    const std::atomic<bool>* m_stop;
    ScanOptions m_opt;
    const KnownStates* m_known;  // a second walk's: the first one's states
    KnownStates* m_statesOut;    // a walk for states: where they go
    bool m_collectLive = false;  // the live files' clusters, for the assessment at the end
    ExamineOptions m_examine;
    ExamineOptions m_examineEarly;  // on the reading side: attribute lists wait for the walk
    // The reading side's, without the walk's budget: the records that would
    // spend it wait for the walk (deferAttributeLists).
    const VolumeRecordReader m_prepareReader{m_v};
    const uint64_t m_clusters = m_prepareReader.VolumeClusters();  // 0: not known
    // The walk's own.
    ntfs::ExtensionBudget m_budget;
    VolumeRecordReader m_reader;
    ScanStats m_stats;
    DirectoryTree m_tree;
    std::vector<DeletedFileInfo> m_batch;
    std::chrono::steady_clock::time_point m_lastFlush = std::chrono::steady_clock::now();
    std::vector<DeletedFileInfo> m_held;
    std::vector<uint64_t> m_heldParent;   // m_held's parent directory references
    std::vector<uint32_t> m_heldData;     // m_held's codes (as in m_emitted)
    struct Nameless {
        uint64_t position;
        uint32_t bytes;
        std::vector<uint32_t> data;  // each row's code (as in m_emitted)
        std::vector<DeletedFileInfo> rows;
    };
    std::vector<Nameless> m_nameless;
    std::vector<uint32_t> m_rowData;  // TakeRows': the codes of the rows in hand
    std::vector<DeletedFileInfo> m_rows;  // of a record examined in the walk (ExamineHere)
    std::vector<RecordRuns> m_rowRuns;    // their runs
    ClusterOwnerMap m_owners;
    AssessInput m_input;              // each row's data in walk order (a record's rows together)
    std::vector<uint32_t> m_emitted;  // each row given out, in order: its code (Settle)
    uint32_t m_entries = 0;           // a second walk's: entries numbered so far
    uint64_t m_given = 0;             // a second walk's: rows given out so far
    using Waiting = std::pair<uint64_t, size_t>;
    std::priority_queue<Waiting, std::vector<Waiting>, std::greater<>> m_waiting;
};

}  // namespace

void ReserveHeapForRows(const Volume& volume) {
    constexpr uint64_t kRowBytesPerRecord = 128;
    platform::ReserveHeap(volume.mftRecordCount * kRowBytesPerRecord);
}

ScanStats ScanMFT(const Volume& volume, ScanSink& sink, const std::atomic<bool>* stop,
                  const ScanOptions& options) {
    Walker w(volume, sink, stop, options);
    return w.Run();
}

ScanStats WorkOutStates(const Volume& volume, KnownStates& out, ScanSink& progress, const std::atomic<bool>* stop,
                        const ScanOptions& options) {
    out = {};
    ScanOptions o = options;
    o.assessRecoverability = true;
    o.liveFiles = false;
    o.knownStates = nullptr;
    Walker w(volume, progress, stop, o, &out);
    return w.Run();
}

}  // namespace salvora
