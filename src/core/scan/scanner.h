// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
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
};

struct ScanOptions {
    // MFT bytes read per call. Small enough that a chunk is still in the
    // L2 cache when its records are examined (the read copies it in, the
    // walk reads it back); larger chunks gain no read speed.
    size_t chunkBytes = 256u << 10;
    bool resolveFolders = true;
    // Collect the clusters of live files during the walk and tell the
    // sink each file's state at the end.
    bool assessRecoverability = true;
    // Reports files in use instead of deleted ones (what a shadow copy
    // holds), those `keepLive` accepts by record number and sequence. Such
    // a walk assesses nothing: the files' data is whole where it is read.
    bool liveFiles = false;
    std::function<bool(uint64_t record, uint16_t sequence)> keepLive;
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

// Walks the whole MFT of a prepared volume and reports every deleted file.
// `stop` is polled after every record; the walk ends after the record in hand.
ScanStats ScanMFT(const Volume& volume, ScanSink& sink, const std::atomic<bool>* stop = nullptr,
                  const ScanOptions& options = {});

// Examines one MFT record (raw bytes as read; fix-ups are applied to `record`
// in place). Returns true and fills `out` when the record is a deleted file.
// Exposed for tests and the fuzzer.
// With a reader, attributes that an $ATTRIBUTE_LIST moved to extension
// records are looked at too.
// With `runs`, also gives the runs of the file's unnamed $DATA.
// `inUse` examines a file in use instead (a shadow copy's).
struct RecordRuns {
    std::vector<ntfs::Run> runs;
    bool complete = false;      // they map every cluster the data needs
    uint64_t logSequence = 0;   // record header offset 8
};
bool ExamineRecord(MutableByteSpan record, uint64_t recordNumber, DeletedFileInfo& out,
                   const ntfs::RecordReader* reader = nullptr, RecordRuns* runs = nullptr, bool inUse = false);

// Reads MFT record `record` of the volume and examines it on its own, as the
// walk would, with its position and cluster filled in. False when the
// record cannot be read or holds no deleted file. The folder stays empty:
// it takes the walk to know the directories. With a bitmap, the state is
// worked out from it alone (which files own the clusters, and which deleted
// files share them, also take the walk).
bool ExamineDeletedRecord(const Volume& volume, uint64_t record, DeletedFileInfo& out,
                          const ntfs::VolumeBitmap* bitmap = nullptr);

}  // namespace salvora
