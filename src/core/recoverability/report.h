// SPDX-License-Identifier: GPL-3.0-or-later
// What a finished walk tells its sink about recoverability: one compact
// entry per file it gave out, and the rarer details (owners, the file freed
// later, unknown parts) in a side table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/recoverability/assessment.h"
#include "core/scan/deleted_file.h"

namespace salvora {

struct RowRecoverability {
    FileState state = FileState::Unknown;
    uint8_t intactPercent = 0;
    uint64_t intactBytes = 0;
    uint64_t overwrittenBytes = 0;
    uint64_t firstLcn = UINT64_MAX;  // where its data starts on the volume; UINT64_MAX: none
};

struct RecoverabilityDetail {
    uint64_t row = 0;                    // index among the files the walk gave out, in order
    uint64_t record = 0;
    uint64_t maybeBytes = 0;
    uint64_t unknownBytes = 0;
    std::vector<uint64_t> owners;        // live records holding its clusters now (first few)
    std::vector<std::string> ownerPaths; // "/folder/name" of each, "" when it could not be read
    uint64_t claimant = FileRecoverability::kNoRecord;  // deleted file freed later sharing clusters
};

struct RecoverabilityReport {
    std::vector<RowRecoverability> rows;        // one per file given out, in the order given
    std::vector<RecoverabilityDetail> details;  // sorted by row; only rows that have any
    FreedRule rule = FreedRule::MftChangeTime;
    bool bitmapUsable = false;    // record 6 could be read
    bool bitmapComplete = false;  // it covers every cluster of the volume
    uint64_t mapIntervals = 0;    // runs of live files collected
    uint64_t mapBytes = 0;        // memory they took

    // The details of `row`, or null.
    const RecoverabilityDetail* Detail(uint64_t row) const;
};

inline void ApplyRecoverability(DeletedFileInfo& f, const RowRecoverability& r) {
    f.State = r.state;
    f.IntactPercent = r.intactPercent;
    f.IntactBytes = r.intactBytes;
    f.OverwrittenBytes = r.overwrittenBytes;
}

// Applies the report to rows kept in the order the walk gave them out.
void ApplyRecoverability(std::vector<DeletedFileInfo>& rows, const RecoverabilityReport& report);

}  // namespace salvora
