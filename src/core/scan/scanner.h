// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/common/bytes.h"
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
};

struct ScanOptions {
    // MFT bytes read per call. Small enough that a chunk is still in the
    // L2 cache when its records are examined (the read copies it in, the
    // walk reads it back); larger chunks gain no read speed.
    size_t chunkBytes = 256u << 10;
    bool resolveFolders = true;
    // Reports files in use instead of deleted ones (what a shadow copy
    // holds), those `keepLive` accepts by record number and sequence.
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
// `inUse` examines a file in use instead (a shadow copy's).
bool ExamineRecord(MutableByteSpan record, uint64_t recordNumber, DeletedFileInfo& out,
                   const ntfs::RecordReader* reader = nullptr, bool inUse = false);

// Reads MFT record `record` of the volume and examines it on its own, as the
// walk would, with its position and cluster filled in. False when the
// record cannot be read or holds no deleted file. The folder stays empty:
// it takes the walk to know the directories.
bool ExamineDeletedRecord(const Volume& volume, uint64_t record, DeletedFileInfo& out);

}  // namespace salvora
