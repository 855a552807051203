// SPDX-License-Identifier: GPL-3.0-or-later
// How much of each deleted file's data is still its own: its clusters
// against the volume's bitmap, the clusters live files own, and the other
// deleted files that were freed later and claim the same clusters.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/ntfs/run_list.h"
#include "core/ntfs/volume_bitmap.h"
#include "core/recoverability/cluster_map.h"
#include "core/recoverability/file_state.h"

namespace salvora {

// Which of two deleted files was freed later: the one whose record carries
// the higher $LogFile sequence number (record header offset 8) where every
// such record has one, else the later $STANDARD_INFORMATION MFT-change time.
enum class FreedRule : uint8_t { LogSequence, MftChangeTime };

// Owners named per file: the first few, in the file's own order.
inline constexpr size_t kMaxOwners = 4;

// One deleted file as the walk saw it.
struct DeletedData {
    uint64_t record = 0;
    uint64_t dataSize = 0;
    uint64_t logSequence = 0;    // record header offset 8
    uint64_t mftChangeTime = 0;
    bool damaged = false;        // the record failed its checks
    bool hasData = false;        // an unnamed $DATA was found
    bool resident = false;
    bool runsComplete = true;    // the runs map every cluster the data needs
    uint32_t firstRun = 0;       // its runs: runs[firstRun, firstRun + runCount)
    uint32_t runCount = 0;
};

struct FileRecoverability {
    FileState state = FileState::Unknown;
    uint64_t intactBytes = 0;       // in clusters that are free and claimed by no file freed later
    uint64_t overwrittenBytes = 0;  // in clusters allocated again
    uint64_t maybeBytes = 0;        // free, but a deleted file freed later claims them
    uint64_t unknownBytes = 0;      // where the bitmap or the runs say nothing
    std::vector<uint64_t> owners;   // live records holding its clusters now (at most kMaxOwners)
    uint64_t claimant = kNoRecord;  // a deleted file freed later that claims some of its clusters
    static constexpr uint64_t kNoRecord = UINT64_MAX;

    // Intact share of the data, 0-100, rounded down (100 only when whole).
    unsigned IntactPercent() const;
};

struct AssessInput {
    const ntfs::VolumeBitmap* bitmap = nullptr;
    const ClusterOwnerMap* owners = nullptr;  // Finish()ed
    uint32_t clusterSize = 0;
    // Grown one entry at a time through a walk of millions of records: held
    // in blocks, so that growing never copies what is there.
    std::deque<DeletedData> files;
    std::deque<ntfs::Run> runs;               // every file's runs, by DeletedData::firstRun
};

struct Assessment {
    std::vector<FileRecoverability> files;  // in the order of AssessInput::files
    FreedRule rule = FreedRule::MftChangeTime;
};

// Work spent comparing deleted files' clusters with one another: enough
// for every real volume (each cluster is claimed by few files), a bound for
// one made to claim the same clusters from thousands of records. Past it,
// a file's free clusters that others also claim count as "maybe".
inline constexpr uint64_t kMaxClaimVisits = uint64_t{1} << 26;

// Bitmap counts and owned pieces looked at for all files together. A real
// volume needs a few per run; one whose deleted files each map the whole
// volume over a bitmap that alternates would need billions. Past it, the
// rest of each file counts as unknown, never as intact.
inline constexpr uint64_t kMaxClassifyWork = uint64_t{1} << 26;

// A file's state when its record alone decides it, whatever its clusters
// hold: a damaged record, no data, data inside the record. nullopt: the
// clusters decide.
std::optional<FileRecoverability> RecordDecides(const DeletedData& d);
// Whether the file has a say in which FreedRule the assessment uses.
bool WeighsOnRule(const DeletedData& d);
// A file the assessment's input can do without: its record decides its
// state, it names no clusters another file's could be compared with, and
// it has no say in the rule. Most files of a volume of small files are such.
bool StandsAlone(const DeletedData& d);

Assessment AssessFiles(const AssessInput& in);
// The same, each file handed to `out` (its index in `in.files`, its
// result) in order as soon as it is decided, without a table of results;
// `out`'s reference is good only during the call. Returns the rule used.
FreedRule AssessFiles(const AssessInput& in, const std::function<void(uint32_t, const FileRecoverability&)>& out);

// The state and the window's text: "部分覆盖 (62%)" for a partly overwritten file.
std::string StateLabel(const FileRecoverability& r);
std::string StateLabel(FileState state, unsigned intactPercent);

}  // namespace salvora
