// SPDX-License-Identifier: GPL-3.0-or-later
// Per-file states from hand-made bitmaps, owner maps and runs: the corner
// cases no fixture volume shows (ties in when files were freed, holes,
// runs that do not cover the data, records past what a map indexes).
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "core/recoverability/assessment.h"

namespace salvora {
namespace {

using ntfs::Run;

struct Volume64 {
    ntfs::VolumeBitmap bitmap;
    ClusterOwnerMap owners;
    AssessInput in;
    // 64 clusters of 512 bytes; clusters 0-15 allocated (live file 40 owns 8-15).
    Volume64() : bitmap(std::vector<uint8_t>{0xFF, 0xFF, 0, 0, 0, 0, 0, 0}, 64) {
        owners.Add(8, 8, 40);
        owners.Finish();
        in.bitmap = &bitmap;
        in.owners = &owners;
        in.clusterSize = 512;
    }
    void File(uint64_t record, uint64_t size, std::vector<Run> runs, uint64_t time = 0, bool complete = true) {
        DeletedData d;
        d.record = record;
        d.dataSize = size;
        d.hasData = true;
        d.mftChangeTime = time;
        d.runsComplete = complete;
        d.firstRun = static_cast<uint32_t>(in.runs.size());
        d.runCount = static_cast<uint32_t>(runs.size());
        in.runs.insert(in.runs.end(), runs.begin(), runs.end());
        in.files.push_back(d);
    }
};

TEST(Assessment, StatesAndBytes) {
    Volume64 s;
    s.File(1, 1024, {{0, 20, 2}});                 // free: intact
    s.File(2, 1000, {{0, 10, 2}});                 // allocated, owner 40: 488 + 512 bytes, one cluster partly data
    s.File(3, 2048, {{0, 14, 2}, {2, 30, 2}});     // half allocated: partly overwritten, 50%
    s.File(4, 4096, {{0, 40, 2}, {2, 0, 6, true}});  // mostly a hole: the stored part decides
    s.File(5, 2048, {{0, 50, 2}}, 0, false);       // runs short of the data: unknown
    s.File(6, 4096, {{0, 60, 8}});                 // reaches past the volume's end: unknown
    s.in.files.push_back({});                      // no data at all
    s.in.files.back().record = 7;
    const Assessment a = AssessFiles(s.in);
    EXPECT_EQ(a.files[0].state, FileState::Intact);
    EXPECT_EQ(a.files[0].intactBytes, 1024u);
    EXPECT_EQ(a.files[1].state, FileState::Overwritten);
    EXPECT_EQ(a.files[1].overwrittenBytes, 1000u);
    EXPECT_EQ(a.files[1].owners, std::vector<uint64_t>{40});
    EXPECT_EQ(a.files[2].state, FileState::PartlyOverwritten);
    EXPECT_EQ(a.files[2].IntactPercent(), 50u);
    EXPECT_EQ(StateLabel(a.files[2]), "部分覆盖 (50%)");
    EXPECT_EQ(a.files[3].state, FileState::Intact);
    EXPECT_EQ(a.files[4].state, FileState::Unknown);
    EXPECT_EQ(a.files[4].unknownBytes, 1024u);
    EXPECT_EQ(a.files[5].state, FileState::Unknown);
    EXPECT_EQ(a.files[6].state, FileState::NoData);
}

TEST(Assessment, FileFreedLaterDecidesAndTiesCountAgainstBoth) {
    Volume64 s;
    s.File(1, 1024, {{0, 20, 2}}, 100);  // freed first: its clusters 21 went to file 2
    s.File(2, 1024, {{0, 21, 2}}, 200);
    s.File(3, 512, {{0, 30, 1}}, 300);   // 3 and 4 freed at the same time: neither can be trusted
    s.File(4, 512, {{0, 30, 1}}, 300);
    const Assessment a = AssessFiles(s.in);
    EXPECT_EQ(a.rule, FreedRule::MftChangeTime);  // no log sequence numbers kept
    EXPECT_EQ(a.files[0].state, FileState::MaybeOverwritten);
    EXPECT_EQ(a.files[0].claimant, 2u);
    EXPECT_EQ(a.files[0].intactBytes, 512u);
    EXPECT_EQ(a.files[1].state, FileState::Intact);
    EXPECT_EQ(a.files[2].state, FileState::MaybeOverwritten);
    EXPECT_EQ(a.files[3].state, FileState::MaybeOverwritten);

    // With sequence numbers on every record they decide, whatever the times say.
    for (auto& f : s.in.files) f.logSequence = 1000 - f.mftChangeTime;
    const Assessment b = AssessFiles(s.in);
    EXPECT_EQ(b.rule, FreedRule::LogSequence);
    EXPECT_EQ(b.files[0].state, FileState::Intact);
    EXPECT_EQ(b.files[1].state, FileState::MaybeOverwritten);
}

// The walk leaves out of the input the files whose record alone decides
// their state (StandsAlone) and gives them RecordDecides' state. Leaving
// them out must change neither their states nor the others' nor the rule:
// here an empty non-resident $DATA without a log sequence number is what
// turns the rule to MftChangeTime, so it may not be left out.
TEST(Assessment, FilesLeftOutChangeNothing) {
    struct Case {
        const char* what;
        bool damaged, hasData, resident;
        uint64_t size;
        std::vector<ntfs::Run> runs;
        uint64_t logSequence;
        bool standsAlone;
    };
    const std::vector<Case> cases = {
        {"no $DATA", false, false, false, 0, {}, 0, true},
        {"resident", false, true, true, 40, {}, 0, true},
        {"empty resident", false, true, true, 0, {}, 0, true},
        {"damaged", true, true, false, 4096, {}, 0, true},
        {"damaged with runs", true, true, false, 1024, {{0, 40, 2}}, 9, false},
        {"empty non-resident", false, true, false, 0, {}, 0, false},
        {"claims 20-21, freed later", false, true, false, 1024, {{0, 20, 2}}, 7, false},
    };
    Volume64 all;
    all.File(1, 1024, {{0, 20, 2}}, 50);  // overlaps the last case: maybe overwritten under either rule
    all.in.files.back().logSequence = 5;
    Volume64 kept;
    kept.File(1, 1024, {{0, 20, 2}}, 50);
    kept.in.files.back().logSequence = 5;
    std::vector<int> keptIndex{0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeletedData d;
        d.record = 100 + all.in.files.size();
        d.damaged = c.damaged;
        d.hasData = c.hasData;
        d.resident = c.resident;
        d.dataSize = c.size;
        d.logSequence = c.logSequence;
        d.mftChangeTime = 60;
        d.runCount = static_cast<uint32_t>(c.runs.size());
        EXPECT_EQ(StandsAlone(d), c.standsAlone);
        auto add = [&](Volume64& v) {
            d.firstRun = static_cast<uint32_t>(v.in.runs.size());
            v.in.runs.insert(v.in.runs.end(), c.runs.begin(), c.runs.end());
            v.in.files.push_back(d);
        };
        add(all);
        if (StandsAlone(d)) {
            keptIndex.push_back(-1);
        } else {
            keptIndex.push_back(static_cast<int>(kept.in.files.size()));
            add(kept);
        }
    }
    const Assessment whole = AssessFiles(all.in);
    const Assessment part = AssessFiles(kept.in);
    EXPECT_EQ(whole.rule, FreedRule::MftChangeTime);
    EXPECT_EQ(part.rule, whole.rule);
    EXPECT_EQ(whole.files[0].state, FileState::MaybeOverwritten);
    for (size_t i = 0; i < whole.files.size(); ++i) {
        SCOPED_TRACE(i);
        FileRecoverability got;
        if (keptIndex[i] < 0) {
            ASSERT_TRUE(RecordDecides(all.in.files[i]).has_value());
            got = *RecordDecides(all.in.files[i]);
        } else {
            got = part.files[keptIndex[i]];
        }
        EXPECT_EQ(got.state, whole.files[i].state);
        EXPECT_EQ(got.intactBytes, whole.files[i].intactBytes);
        EXPECT_EQ(got.overwrittenBytes, whole.files[i].overwrittenBytes);
        EXPECT_EQ(got.maybeBytes, whole.files[i].maybeBytes);
        EXPECT_EQ(got.claimant, whole.files[i].claimant);
    }
}

TEST(ClusterOwnerMap, OverlapsTrimmedAndLongRunsSplit) {
    ClusterOwnerMap m;
    m.Add(10, 10, 1);
    m.Add(15, 10, 2);                          // overlaps: 20-24 stays 2's
    m.Add(100, uint64_t{1} << 33, 3);          // longer than an entry holds
    m.Add(0, 1, uint64_t{1} << 40);            // a record past 32 bits
    m.Finish();
    std::vector<std::tuple<uint64_t, uint64_t, uint32_t>> got;
    m.ForEachOwned(0, 30, [&](uint64_t l, uint64_t n, uint32_t r) { got.emplace_back(l, n, r); });
    EXPECT_EQ(got, (std::vector<std::tuple<uint64_t, uint64_t, uint32_t>>{
                       {0, 1, ClusterOwnerMap::kFarRecord}, {10, 10, 1}, {20, 5, 2}}));
    EXPECT_EQ(m.OwnedClusters(100, uint64_t{1} << 33), uint64_t{1} << 33);
    EXPECT_EQ(sizeof(ClusterOwnerMap::Entry), 16u);
}

}  // namespace
}  // namespace salvora
