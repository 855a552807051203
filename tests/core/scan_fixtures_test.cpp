// SPDX-License-Identifier: GPL-3.0-or-later
// The scan on real volumes: ntfs-3g-made fixtures with the manifest of what
// was deleted, Windows-made images, and The Sleuth Kit as an independent
// oracle for record numbers, names, folders and sizes.
#include <array>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "core/ntfs/fixup.h"
#include "core/ntfs/mft_record.h"
#include "core/platform/open_source.h"
#include "core/scan/record_names.h"
#include "core/scan/scanner.h"
#include "fixtures.h"
#include "manifest.h"
#include "recovery_test_util.h"

namespace salvora {
namespace {

struct ImageCase {
    const char* name;
    const char* archive;   // tests/data or "shared:" path
    const char* member;    // inside a tar archive, else ""
    const char* manifest;  // tests/data/NAME.manifest.tsv, or ""
    size_t minDeleted;
};

const ImageCase kImages[] = {
    {"c512", "c512.img.gz", "", "c512", 13},
    {"c4096", "c4096.img.gz", "", "c4096", 15},
    {"c65536", "c65536.img.gz", "", "c65536", 6},
    {"fragmented_mft", "fragmented_mft.img.gz", "", "fragmented_mft", 15},
    {"mbr_disk", "mbr_disk.img.gz", "", "mbr_disk", 4},
    {"gpt_disk", "gpt_disk.img.gz", "", "gpt_disk", 4},
    {"big_sparse", "big_sparse.img.gz", "", "big_sparse", 2},
    {"mft_list", "mft_list.img.gz", "", "mft_list", 826},
    {"mft_split", "mft_split.img.gz", "", "mft_split", 645},
    {"win_go_ntfs", "shared:go-ntfs_test.ntfs.dd.gz", "", "", 1},
    {"win_vss", "shared:dfir_ntfs_vss_1_vol.tar.gz", "vss_1_vol.raw", "", 1},
    {"win_index", "shared:dfir_ntfs_ntfs_index.raw.gz", "", "", 0},
    {"win_2m_clusters", "shared:ntfs-samples_ntfs-2m.raw.gz", "", "", 0},
    {"win_lastaccess", "shared:ntfs-samples_ntfs-lastaccess.raw.gz", "", "", 0},
};

// Collects the files and checks that progress only moves forward.
class CollectSink final : public test::CollectSink {
public:
    void OnProgress(uint64_t walked, uint64_t total, uint64_t scanned) override {
        EXPECT_LE(walked, total);
        EXPECT_GE(walked, lastWalked);
        EXPECT_LE(scanned, walked);
        EXPECT_GE(scanned, lastScanned);
        lastWalked = walked;
        lastScanned = scanned;
    }
    uint64_t lastWalked = 0;
    uint64_t lastScanned = 0;
};

// (record, /folder/name, size) of a deleted file.
using Listed = std::tuple<uint64_t, std::string, uint64_t>;

// The deleted regular files The Sleuth Kit lists, with the size `fls -l`
// gives (the 5th field after the name). Entries that point at reused records
// ("r/-", record 0, "(realloc)") and the nameless "$OrphanFiles/OrphanFile-N"
// records have no counterpart in a scan of free MFT records.
std::set<Listed> TskDeletedFiles(const std::string& image, uint64_t offset) {
    std::set<Listed> out;
    const std::string cmd = "fls -rdpl -o " + std::to_string(offset / 512) + " " + test::ShellQuote(image);
    std::istringstream in(test::RunCommand(cmd + " 2>/dev/null"));
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("-/r", 0) != 0 && line.rfind("r/r", 0) != 0) continue;
        if (line.find("(realloc)") != std::string::npos) continue;
        const auto colon = line.find(":\t");
        if (colon == std::string::npos) continue;
        std::string meta = line.substr(line.find('*') + 2, colon - line.find('*') - 2);
        const uint64_t rec = std::stoull(meta.substr(0, meta.find('-')));
        // name, modified, accessed, changed, created, size, uid, gid
        std::vector<std::string> fields;
        std::istringstream rest(line.substr(colon + 2));
        for (std::string f; std::getline(rest, f, '\t');) fields.push_back(f);
        if (fields.size() < 6) continue;
        const std::string& path = fields[0];
        if (rec == 0 || path.rfind("$OrphanFiles/OrphanFile-", 0) == 0) continue;
        out.insert({rec, "/" + path, std::stoull(fields[5])});
    }
    return out;
}

class ScanFixtures : public ::testing::TestWithParam<ImageCase> {};

TEST_P(ScanFixtures, FindsEveryDeletedFileAndAgreesWithTheSleuthKit) {
    const ImageCase& c = GetParam();
    const std::string image = test::UnpackedImage(c.archive, c.member);
    if (image.empty()) SALVORA_NEEDS(c.archive);

    auto opened = OpenSource(image);
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    auto prepared = PrepareVolume(opened->source, image);
    ASSERT_TRUE(prepared.ok()) << prepared.failure.reason;
    CollectSink sink;
    const ScanStats stats = ScanMFT(*prepared.volume, sink);
    EXPECT_FALSE(stats.Stopped);
    EXPECT_EQ(stats.RecordsWalked, prepared.volume->mftRecordCount);
    EXPECT_EQ(sink.lastWalked, stats.RecordsWalked);
    EXPECT_EQ(sink.lastScanned, stats.ScannedRecords);
    EXPECT_EQ(stats.DeletedFiles, sink.files.size());
    EXPECT_GE(sink.files.size(), c.minDeleted);

    std::map<uint64_t, const DeletedFileInfo*> byRecord;
    for (const auto& f : sink.files) {
        EXPECT_TRUE(byRecord.emplace(f.RecordNumber, &f).second) << "listed twice: " << f.RecordNumber;
        EXPECT_FALSE(f.Damaged) << f.FileName;
        // The record really lies where the scan says, in the cluster it names.
        EXPECT_EQ(f.RecordOffset / prepared.volume->boot.bytesPerCluster, f.MftCluster) << f.FileName;
        std::vector<std::byte> rec(prepared.volume->recordSize);
        ASSERT_TRUE(prepared.volume->source->ReadExact(f.RecordOffset, rec).ok());
        DeletedFileInfo again;
        ASSERT_TRUE(ExamineRecord(rec, f.RecordNumber, again)) << f.FileName;
        EXPECT_EQ(again.FileName, f.FileName);
    }

    std::set<uint64_t> tskBlind;
    if (*c.manifest) {
        for (const test::ManifestRow& want : test::ReadManifest(c.manifest)) {
            auto it = byRecord.find(want.record);
            ASSERT_NE(it, byRecord.end()) << "record " << want.record << " (" << want.name << ") not found";
            EXPECT_EQ(it->second->FileName, want.name);
            EXPECT_EQ(it->second->Folder.Text(), want.folder) << want.name;
            EXPECT_EQ(it->second->Size, want.size) << want.name;
            // The Sleuth Kit cannot list it (noted by the fixture script).
            if (want.Has("tsk_limit")) tskBlind.insert(want.record);
        }
    }

#ifdef _WIN32
    return;  // The Sleuth Kit runs on Linux only; the Linux run of this test compares.
#endif
    if (!test::HaveTool("fls")) SALVORA_NEEDS("fls (The Sleuth Kit)");
    std::set<Listed> ours;
    for (const auto& f : sink.files)
        if (!tskBlind.count(f.RecordNumber))
            ours.insert({f.RecordNumber, (f.Folder.Text() == "/" ? "" : f.Folder.Text()) + "/" + f.FileName, f.Size});
    const auto tsk = TskDeletedFiles(image, opened->offset);
    EXPECT_EQ(ours, tsk);
}

INSTANTIATE_TEST_SUITE_P(Images, ScanFixtures, ::testing::ValuesIn(kImages),
                         [](const auto& info) { return info.param.name; });

// Folders so large that an attribute list moved their name to an extension
// record: the properties window's paths (other names, owners) find it there
// too, as the scan's folders do.
TEST(ScanFixtures, FolderNamesInExtensionRecords) {
    const std::string image = test::UnpackedImage("mft_list.img.gz");
    if (image.empty()) SALVORA_NEEDS("mft_list.img.gz");
    auto prepared = PrepareVolume(image);
    ASSERT_TRUE(prepared.ok());
    const Volume& v = *prepared.volume;
    std::set<std::string> folders;
    for (const test::ManifestRow& row : test::ReadManifest("mft_list")) {
        if (!folders.insert(row.folder).second) continue;
        std::vector<std::byte> rec(v.recordSize);
        ASSERT_TRUE(v.ReadMftBytes(*RecordToByte(row.record, v.recordSize), rec));
        ntfs::ApplyFixups(rec);
        std::vector<std::vector<std::byte>> extensions;
        const auto name = BestName(rec, row.record, nullptr, extensions);
        ASSERT_TRUE(name) << row.name;
        EXPECT_EQ(FolderPath(v, name->parentRef), row.folder) << row.name;
    }
    EXPECT_EQ(folders, (std::set<std::string>{"/fill", "/small"}));
}

TEST(ScanFixtures, StopEndsTheWalkAfterTheRecordInHand) {
    const std::string image = test::UnpackedImage("fragmented_mft.img.gz");
    if (image.empty()) SALVORA_NEEDS("fragmented_mft.img.gz");
    auto prepared = PrepareVolume(image);
    ASSERT_TRUE(prepared.ok());
    struct StopSink final : ScanSink {
        std::atomic<bool>* stop;
        size_t seen = 0;
        void OnFiles(std::vector<DeletedFileInfo>&& b) override { seen += b.size(); }
        void OnProgress(uint64_t, uint64_t, uint64_t) override { stop->store(true); }
    } sink;
    std::atomic<bool> stop{false};
    sink.stop = &stop;
    ScanOptions opt;
    opt.chunkBytes = 64 * 1024;  // 64 records: progress comes after the first chunk
    const ScanStats s = ScanMFT(*prepared.volume, sink, &stop, opt);
    EXPECT_TRUE(s.Stopped);
    // Stop was set after the first chunk: the walk ends before the next one.
    EXPECT_EQ(s.RecordsWalked, 64u);
    EXPECT_EQ(sink.seen, s.DeletedFiles);
}

// Reading and examining chunks on threads beside the walk changes nothing:
// the same rows in the same order, the same folders, states and counts, as
// when the walk reads every chunk itself. Small chunks make many of them; the
// attribute-list images send records back to the walk (their extension
// records are read in the walk's order, under one budget for the walk).
TEST(ScanFixtures, ThreadsBesideTheWalkChangeNothing) {
    struct Walk final : ScanSink {
        std::vector<std::string> rows;
        // Each folder's text once, numbered as first met (the fanout image's
        // folder text is 96 KiB: a copy in every row would be a gigabyte).
        std::vector<std::string> folders;
        std::unordered_map<const void*, size_t> folderNumbers;
        RecoverabilityReport report;
        std::vector<std::array<uint64_t, 3>> places;  // record, RecordOffset, MftCluster
        void OnFiles(std::vector<DeletedFileInfo>&& batch) override {
            for (const auto& f : batch) {
                places.push_back({f.RecordNumber, f.RecordOffset, f.MftCluster});
                const auto [at, added] = folderNumbers.try_emplace(f.Folder.Id(), folders.size());
                if (added) folders.push_back(f.Folder.Text());
                rows.push_back(std::to_string(f.RecordNumber) + " " + std::to_string(at->second) + "/" +
                               std::string(f.FileName) + " " + std::string(f.ShortName) + " " + std::to_string(f.Size) + " " +
                               std::to_string(f.Damaged));
            }
        }
        void OnRecoverability(RecoverabilityReport&& r) override { report = std::move(r); }
    };
    for (const char* archive :
         {"fragmented_mft.img.gz", "attrlist.img.gz", "attrlist_amp.img.gz", "fanout.img.gz", "streams.img.gz"}) {
        SCOPED_TRACE(archive);
        const std::string image = test::UnpackedImage(archive);
        if (image.empty()) SALVORA_NEEDS(archive);
        auto prepared = PrepareVolume(image);
        ASSERT_TRUE(prepared.ok());
        auto walk = [&](unsigned threads, Walk& sink, size_t chunkBytes) {
            ScanOptions opt;
            opt.chunkBytes = chunkBytes;
            opt.readThreads = threads;
            opt.streams = true;
            return ScanMFT(*prepared.volume, sink, nullptr, opt);
        };
        const size_t small = 4 * prepared.volume->recordSize;
        Walk alone, beside, wide;
        const ScanStats a = walk(1, alone, small), b = walk(3, beside, small);
        // Nor does the size of the chunks: a file held until its folder is
        // known goes out before the next record's files either way.
        walk(3, wide, 64 * small);
        EXPECT_FALSE(alone.rows.empty());
        EXPECT_EQ(alone.rows, beside.rows);
        EXPECT_EQ(alone.rows, wide.rows);
        EXPECT_EQ(alone.folders, beside.folders);
        EXPECT_EQ(a.DeletedFiles, b.DeletedFiles);
        EXPECT_EQ(a.DamagedRecords, b.DamagedRecords);
        EXPECT_EQ(a.ScannedRecords, b.ScannedRecords);
        EXPECT_EQ(a.RecordsWalked, b.RecordsWalked);
        ASSERT_EQ(alone.report.rows.size(), beside.report.rows.size());
        for (size_t i = 0; i < alone.report.rows.size(); ++i) {
            EXPECT_EQ(alone.report.rows[i].state, beside.report.rows[i].state) << i;
            EXPECT_EQ(alone.report.rows[i].overwrittenBytes, beside.report.rows[i].overwrittenBytes) << i;
        }
        EXPECT_EQ(alone.report.mapIntervals, beside.report.mapIntervals);
        EXPECT_EQ(alone.report.details.size(), beside.report.details.size());
        // Each record where the MFT's runs put it, though one lookup serves
        // the records of a chunk that lie in one run.
        const Volume& v = *prepared.volume;
        for (const Walk* w : {&beside, &wide}) {
            for (const auto& [record, offset, cluster] : w->places) {
                const auto at = v.RecordPosition(record);
                EXPECT_EQ(offset, at.value_or(0)) << record;
                EXPECT_EQ(cluster, at ? *at / v.boot.bytesPerCluster : v.RecordCluster(record)) << record;
            }
        }
    }
}

TEST(ScanFixtures, PreparationFailuresCarryTheUserMessage) {
    // The reason names the source and says why in the program's language.
    struct Case {
        std::string source;
        PrepareError kind;
        const char* message;
        const char* reason;
    };
    const std::string mbr = test::UnpackedImage("mbr_disk.img.gz");
    const std::string folder = std::filesystem::temp_directory_path().string();
    const Case cases[] = {
        {"/nonexistent/disk.img", PrepareError::CannotOpen, "无法打开磁盘", "文件不存在"},
        {folder, PrepareError::CannotOpen, "无法打开磁盘", "这是文件夹，不是映像文件或磁盘"},
        {mbr.empty() ? "" : mbr + "#9", PrepareError::CannotOpen, "无法打开磁盘", "没有这个分区"},
        {test::UnpackedImage("fat.img.gz"), PrepareError::NotNtfs, "所选分区不是NTFS文件系统",
         "引导扇区中没有NTFS标志"},
        {test::EmptyFile(), PrepareError::BootSectorUnreadable, "读取DBR扇区出错", "映像文件太短，数据不完整"},
    };
    for (const auto& c : cases) {
        if (c.source.empty()) continue;
        auto r = PrepareVolume(c.source);
        ASSERT_FALSE(r.ok()) << c.source;
        EXPECT_EQ(r.failure.kind, c.kind) << c.source;
        EXPECT_EQ(r.failure.userMessage, c.message);
        EXPECT_EQ(r.failure.reason, c.source + ": " + c.reason);
    }
}

}  // namespace
}  // namespace salvora
