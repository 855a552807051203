// SPDX-License-Identifier: GPL-3.0-or-later
// salvora-cli recover: choosing files, output, exit codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "fixtures.h"
#include "recovery_test_util.h"

namespace fs = std::filesystem;

namespace salvora {
namespace {

using namespace test;

// Every run goes through the recover subcommand.
CliRun Cli(const std::string& args) { return RunCli("recover " + args); }

class RecoverCli : public ::testing::Test {
protected:
    // Each test uses the c4096 image and a fresh output folder; a missing image is handled by
    // SALVORA_NEEDS.
    void SetUp() override {
        image = UnpackedImage("c4096.img.gz");
        if (image.empty()) SALVORA_NEEDS("c4096.img.gz");
    }
    std::string image;
    TempDir out;
};

TEST_F(RecoverCli, AllAsJson) {
    // With --json, every file in the manifest gives one JSON line on stdout, and the summary goes
    // to stderr.
    const CliRun r = Cli(ShellQuote(image) + " --to " + ShellQuote(out.path().string()) + " --all --json");
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.lines.size(), ReadManifest("c4096").size());
    for (const auto& l : r.lines) {
        EXPECT_TRUE(l.starts_with("{\"record\":")) << l;
        EXPECT_NE(l.find("\"ok\":true,\"error\":\"\",\"unreadable_bytes\":0,\"state\":\""), std::string::npos) << l;
    }
    // The first line is tiny.txt, saved directly in the output folder.
    EXPECT_NE(r.lines[0].find("\"name\":\"tiny.txt\",\"path\":\"" + out.path().string() + "/tiny.txt\""), std::string::npos);
    EXPECT_NE(r.err.find("共恢复文件15个, 成功15个, 失败0个"), std::string::npos) << r.err;
}

TEST_F(RecoverCli, NamePatternIgnoresCase) {
    // The pattern is quoted so that the shell leaves it for the tool, and *.TXT matches lower-case
    // .txt names.
    const CliRun r = Cli(ShellQuote(image) + " --to " + ShellQuote(out.path().string()) + " --name '*.TXT'");
    EXPECT_EQ(r.status, 0) << r.err;
    // tiny, report, 报告, frag_b, log, short, a: each .txt, and the summary line.
    ASSERT_EQ(r.lines.size(), 8u) << r.out;
    // Without --json, the summary is the last line on stdout.
    EXPECT_EQ(r.lines.back(), "共恢复文件7个, 成功7个, 失败0个");
    EXPECT_TRUE(fs::exists(out.File("报告.txt")));
    EXPECT_FALSE(fs::exists(out.File("small.bin")));
}

TEST_F(RecoverCli, RecordThatHoldsNoDeletedFileFails) {
    // Record 73 holds small.bin and record 0 holds no deleted file; one failure among the chosen
    // records makes the exit status 3.
    const CliRun r = Cli(ShellQuote(image) + " --to " + ShellQuote(out.path().string()) + " --record 73 --record 0");
    EXPECT_EQ(r.status, 3);
    ASSERT_EQ(r.lines.size(), 3u) << r.out;
    // Plain lines are tab-separated: outcome, record number, name.
    EXPECT_TRUE(r.lines[0].starts_with("recovered\t73\tsmall.bin\t")) << r.lines[0];
    EXPECT_TRUE(r.lines[1].starts_with("failed\t0\t")) << r.lines[1];
    EXPECT_EQ(r.lines[2], "共恢复文件2个, 成功1个, 失败1个");
    EXPECT_EQ(fs::file_size(out.File("small.bin")), 5000u);
}

TEST_F(RecoverCli, RecordListsRepeatedOrCommaSeparated) {
    // Repeated flags and a comma list must choose the same two files; each form writes to its own
    // folder.
    for (const std::string records : {"--record 73 --record 71", "--record 73,71"}) {
        TempDir to;
        const CliRun r = Cli(ShellQuote(image) + " --to " + ShellQuote(to.path().string()) + " " + records);
        EXPECT_EQ(r.status, 0) << records << ": " << r.err;
        ASSERT_EQ(r.lines.size(), 3u) << records << ": " << r.out;
        EXPECT_EQ(r.lines[2], "共恢复文件2个, 成功2个, 失败0个");
        EXPECT_TRUE(fs::exists(to.File("small.bin")) && fs::exists(to.File("tiny.txt"))) << records;
    }
}

// A resident value that claims more bytes than its record holds: the file
// fails as damaged, nothing is written.
TEST_F(RecoverCli, DamagedResidentRecordFails) {
    MemoryVolume mv = LoadMemoryVolume("c4096.img.gz");
    ASSERT_TRUE(mv.volume);
    (void)ClaimResidentLength(mv, *FindRecord(mv.files, 71), 4000);  // tiny.txt
    TempDir dir;
    const std::string damaged = dir.File("damaged.img");
    std::ofstream(damaged, std::ios::binary)
        .write(reinterpret_cast<const char*>(mv.image->data().data()), static_cast<std::streamsize>(mv.image->data().size()));
    const CliRun r = Cli(ShellQuote(damaged) + " --to " + ShellQuote(out.path().string()) + " --record 71 --json");
    EXPECT_EQ(r.status, 3) << r.err;
    ASSERT_EQ(r.lines.size(), 1u) << r.out;
    EXPECT_NE(r.lines[0].find("\"ok\":false,\"error\":\"记录已损坏\""), std::string::npos) << r.lines[0];
    EXPECT_NE(r.err.find("共恢复文件1个, 成功0个, 失败1个"), std::string::npos) << r.err;
    // Nothing is written for the damaged file.
    EXPECT_TRUE(fs::is_empty(out.path().string()));
}

TEST_F(RecoverCli, ExitCodes) {
    struct Case {
        const char* name;
        std::string args;
        int status;
        const char* err;
    };
    const std::string fat = UnpackedImage("fat.img.gz");
    // Exit status 1 for an unusable target or a non-NTFS source, and 2 for a usage error. An empty
    // item between commas is rejected like a bad number.
    const std::vector<Case> cases = {
        {"missing_folder", ShellQuote(image) + " --to " + ShellQuote(out.File("nope")) + " --all", 1, "目标文件夹不可用"},
        {"not_ntfs", ShellQuote(fat) + " --to " + ShellQuote(out.path().string()) + " --all", 1, "所选分区不是NTFS文件系统"},
        {"nothing_chosen", ShellQuote(image) + " --to " + ShellQuote(out.path().string()), 2, "没有选择要恢复的文件"},
        {"no_target", ShellQuote(image) + " --all", 2, "没有指定目标文件夹"},
        {"bad_record", ShellQuote(image) + " --to " + ShellQuote(out.path().string()) + " --record 7x", 2, "不是记录号"},
        {"empty_in_list", ShellQuote(image) + " --to " + ShellQuote(out.path().string()) + " --record 73,,71", 2, "不是记录号"},
    };
    for (const auto& c : cases) {
        // The FAT case is skipped when its image is absent.
        if (c.name == std::string("not_ntfs") && fat.empty()) continue;
        const CliRun r = Cli(c.args);
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << c.name << ": " << r.err;
    }
    // None of the failing runs wrote anything.
    EXPECT_TRUE(fs::is_empty(out.path().string()));
}

TEST_F(RecoverCli, TargetOnMountedSourceIsRefused) {
    TempDir dir;
    const std::string copy = dir.File("vol.img"), mnt = dir.File("mnt");
    fs::copy_file(image, copy);
    fs::create_directory(mnt);
    int st = -1;
    // A copy of the image is mounted with ntfs-3g, and the test is skipped where mounting fails.
    RunCommand("ntfs-3g " + ShellQuote(copy) + " " + ShellQuote(mnt) + " 2>/dev/null", &st);
    if (st != 0) GTEST_SKIP() << "cannot mount with ntfs-3g here";
    // Entries are counted before and after the run to show that nothing was written to the mounted
    // volume.
    auto count = [&] { return std::distance(fs::directory_iterator(mnt), fs::directory_iterator()); };
    const auto before = count();
    const CliRun r = Cli(ShellQuote(copy) + " --to " + ShellQuote(mnt) + " --all");
    const auto after = count();
    // Unmounted before the checks so the mount does not outlive the test.
    RunCommand("umount " + ShellQuote(mnt));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("不能保存在待恢复的磁盘，请指定另一个路径"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
    EXPECT_EQ(after, before);  // nothing added to the scanned volume
}

}  // namespace
}  // namespace salvora
