// SPDX-License-Identifier: GPL-3.0-or-later
// Shadow copies of a Windows-made volume (two snapshots), checked against
// what vshadowinfo and The Sleuth Kit over vshadowmount say of them
// (tests/data/vss, made by make_vss_oracle.sh): the list of snapshots, each
// snapshot's deleted files, the files a snapshot holds that the volume no
// longer has, and their recovered bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "core/platform/open_source.h"
#include "core/recovery/recover.h"
#include "core/snapshot/shadow_copy.h"
#include "core/snapshot/snapshot_files.h"
#include "fixtures.h"
#include "recovery_test_util.h"

namespace salvora {
namespace {

using namespace test;

const std::string kOracle = std::string(SALVORA_TEST_DATA_DIR) + "/vss/ntfs-samples_ntfs.";

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// record<TAB>path lines as (record, "/path").
using Listing = std::set<std::pair<uint64_t, std::string>>;
Listing ReadListing(const std::string& path) {
    Listing out;
    for (const auto& l : Lines(ReadText(path))) {
        const auto tab = l.find('\t');
        out.insert({std::stoull(l.substr(0, tab)), "/" + l.substr(tab + 1)});
    }
    return out;
}

std::string PathOf(const DeletedFileInfo& f) {
    const std::string folder = f.Folder.Text();
    return (folder == "/" ? "" : folder) + "/" + f.FileName;
}

class ShadowCopies : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ShadowCopiesAvailable()) GTEST_SKIP() << "shadow copies are not in this build";
        image = UnpackedImage("shared:ntfs-samples_ntfs.tgz", "ntfs.raw");
        if (image.empty()) SALVORA_NEEDS("shared:ntfs-samples_ntfs.tgz");
    }
    std::string image;
};

TEST_F(ShadowCopies, ListMatchesVshadowinfo) {
    int status = -1;
    const std::string out = RunCommand(std::string(SALVORA_CLI_PATH) + " snapshots --json " + ShellQuote(image), &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, ReadText(kOracle + "snapshots.jsonl"));
}

TEST_F(ShadowCopies, EachSnapshotsDeletedFilesMatchTsk) {
    for (int n : {1, 2}) {
        SCOPED_TRACE(n);
        auto prepared = PrepareVolume(SnapshotSourceName(image, n));
        ASSERT_TRUE(prepared.ok()) << prepared.failure.reason;
        Listing got;
        for (const auto& f : ScanAll(*prepared.volume)) got.insert({f.RecordNumber, PathOf(f)});
        EXPECT_EQ(got, ReadListing(kOracle + "vss" + std::to_string(n) + ".deleted.tsv"));
    }
}

// Held by a snapshot, gone now: in use in snapshot N's listing, not in the
// volume's under the same record and path. Each recovered file's bytes are
// icat's over the mounted snapshot.
TEST_F(ShadowCopies, FilesOnlyASnapshotHoldsMatchTheListingsAndComeBackWhole) {
    auto prepared = PrepareVolume(image);
    ASSERT_TRUE(prepared.ok()) << prepared.failure.reason;
    const Volume& live = *prepared.volume;
    auto list = ListSnapshots(live.source);
    ASSERT_TRUE(list.ok()) << list.error().message;
    ASSERT_EQ(list->size(), 2u);

    CollectSink sink;
    const SnapshotScanStats stats = ScanSnapshotFiles(live, *list, sink);
    EXPECT_TRUE(stats.Failures.empty());
    EXPECT_EQ(stats.Snapshots, 2u);
    EXPECT_EQ(stats.Files, sink.files.size());

    const Listing liveFiles = ReadListing(kOracle + "live.files.tsv");
    TempDir out;
    for (int n : {1, 2}) {
        SCOPED_TRACE(n);
        const std::string vss = kOracle + "vss" + std::to_string(n);
        Listing want;
        for (const auto& f : ReadListing(vss + ".files.tsv"))
            if (!liveFiles.count(f)) want.insert(f);
        std::map<uint64_t, std::string> hashes;
        for (const auto& l : Lines(ReadText(vss + ".sha256.tsv")))
            hashes[std::stoull(l.substr(0, l.find('\t')))] = l.substr(l.find('\t') + 1);

        Listing got;
        for (const auto& f : sink.files) {
            if (f.Snapshot != n) continue;
            EXPECT_EQ(f.State, FileState::InSnapshot);
            got.insert({f.RecordNumber, PathOf(f)});
            SCOPED_TRACE(PathOf(f));
            const RecoverOutcome r = RecoverToFolder(live, f, out.path().string());
            ASSERT_TRUE(r.ok) << r.error.message;
            EXPECT_EQ(Sha256OfFile(r.path), hashes[f.RecordNumber]);
        }
        EXPECT_EQ(got, want);
    }
}

// The command-line tool: rows of files only a snapshot holds carry the state
// in_snapshot and the snapshot's number last; the filters take them like
// any row, and recovery reads them from their snapshot.
TEST_F(ShadowCopies, CliListsFiltersAndRecoversFilesOnlyASnapshotHolds) {
    const CliRun scan = RunCli("scan --csv --quiet --snapshots " + ShellQuote(image));
    ASSERT_EQ(scan.status, 0) << scan.err;
    ASSERT_FALSE(scan.lines.empty());
    const std::string tail = ",state,intact_bytes,overwritten_bytes,overwritten_by,name_source,stream,snapshot";
    EXPECT_EQ(scan.lines[0].substr(scan.lines[0].size() - std::min(scan.lines[0].size(), tail.size())), tail);
    std::set<std::pair<std::string, std::string>> held;  // (snapshot, record)
    for (size_t i = 1; i < scan.lines.size(); ++i) {
        const std::string& l = scan.lines[i];
        const std::string snapshot = l.substr(l.rfind(',') + 1);
        const bool inSnapshot = l.find(",in_snapshot,") != std::string::npos;
        EXPECT_EQ(inSnapshot, !snapshot.empty()) << l;
        if (inSnapshot) held.insert({snapshot, l.substr(0, l.find(','))});
    }
    EXPECT_EQ(held.size(), 6u);

    const CliRun filtered = RunCli("scan --csv --quiet --snapshots --state in_snapshot " + ShellQuote(image));
    ASSERT_EQ(filtered.status, 0) << filtered.err;
    EXPECT_EQ(filtered.lines.size(), 1 + held.size());

    // Record 47 only snapshot 1 holds, 50 only snapshot 2.
    TempDir out;
    const CliRun rec = RunCli("recover " + ShellQuote(image) + " --snapshots --state in_snapshot --record 47,50 --json --quiet --to " +
                              ShellQuote(out.path().string()));
    ASSERT_EQ(rec.status, 0) << rec.err;
    ASSERT_EQ(rec.lines.size(), 2u) << rec.out;
    for (const auto& [record, snapshot] : {std::pair{47, 1}, std::pair{50, 2}}) {
        SCOPED_TRACE(record);
        std::string want;
        for (const auto& l : Lines(ReadText(kOracle + "vss" + std::to_string(snapshot) + ".sha256.tsv")))
            if (l.substr(0, l.find('\t')) == std::to_string(record)) want = l.substr(l.find('\t') + 1);
        const auto line = std::find_if(rec.lines.begin(), rec.lines.end(), [&](const std::string& l) {
            return l.rfind("{\"record\":" + std::to_string(record) + ",", 0) == 0;
        });
        ASSERT_NE(line, rec.lines.end());
        EXPECT_NE(line->find("\"state\":\"in_snapshot\""), std::string::npos) << *line;
        const auto at = line->find("\"path\":\"") + 8;
        EXPECT_EQ(Sha256OfFile(line->substr(at, line->find('"', at) - at)), want);
    }
}

// A volume whose stores keep their data on another volume lists them, says
// so, and does not let them be scanned.
TEST(ShadowCopiesElsewhere, AreListedButNotRead) {
    if (!ShadowCopiesAvailable()) GTEST_SKIP();
    const std::string disk = UnpackedImage("shared:dfir_ntfs_vss_1_vol.tar.gz", "vss_1_vol.raw");
    if (disk.empty()) SALVORA_NEEDS("shared:dfir_ntfs_vss_1_vol.tar.gz");
    auto opened = OpenSource(disk);
    ASSERT_TRUE(opened.ok());
    auto list = ListSnapshots(opened->source);
    ASSERT_TRUE(list.ok());
    ASSERT_EQ(list->size(), 2u);
    for (const auto& s : *list) EXPECT_FALSE(s.readable);
    auto snap = OpenSource(SnapshotSourceName(disk, 1));
    ASSERT_FALSE(snap.ok());
    EXPECT_EQ(snap.error().message, msg::kSnapshotElsewhere);
    auto none = OpenSource(SnapshotSourceName(disk, 3));
    ASSERT_FALSE(none.ok());
}

// Without any store: no snapshots, no extra rows, and "@vss1" names no
// snapshot.
TEST(ShadowCopiesNone, AVolumeWithoutStores) {
    const std::string image = UnpackedImage("c4096.img.gz");
    if (image.empty()) SALVORA_NEEDS("c4096.img.gz");
    auto opened = OpenSource(image);
    ASSERT_TRUE(opened.ok());
    auto list = ListSnapshots(opened->source);
    ASSERT_TRUE(list.ok());
    EXPECT_TRUE(list->empty());
    auto snap = OpenSource(SnapshotSourceName(image, 1));
    EXPECT_FALSE(snap.ok());
    // Asked for a snapshot it does not have, recovery writes nothing rather
    // than the volume's own deleted files.
    TempDir out;
    const CliRun rec = RunCli("recover " + ShellQuote(image) + " --snapshot 1 --all --quiet --to " + ShellQuote(out.path().string()));
    EXPECT_EQ(rec.status, 1) << rec.out;
    EXPECT_TRUE(std::filesystem::is_empty(out.path()));
}

}  // namespace
}  // namespace salvora
