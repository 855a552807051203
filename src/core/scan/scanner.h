// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/common/bytes.h"
#include "core/ntfs/volume_bitmap.h"
#include "core/recoverability/report.h"
#include "core/scan/deleted_file.h"
#include "core/scan/volume.h"

namespace salvora {

// Receives the scan's results on the scanning thread.
class ScanSink {
public:
    virtual ~ScanSink() = default;
    // Deleted files in the order they become complete (folder known).
    virtual void OnFiles(std::vector<DeletedFileInfo>&& batch) = 0;
    // Records walked of the records in the MFT, and of those the records with
    // the FILE signature examined so far.
    virtual void OnProgress(uint64_t /*walked*/, uint64_t /*total*/, uint64_t /*scanned*/) {}
    // Once a walk has been through the whole MFT (not after a stop): how
    // much of each file given out is still its own, in the order given.
    virtual void OnRecoverability(RecoverabilityReport&& /*report*/) {}
    // A sink that keeps every file it was given may take each file's state
    // on its own instead, as the assessment reaches it (`row`: the file's
    // place in the order given; each row once, in no set order), before
    // OnRecoverability, whose report then has no rows: no table of states is
    // made beside the files (32 bytes a file).
    virtual bool TakesStatesOneByOne() const { return false; }
    virtual void OnFileState(uint64_t /*row*/, const RowRecoverability& /*state*/) {}
    // A walk given the states (ScanOptions::knownStates): a file's details
    // (`row`: its place in the order given), before the batch that holds it.
    virtual void OnFileDetail(RecoverabilityDetail&& /*detail*/) {}
};

// What a walk for states (WorkOutStates) found: the state of each file whose
// clusters decide it, numbered in the order of the walk, for a second walk
// of the same volume with the same options that gives every file out with
// its state as it goes (ScanOptions::knownStates). Files whose record alone
// decides their state take no room here; neither do names or folders.
struct KnownStates {
    std::vector<RowRecoverability> files;       // by number
    std::vector<uint64_t> records;              // each one's MFT record: the second walk checks it
    std::vector<RecoverabilityDetail> details;  // `row` is the number; sorted by it
    bool complete = false;                      // the walk went through the whole MFT
};

struct ScanOptions {
    // MFT bytes read per call, and the reading threads' piece of work.
    // Since the walk's thread reads too, chunks seldom wait on a wake-up:
    // from 128 KiB to 2 MiB the scan takes the same time. Much larger
    // chunks no longer stay in the caches while their records are examined.
    size_t chunkBytes = 1u << 20;
    // Threads that read and examine chunks, the walk's own included: 0 for
    // one per core (at most 4), 1 for the walk's alone. The results are the
    // same either way.
    unsigned readThreads = 0;
    bool resolveFolders = true;
    // A row of its own for every named data stream ("name:stream").
    bool streams = false;
    // Collect the clusters of live files during the walk and tell the
    // sink each file's state at the end.
    bool assessRecoverability = true;
    // Reports files in use instead of deleted ones (what a shadow copy
    // holds), those `keepLive` accepts by record number and sequence. Such
    // a walk assesses nothing: the files' data is whole where it is read.
    // `keepLive` may be called on several threads at once.
    bool liveFiles = false;
    std::function<bool(uint64_t record, uint16_t sequence)> keepLive;
    // The second of two walks (see KnownStates): every file is given out
    // with its state, and its details go to OnFileDetail; nothing is kept
    // for an assessment at the end, and OnRecoverability is not called. A
    // file whose record differs from the first walk's is left Unknown.
    const KnownStates* knownStates = nullptr;
};

struct ScanStats {
    uint64_t ScannedRecords = 0;  // records with the FILE signature examined
    uint64_t RecordsWalked = 0;   // records walked (all of the MFT unless stopped)
    uint64_t TotalRecords = 0;
    uint64_t DeletedFiles = 0;
    uint64_t DamagedRecords = 0;  // deleted-file records with a bad fix-up or chain
    uint64_t UnreadableRecords = 0;  // records lost to read errors
    bool Stopped = false;
    // Reads failed and not one record was there to examine, not even $MFT's
    // own: the MFT could not be read at all.
    bool MftUnreadable() const { return UnreadableRecords > 0 && ScannedRecords == 0; }
};

// Before a walk that keeps every deleted file it finds: room on the heap for
// their rows, set aside at once (platform::ReserveHeap), at about what they
// take per MFT record at most on a usual volume (128 bytes; 75 on the
// million-record benchmark volume, 40 % of whose records are deleted files).
void ReserveHeapForRows(const Volume& volume);

// Walks the whole MFT of a prepared volume and reports every deleted file.
// `stop` is polled before each chunk of records read and after each record
// the walk takes up (a file, a folder); the walk ends after the record in hand.
ScanStats ScanMFT(const Volume& volume, ScanSink& sink, const std::atomic<bool>* stop = nullptr,
                  const ScanOptions& options = {});

// The first of two walks: works out the states into `out` and gives out no
// file (`progress` hears OnProgress alone). Its memory grows with the files
// whose clusters decide their state, not with the others. Folders are not
// resolved unless `options` asks (the details' owner paths want them).
ScanStats WorkOutStates(const Volume& volume, KnownStates& out, ScanSink& progress,
                        const std::atomic<bool>* stop = nullptr, const ScanOptions& options = {});

struct ExamineOptions {
    bool streams = false;     // rows for named data streams
    uint64_t mftRecords = 0;  // records of the MFT, for names left in slack (0: unknown)
    bool inUse = false;       // a file in use instead (a shadow copy's)
    // A record whose attributes continue in extension records is left for
    // later (RecordRows::deferred): reading those spends a budget shared by
    // the whole walk, which must be spent in the order of the records.
    bool deferAttributeLists = false;
};

// What ExamineRecordRows found in one record.
struct RecordRows {
    size_t rows = 0;          // rows appended
    bool mainListed = false;  // the first of them is the file's main data
    // Parent directory reference from the listed name's $FILE_NAME (0 for a
    // record without names); all its rows share the folder.
    uint64_t parentRef = 0;
    // The record has no name and its data lies in clusters: its rows wait
    // for the extension its first bytes (`headBytes` at `headPosition` on
    // the volume) suggest; their names are "" or ":stream" until then.
    bool headPending = false;
    uint64_t headPosition = 0;
    uint32_t headBytes = 0;
    // Left for later (ExamineOptions::deferAttributeLists): nothing was
    // appended, and the record's fix-ups are applied.
    bool deferred = false;
};

// The clusters of one row's data (the unnamed $DATA, or a named stream),
// for working out its state.
struct RecordRuns {
    std::vector<ntfs::Run> runs;
    bool complete = false;      // they map every cluster the data needs
    uint64_t logSequence = 0;   // record header offset 8
};

// Examines one MFT record (raw bytes as read; fix-ups are applied to
// `record` in place) and appends its rows when it is a deleted file: the
// file's main data first, then, with `options.streams`, one row per named
// data stream. A record that lost its names gets a name from the $FILE_NAME
// left in its slack, or else "文件" + record number + extension, and is listed
// only for the data it holds. With a reader, attributes that an
// $ATTRIBUTE_LIST moved to extension records are looked at too. With
// `runs`, appends one entry per row appended: that row's own runs.
RecordRows ExamineRecordRows(MutableByteSpan record, uint64_t recordNumber, std::vector<DeletedFileInfo>& out,
                             const ntfs::RecordReader* reader, const ExamineOptions& options,
                             std::vector<RecordRuns>* runs = nullptr);

// The main row alone (a nameless file waiting for its extension is called
// "文件N.dat"), and with `runs` the runs of its unnamed $DATA. Exposed for
// tests and the fuzzer. `inUse` examines a file in use instead.
bool ExamineRecord(MutableByteSpan record, uint64_t recordNumber, DeletedFileInfo& out,
                   const ntfs::RecordReader* reader = nullptr, RecordRuns* runs = nullptr, bool inUse = false);

// Reads MFT record `record` of the volume and examines it on its own, as the
// walk would, with its position and cluster filled in. False when the
// record cannot be read or holds no deleted file. The folder stays empty
// (FolderRef::Unknown() for a nameless record): it takes the walk to know
// the directories.
// With a bitmap, each row's state is worked out from it alone (which files
// own the clusters, and which deleted files share them, also take the walk).
bool ExamineDeletedRecordRows(const Volume& volume, uint64_t record, std::vector<DeletedFileInfo>& out,
                              const ExamineOptions& options, const ntfs::VolumeBitmap* bitmap = nullptr);
bool ExamineDeletedRecord(const Volume& volume, uint64_t record, DeletedFileInfo& out,
                          const ntfs::VolumeBitmap* bitmap = nullptr);

// The extension for a nameless file whose first `bytes` bytes lie at
// `position` on the volume ("dat" when they cannot be read).
std::string ReadHeadExtension(const Volume& volume, uint64_t position, uint32_t bytes);

}  // namespace salvora
