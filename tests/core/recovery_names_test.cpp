// SPDX-License-Identifier: GPL-3.0-or-later
// Names of recovered files: cleaned, unique, inside the chosen folder, never
// replacing a file; the summary text.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/platform/target.h"
#include "core/recovery/file_names.h"
#include "core/recovery/recover.h"
#include "fixtures.h"
#include "recovery_test_util.h"

namespace salvora {
namespace {

using namespace test;

// One row for CleanFileName: name labels the generated test, in is the raw name, and out is
// exactly what CleanFileName must return.
struct CleanCase {
    const char* name;
    std::string in, out;
};

class CleanFileNameCases : public ::testing::TestWithParam<CleanCase> {};

// Equality on the whole string, so one extra or missing byte fails the row.
TEST_P(CleanFileNameCases, Cleans) { EXPECT_EQ(CleanFileName(GetParam().in), GetParam().out); }

// The controls and nul rows pass an explicit length: without it the literal would stop at the NUL,
// and the embedded bytes would not all reach CleanFileName. In too_long, 300 x's plus ".txt"
// become 251 x's plus ".txt", which is 255 bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, CleanFileNameCases,
    ::testing::Values(CleanCase{"question_mark", "a?b.txt", "ab.txt"},
                      CleanCase{"only_question_marks", "???", "文件"},
                      CleanCase{"empty", "", "文件"},
                      CleanCase{"dot", ".", "文件"},
                      CleanCase{"dot_dot", "..", "文件"},
                      // Separators go, so the name cannot climb out of the folder.
                      CleanCase{"climbing", "../../etc/passwd", "....etcpasswd"},
                      CleanCase{"backslash", "..\\..\\x", "....x"},
                      CleanCase{"controls", std::string("a\x01\n\x1b[2Jb\x7f", 9), "a[2Jb"},
                      CleanCase{"nul", std::string("a\0b", 3), "ab"},
                      CleanCase{"c1_controls", "a\xc2\x80" "b\xc2\x9b" "31mc\xc2\xa0.txt", "ab31mc\xc2\xa0.txt"},
                      // U+202E would show "gpj.exe" as "exe.jpg".
                      CleanCase{"right_to_left_override", "\xe2\x80\xaegpj.exe", "gpj.exe"},
                      CleanCase{"bidi_embeddings_and_marks",
                                "a\xe2\x80\xaa" "b\xe2\x80\xac" "c\xe2\x80\x8e" "d\xe2\x80\x8f" "e\xd8\x9c" "f",
                                "abcdef"},
                      CleanCase{"bidi_isolates", "\xe2\x81\xa6" "a\xe2\x81\xa9" "b", "ab"},
                      // Neighbours of those ranges are ordinary characters.
                      CleanCase{"bidi_neighbours_kept", "\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa\xd8\x9b",
                                "\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa\xd8\x9b"},
                      CleanCase{"only_overrides", "\xe2\x80\xae\xe2\x81\xa7", "文件"},
                      CleanCase{"chinese_kept", "报告 2013.txt", "报告 2013.txt"},
                      // Linux takes 255 bytes per name: the stem is cut, the extension kept.
                      CleanCase{"too_long", std::string(300, 'x') + ".txt", std::string(251, 'x') + ".txt"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each of these characters takes 3 bytes in UTF-8, so the input is 300 bytes of stem plus ".doc".
// 83 characters are 249 bytes and an 84th would need 252, so a cut at a plain byte count would
// split a character. The expected length is 253 bytes, with 2 bytes of room left unused.
TEST(CleanFileName, LongChineseNameCutOnCharacterBoundary) {
    std::string name;
    for (int i = 0; i < 100; ++i) name += "报";
    const std::string out = CleanFileName(name + ".doc");
    EXPECT_LE(out.size(), kMaxNameBytes);
    EXPECT_EQ(out.size(), 83u * 3 + 4);  // 251 bytes of room hold 83 whole characters
    EXPECT_TRUE(out.ends_with(".doc"));
}

// One row for UniqueNameCandidate: path is the first choice, n the attempt number, and out the
// expected path.
struct UniqueCase {
    const char* name;
    std::string path;
    int n;
    std::string out;
};

class UniqueCandidates : public ::testing::TestWithParam<UniqueCase> {};

// Paths such as /out need not exist, so this checks the naming rule on strings alone.
TEST_P(UniqueCandidates, InsertsNumberBeforeExtension) {
    EXPECT_EQ(UniqueNameCandidate(GetParam().path, GetParam().n), GetParam().out);
}

// n = 1 returns the path unchanged. From 2 on, " (n)" goes before the last dot of the last
// component, or at the end when there is none. In the long row, 255 y's plus " (2)" would be 259
// bytes, so the stem is cut to 251 and the name stays at 255.
INSTANTIATE_TEST_SUITE_P(
    Cases, UniqueCandidates,
    ::testing::Values(UniqueCase{"first_is_path", "/out/report.doc", 1, "/out/report.doc"},
                      UniqueCase{"second", "/out/report.doc", 2, "/out/report (2).doc"},
                      UniqueCase{"third", "/out/report.doc", 3, "/out/report (3).doc"},
                      // The dot of the folder is not an extension.
                      UniqueCase{"dotted_folder", "/my.data/readme", 2, "/my.data/readme (2)"},
                      UniqueCase{"last_dot", "/o/a.tar.gz", 2, "/o/a.tar (2).gz"},
                      UniqueCase{"highest", "/o/x", 32767, "/o/x (32767)"},
                      UniqueCase{"long_stays_in_limit", "/o/" + std::string(255, 'y'), 2,
                                 "/o/" + std::string(251, 'y') + " (2)"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each WriteWholeFile takes the current answer, so the next call moves one number up. The link
// points at a path that does not exist, yet the expected "report (4).doc" shows the link's own
// name still counts as taken.
TEST(MakeUniqueName, SkipsTakenNames) {
    TempDir dir;
    EXPECT_EQ(MakeUniqueName(dir.File("report.doc")), dir.File("report.doc"));
    WriteWholeFile(dir.File("report.doc"), "old");
    EXPECT_EQ(MakeUniqueName(dir.File("report.doc")), dir.File("report (2).doc"));
    WriteWholeFile(dir.File("report (2).doc"), "old");
    EXPECT_EQ(MakeUniqueName(dir.File("report.doc")), dir.File("report (3).doc"));
    // A dangling link is taken too: creating through it would write elsewhere.
    std::filesystem::create_symlink(dir.File("nowhere"), dir.File("report (3).doc"));
    EXPECT_EQ(MakeUniqueName(dir.File("report.doc")), dir.File("report (4).doc"));
}

// A separator is added only when the folder does not already end in one: "/" and "a.txt" give
// "/a.txt", not "//a.txt".
TEST(JoinPath, RootFolderGetsOneSeparator) {
    EXPECT_EQ(JoinPath("/", "a.txt"), "/a.txt");
    EXPECT_EQ(JoinPath("/out", "a.txt"), "/out/a.txt");
    EXPECT_EQ(JoinPath("/out/", "a.txt"), "/out/a.txt");
}

// A default RecoveryCounts is all zeros. Add(true) counts a success and Add(false) a failure, and
// both count toward the total, so three Adds give 3, 2 and 1.
TEST(RecoverySummary, Text) {
    RecoveryCounts c;
    EXPECT_EQ(RecoverySummary(c), "共恢复文件0个, 成功0个, 失败0个");
    c.Add(true);
    c.Add(false);
    c.Add(true);
    EXPECT_EQ(RecoverySummary(c), "共恢复文件3个, 成功2个, 失败1个");
}

// CanWriteFile tests by creating the file. By default it leaves a new empty file behind and
// refuses one that exists, whose 7 bytes stay. Replace mode empties the existing file. A missing
// parent folder makes it fail.
TEST(CanWriteFile, CreatesEmptyFileButNeverReplacesOne) {
    TempDir dir;
    EXPECT_TRUE(CanWriteFile(dir.File("new.dat")));
    EXPECT_TRUE(std::filesystem::exists(dir.File("new.dat")));
    WriteWholeFile(dir.File("kept.dat"), "keep me");
    EXPECT_FALSE(CanWriteFile(dir.File("kept.dat")));
    EXPECT_EQ(ReadFileBytes(dir.File("kept.dat")).size(), 7u);
    EXPECT_TRUE(CanWriteFile(dir.File("kept.dat"), FileSink::Mode::Replace));
    EXPECT_TRUE(ReadFileBytes(dir.File("kept.dat")).empty());
    EXPECT_FALSE(CanWriteFile(dir.File("missing/x.dat")));
}

// Recovery into a folder with real files of the c4096 fixture.
class RecoverIntoFolder : public ::testing::Test {
protected:
    // The tests use records 71 (tiny.txt, 100 bytes), 72 (the empty file) and 73 (small.bin, 5000
    // bytes) of this fixture.
    void SetUp() override {
        mv = LoadMemoryVolume("c4096.img.gz");
        if (!mv.volume) SALVORA_NEEDS("c4096.img.gz");
    }
    // The record must be one the scan listed, since FindRecord's result is dereferenced without a
    // check.
    const DeletedFileInfo& File(uint64_t record) { return *FindRecord(mv.files, record); }
    MemoryVolume mv;
};

// A taken name gets " (2)" whether the recovered file has data or is empty. The existing files
// keep their sizes: 4 bytes of "mine" and 1 byte of "x".
TEST_F(RecoverIntoFolder, TakenNameGetsNumberAndOldFileStays) {
    TempDir dir;
    WriteWholeFile(dir.File("small.bin"), "mine");
    const RecoverOutcome r = RecoverToFolder(*mv.volume, File(73), dir.path().string());
    ASSERT_TRUE(r.ok) << r.error.message;
    EXPECT_EQ(r.path, dir.File("small (2).bin"));
    EXPECT_EQ(ReadFileBytes(dir.File("small.bin")).size(), 4u);
    EXPECT_EQ(ReadFileBytes(r.path).size(), 5000u);
    // The empty file too: "empty (2).dat", the existing one untouched.
    WriteWholeFile(dir.File("empty.dat"), "x");
    const RecoverOutcome e = RecoverToFolder(*mv.volume, File(72), dir.path().string());
    ASSERT_TRUE(e.ok) << e.error.message;
    EXPECT_EQ(e.path, dir.File("empty (2).dat"));
    EXPECT_EQ(ReadFileBytes(dir.File("empty.dat")).size(), 1u);
}

// Record 71 is recovered under each name in turn. A name has passed when the result's parent is
// exactly inner and nothing named escaped appears beside it in outer.
TEST_F(RecoverIntoFolder, HostileNameStaysInsideFolder) {
    TempDir outer;
    const std::string inner = outer.File("in");
    std::filesystem::create_directory(inner);
    for (const char* name : {"../escaped", "..", "/abs", "a/../../escaped2"}) {
        DeletedFileInfo f = File(71);
        f.FileName = name;
        const RecoverOutcome r = RecoverToFolder(*mv.volume, f, inner);
        ASSERT_TRUE(r.ok) << name << ": " << r.error.message;
        EXPECT_EQ(std::filesystem::path(r.path).parent_path(), inner) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(outer.File("escaped")));
    EXPECT_FALSE(std::filesystem::exists(outer.File("escaped2")));
}

// RecoverToPath replaces the chosen file, unlike RecoverToFolder. The 9000 bytes shrink to
// tiny.txt's 100, so none of the old content is left after the new data.
TEST_F(RecoverIntoFolder, SaveDialogPathReplacesTheChosenFile) {
    TempDir dir;
    WriteWholeFile(dir.File("chosen.txt"), std::string(9000, 'z'));
    const RecoverOutcome r = RecoverToPath(*mv.volume, File(71), dir.File("chosen.txt"));
    ASSERT_TRUE(r.ok) << r.error.message;
    EXPECT_EQ(ReadFileBytes(dir.File("chosen.txt")).size(), 100u);
}

#ifndef _WIN32
// The folder is held open for the run: renamed and replaced by a link to
// somewhere else meanwhile, the files still land in the folder first
// opened. A link already inside the folder under the file's name is
// neither followed nor replaced.
TEST_F(RecoverIntoFolder, FolderSwappedForALinkIsNotFollowed) {
    // The order matters: open the folder, recover once, then move the folder, put a link to
    // elsewhere at its old path, and plant a link named small.bin inside the moved folder that
    // points outside. The second recovery must then go through the held folder to moved.
    TempDir dir;
    const std::string chosen = dir.File("chosen"), moved = dir.File("moved"), elsewhere = dir.File("elsewhere");
    std::filesystem::create_directory(chosen);
    std::filesystem::create_directory(elsewhere);
    auto folder = platform::TargetFolder::Open(chosen);
    ASSERT_TRUE(folder.ok()) << folder.error().message;
    // This first recovery, before the swap, writes through the handle while the folder still sits
    // at its own path.
    ASSERT_TRUE(RecoverToFolder(*mv.volume, File(71), *folder).ok);
    std::filesystem::rename(chosen, moved);
    std::filesystem::create_directory_symlink(elsewhere, chosen);
    WriteWholeFile(dir.File("outside.bin"), "outside");
    std::filesystem::create_symlink(dir.File("outside.bin"), moved + "/small.bin");

    // small.bin is taken by the planted link, so the file lands as "small (2).bin" in moved. The
    // link target keeps its 7 bytes, and elsewhere stays empty.
    const RecoverOutcome r = RecoverToFolder(*mv.volume, File(73), *folder);
    ASSERT_TRUE(r.ok) << r.error.message;
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
    EXPECT_EQ(ReadFileBytes(moved + "/small (2).bin").size(), 5000u);
    EXPECT_EQ(ReadFileBytes(dir.File("outside.bin")).size(), 7u);
    EXPECT_TRUE(std::filesystem::is_symlink(moved + "/small.bin"));

    // Names are one component: nothing climbs out through the folder.
    for (const char* name : {"../x", "a/b", "..", ".", ""})
        EXPECT_FALSE(platform::TargetFile::CreateIn(*folder, name, platform::TargetFile::Mode::CreateNew).ok())
            << name;
    // Had "../x" been taken as a path rather than refused as a name, this file would exist beside
    // the folder.
    EXPECT_FALSE(std::filesystem::exists(dir.File("x")));
}
#endif

// The same missing folder gives NotFound from CheckTargetFolder but OpenFailed from
// RecoverToFolder. Neither call creates the folder, so dir stays empty.
TEST_F(RecoverIntoFolder, MissingFolderFailsAndWritesNothing) {
    TempDir dir;
    EXPECT_EQ(CheckTargetFolder(*mv.volume, dir.File("nope")).error().code, ErrorCode::NotFound);
    const RecoverOutcome r = RecoverToFolder(*mv.volume, File(73), dir.File("nope"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error.code, ErrorCode::OpenFailed);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path().string()));
}

}  // namespace
}  // namespace salvora
