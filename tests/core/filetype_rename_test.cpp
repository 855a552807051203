// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/filetype/rename_rule.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/filetype/identify.h"
#include "fixtures.h"
#include "temp_dir.h"

namespace salvora {
namespace {

using test::ReadWholeFile;
using test::TempDir;

// riffForm defaults to empty, so non-RIFF cases leave it out. Its values are four characters, as
// "AVI " with a trailing space shows.
struct PlanCase {
    const char* name;
    const char* path;
    const char* format;
    RenameOutcome outcome;
    const char* newPath;
    const char* riffForm = "";  // form type at byte 8 of a RIFF file
};

class PlanRenameOf : public ::testing::TestWithParam<PlanCase> {};

// The /d paths are never created, so these outcomes come from the path, format and form type
// strings alone.
TEST_P(PlanRenameOf, Path) {
    const RenamePlan plan = PlanRename(GetParam().path, GetParam().format, GetParam().riffForm);
    EXPECT_EQ(plan.Outcome, GetParam().outcome);
    EXPECT_EQ(plan.NewPath, GetParam().newPath);
}

// The current extension is the text after the last dot of the last path component, compared
// case-insensitively and whole against each listed extension. For example, "a.tar.gz" becomes
// "a.tar.zip", while "rmv" fits neither "rm" nor "rmvb" and takes the first. For "wav,riff" the
// form decides: "AVI " gives avi, "WAVE" gives wav and "WEBP" gives webp. "ACON" keeps .ani and
// "RMID" keeps .rmi, ".riff" always fits, and an unknown form falls back to the first listed
// extension.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlanRenameOf,
    ::testing::Values(
        // A format listing several extensions gives its first, never the list.
        PlanCase{"ListGivesFirst", "/d/report.dat", "doc,xls,ppt", RenameOutcome::Renamed, "/d/report.doc"},
        PlanCase{"ListedExtensionFits", "/d/sheet.xls", "doc,xls,ppt", RenameOutcome::AlreadyFits, ""},
        PlanCase{"LastListedFits", "/d/x.ocx", "exe,dll,sys,ocx", RenameOutcome::AlreadyFits, ""},
        PlanCase{"CaseIgnored", "/d/photo.JPG", "jpg", RenameOutcome::AlreadyFits, ""},
        PlanCase{"NoExtension", "/d/readme", "rtf", RenameOutcome::Renamed, "/d/readme.rtf"},
        PlanCase{"TrailingDot", "/d/readme.", "rtf", RenameOutcome::Renamed, "/d/readme.rtf"},
        PlanCase{"LastDotOnly", "/d/a.tar.gz", "zip", RenameOutcome::Renamed, "/d/a.tar.zip"},
        // A dot in a folder's name is not the file's extension.
        PlanCase{"DotInFolder", "/d/old.files/data", "zip", RenameOutcome::Renamed, "/d/old.files/data.zip"},
        PlanCase{"Relative", "data", "zip", RenameOutcome::Renamed, "data.zip"},
        PlanCase{"ExtensionIsPartOfAnother", "/d/a.rm", "rm,rmvb", RenameOutcome::AlreadyFits, ""},
        PlanCase{"PrefixIsNotAFit", "/d/a.rmv", "rm,rmvb", RenameOutcome::Renamed, "/d/a.rm"},
        PlanCase{"Unknown", "/d/notes.dat", "txt/未知格式", RenameOutcome::Skipped, ""},
        PlanCase{"Empty", "/d/notes.dat", "", RenameOutcome::Skipped, ""},
        // Every RIFF file meets the table's "wav,riff" line: the form type decides.
        PlanCase{"AviOfFormAviKept", "/d/movie.avi", "wav,riff", RenameOutcome::AlreadyFits, "", "AVI "},
        PlanCase{"WavOfFormAviRenamed", "/d/movie.wav", "wav,riff", RenameOutcome::Renamed, "/d/movie.avi", "AVI "},
        PlanCase{"AviOfFormWaveRenamed", "/d/song.avi", "wav,riff", RenameOutcome::Renamed, "/d/song.wav", "WAVE"},
        PlanCase{"WebpKept", "/d/pic.webp", "wav,riff", RenameOutcome::AlreadyFits, "", "WEBP"},
        PlanCase{"AniKeptWhateverCase", "/d/busy.ANI", "wav,riff", RenameOutcome::AlreadyFits, "", "ACON"},
        PlanCase{"RmiKept", "/d/tune.rmi", "wav,riff", RenameOutcome::AlreadyFits, "", "RMID"},
        PlanCase{"OtherExtensionTakesTheForms", "/d/clip.dat", "wav,riff", RenameOutcome::Renamed, "/d/clip.webp", "WEBP"},
        PlanCase{"NoExtensionTakesTheForms", "/d/clip", "wav,riff", RenameOutcome::Renamed, "/d/clip.avi", "AVI "},
        PlanCase{"GenericRiffStillFits", "/d/x.riff", "wav,riff", RenameOutcome::AlreadyFits, "", "WAVE"},
        PlanCase{"UnknownFormFollowsTheTable", "/d/x.dat", "wav,riff", RenameOutcome::Renamed, "/d/x.wav", "CDXA"},
        PlanCase{"UnknownFormNeverRenamesUnknownFormat", "/d/x.avi", "txt/未知格式", RenameOutcome::Skipped, "", "AVI "}),
    [](const auto& info) { return info.param.name; });

// The form type comes from the file itself: real RIFF files of each form.
TEST(RenameToFormat, RiffFilesFollowTheirFormType) {
    // fixture names a file under the filetype data folder, and name is what the copy is called in
    // the temporary folder.
    struct Case {
        const char* fixture;  // tests/data/filetype
        const char* name;     // what the file is called
        RenameOutcome outcome;
        const char* newName;
    } cases[] = {
        {"riff_avi.bin", "movie.avi", RenameOutcome::AlreadyFits, ""},
        {"riff_avi.bin", "movie.wav", RenameOutcome::Renamed, "movie.avi"},
        {"row40_wav.bin", "sound.wav", RenameOutcome::AlreadyFits, ""},
        {"row40_wav.bin", "sound.avi", RenameOutcome::Renamed, "sound.wav"},
        {"riff_webp.bin", "pic.webp", RenameOutcome::AlreadyFits, ""},
        {"riff_webp.bin", "pic.wav", RenameOutcome::Renamed, "pic.webp"},
    };
    // Each case gets a new folder, so a rename in one case cannot collide with a file left by
    // another.
    for (const auto& c : cases) {
        TempDir dir;
        const std::string bytes = ReadWholeFile(std::string(SALVORA_TEST_DATA_DIR) + "/filetype/" + c.fixture);
        ASSERT_FALSE(bytes.empty()) << c.fixture;
        const std::string path = dir.Write(c.name, bytes);
        FormatResult found;
        ASSERT_TRUE(IdentifyFile(path, found));
        EXPECT_EQ(found.RealFormat, "wav,riff") << c.fixture;  // the table's one RIFF line
        // Only the table's format string is passed, so RenameToFormat must read the form type from
        // the file itself to tell avi, wav and webp apart.
        const RenameResult r = RenameToFormat(path, found.RealFormat);
        EXPECT_EQ(r.Outcome, c.outcome) << c.name;
        // NewPath is the full path inside the folder when renamed and empty otherwise.
        EXPECT_EQ(r.NewPath, *c.newName ? dir.File(c.newName) : "") << c.name;
        // After a rename the file must exist under its new name; otherwise it must still be at its
        // original path.
        EXPECT_TRUE(std::filesystem::exists(*c.newName ? dir.File(c.newName) : path)) << c.name;
    }
    // Not RIFF, or too short to hold a form type: no form.
    using namespace std::string_literals;
    TempDir dir;
    // A form type needs 12 bytes: "RIFF", a four-byte size and the four-byte form. This file has
    // 11, so the result is empty.
    EXPECT_EQ(RiffFormType(dir.Write("short.wav", "RIFF\x04\0\0\0WAV"s)), "");
    // "AVI " at byte 8 is ignored because the file does not start with "RIFF".
    EXPECT_EQ(RiffFormType(dir.Write("zip.avi", "PK\x03\x04\0\0\0\0AVI "s)), "");
    // An unknown form is still returned as read, and PlanRename then decides what to do with it.
    EXPECT_EQ(RiffFormType(dir.Write("cd.dat", "RIFF\x04\0\0\0CDXA"s)), "CDXA");
    EXPECT_EQ(RiffFormType(dir.File("gone.avi")), "");
}

// A rename moves the file's content to the new name and leaves no file at the old one.
TEST(RenameToFormat, RenamesAndNeverReplaces) {
    TempDir dir;
    const std::string report = dir.Write("report.dat", "office");
    RenameResult r = RenameToFormat(report, "doc,xls,ppt");
    EXPECT_EQ(r.Outcome, RenameOutcome::Renamed);
    EXPECT_EQ(r.NewPath, dir.File("report.doc"));
    EXPECT_EQ(ReadWholeFile(dir.File("report.doc")), "office");
    EXPECT_FALSE(std::filesystem::exists(report));

    // The name is taken: the rename fails and both files stay as they were.
    const std::string photo = dir.Write("photo.dat", "new");
    dir.Write("photo.jpg", "old");
    // The target name already exists, so the result is Failed with Exists. Neither file's content
    // changes, which shows that no replace happened.
    r = RenameToFormat(photo, "jpg");
    EXPECT_EQ(r.Outcome, RenameOutcome::Failed);
    EXPECT_EQ(r.Failure.code, ErrorCode::Exists);
    EXPECT_EQ(ReadWholeFile(photo), "new");
    EXPECT_EQ(ReadWholeFile(dir.File("photo.jpg")), "old");

    // A file that is gone fails too.
    r = RenameToFormat(dir.File("gone.dat"), "zip");
    // A missing source also fails, but with a code other than Exists, so callers can tell the two
    // apart.
    EXPECT_EQ(r.Outcome, RenameOutcome::Failed);
    EXPECT_NE(r.Failure.code, ErrorCode::Exists);

    // Nothing to do touches nothing.
    EXPECT_EQ(RenameToFormat(dir.File("report.doc"), "doc,xls,ppt").Outcome, RenameOutcome::AlreadyFits);
    // AlreadyFits leaves the file where it was.
    EXPECT_TRUE(std::filesystem::exists(dir.File("report.doc")));
}

// The command-line tool over the fixture files.
std::string Cli(const std::string& args, int* status) {
    // Stderr is discarded, so only stdout is compared, and status receives the exit status. args
    // goes to the shell as given, so callers quote paths with ShellQuote.
    return test::RunCommand(std::string(SALVORA_CLI_PATH) + " identify " + args + " 2>/dev/null", status);
}

// With --json, each path gives one object per line, in argument order. The cab header shows only
// 12 bytes because that fixture holds fewer than 16.
TEST(IdentifyCommand, PrintsTheRowsAsTheWindowShowsThem) {
    const std::string fixtures = std::string(SALVORA_TEST_DATA_DIR) + "/filetype/";
    const std::string cab = fixtures + "row03_cab.bin";
    const std::string avi = fixtures + "row01_avi.bin";
    int status = -1;
    const std::string json = Cli("--json " + test::ShellQuote(avi) + " " + test::ShellQuote(cab), &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(json,
              "{\"path\":\"" + avi +
                  "\",\"format\":\"avi\",\"header\":\"41 56 49 20 00 00 00 00   4C 49 53 54 04 00 00 00\","
                  "\"description\":\"Microsoft Audio Video Interleave电影格式 \"}\n"
                  "{\"path\":\"" + cab +
                  "\",\"format\":\"cab\",\"header\":\"49 53 63 28 04 00 00 00   00 00 00 00\","
                  "\"description\":\"Microsoft压缩档案文件\"}\n");
    // Without --json, a row is the path, format, header and description separated by tabs. An
    // empty description still leaves the last tab.
    const std::string text = Cli(test::ShellQuote(fixtures + "special_mp3_untagged.bin"), &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(text, fixtures + "special_mp3_untagged.bin\ttxt/未知格式\tFF E3 38 C0 00 00 00 00   00 00 00 00 00 49 6E 66\t\n");

    // A missing file still gets its row, empty, and the exit code says so.
    EXPECT_EQ(Cli("--json /nonexistent/x", &status),
              "{\"path\":\"/nonexistent/x\",\"format\":\"\",\"header\":\"\",\"description\":\"\"}\n");
    // An unreadable file gives exit code 3, while an unknown option or no paths at all gives 2.
    EXPECT_EQ(status, 3);
    Cli("--bogus x", &status);
    EXPECT_EQ(status, 2);
    Cli("", &status);
    EXPECT_EQ(status, 2);
}

// The "--" keeps "-report.dat" from being taken as an option. Running in the folder keeps the
// paths in the output relative.
TEST(IdentifyCommand, RenameReportsEachOutcome) {
    TempDir dir;
    const std::string fixtures = std::string(SALVORA_TEST_DATA_DIR) + "/filetype/";
    std::filesystem::copy_file(fixtures + "row07_doc.bin", dir.File("-report.dat"));
    std::filesystem::copy_file(fixtures + "row16_jpg.bin", dir.File("photo.JPG"));
    std::filesystem::copy_file(fixtures + "row44_zip.bin", dir.File("a.bin"));
    std::filesystem::copy_file(fixtures + "row44_zip.bin", dir.File("a.zip"));
    dir.Write("notes", "plain text");
    int status = -1;
    const std::string out = test::RunCommand(
        "cd " + test::ShellQuote(dir.path().string()) + " && " + SALVORA_CLI_PATH +
            " identify --json --rename -- -report.dat photo.JPG a.bin notes 2>/dev/null",
        &status);
    EXPECT_EQ(status, 3);  // a.bin could not become a.zip
    // The doc fixture named "-report.dat" is renamed to the first listed extension, "doc".
    EXPECT_NE(out.find("\"path\":\"-report.dat\",\"format\":\"doc,xls,ppt\""), std::string::npos) << out;
    EXPECT_NE(out.find("\"rename\":\"renamed\",\"new_path\":\"-report.doc\",\"error\":\"\"}"), std::string::npos);
    EXPECT_NE(out.find("\"rename\":\"already_fits\",\"new_path\":\"\""), std::string::npos);
    // a.zip already exists, so the error names the target first, followed by its reason.
    EXPECT_NE(out.find("\"rename\":\"failed\",\"new_path\":\"a.zip\",\"error\":\"a.zip: "), std::string::npos);
    EXPECT_NE(out.find("\"rename\":\"skipped\""), std::string::npos);
    // Only -report.dat changed its name. The already-fitting, failed and skipped files all stay
    // under their old names.
    EXPECT_TRUE(std::filesystem::exists(dir.File("-report.doc")));
    EXPECT_TRUE(std::filesystem::exists(dir.File("photo.JPG")));
    EXPECT_TRUE(std::filesystem::exists(dir.File("a.bin")));
    EXPECT_TRUE(std::filesystem::exists(dir.File("notes")));
}

}  // namespace
}  // namespace salvora
