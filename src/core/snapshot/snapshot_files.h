// SPDX-License-Identifier: GPL-3.0-or-later
// The files a shadow copy still holds that the volume no longer has: in use
// in the snapshot, and on the volume now deleted, their record reused, or
// gone. Their rows carry the snapshot's number; recovery reads them from
// the snapshot, so clusters the volume has overwritten since come back.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "core/scan/scanner.h"
#include "core/snapshot/shadow_copy.h"

namespace salvora {

struct SnapshotScanStats {
    uint64_t Files = 0;      // rows reported
    uint64_t Snapshots = 0;  // snapshots walked
    bool Stopped = false;
    // "卷影副本 N: why" for each snapshot that could not be walked.
    std::vector<std::string> Failures;
};

// Walks `snapshots` of `live` (newest first; a version of a file held by
// several is reported once, from the newest) and reports each file in use there that
// `live` does not hold in use under the same record and sequence number.
// `stop` is polled after every record.
SnapshotScanStats ScanSnapshotFiles(const Volume& live, const std::vector<SnapshotInfo>& snapshots, ScanSink& sink,
                                    const std::atomic<bool>* stop = nullptr);

}  // namespace salvora
