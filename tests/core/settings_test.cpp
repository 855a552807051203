// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings/settings.h"

#include <gtest/gtest.h>

#include <map>
#include <stdlib.h>
#ifndef _WIN32
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>

#include "core/platform/files.h"
#include "temp_dir.h"

namespace salvora {

// Shows a Settings value in a failed expectation.
static void PrintTo(const Settings& s, std::ostream* os) {
    *os << "{" << s.Font.Name << ", " << s.Font.Size << ", bold " << s.Font.Bold << ", italic "
        << s.Font.Italic << ", charset " << int(s.Font.Charset) << ", recover " << s.RecoverFileTime
        << ", full " << s.FullSelect << ", flat " << s.FlatLvwHead << "}";
}

namespace {

using test::ReadWholeFile;
using test::TempDir;
using test::Utf8Text;

Settings With(void (*change)(Settings&)) {
    Settings s;
    change(s);
    return s;
}

TEST(LoadConfig, MissingFileGivesTheDefaults) {
    TempDir dir;
    const Settings s = LoadConfig(dir.File("Set.ini"));
    EXPECT_EQ(s.Font.Name, "宋体");
    EXPECT_EQ(s.Font.Size, 9.0f);
    EXPECT_EQ(s, Settings{});
}

struct ReadCase {
    const char* name;
    const char* ini;
    Settings expected;
};

class LoadConfigReads : public ::testing::TestWithParam<ReadCase> {};

TEST_P(LoadConfigReads, File) {
    TempDir dir;
    EXPECT_EQ(LoadConfig(dir.Write("Set.ini", GetParam().ini)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadConfigReads,
    ::testing::Values(
        ReadCase{"SizeAboveRange", "[Font Set]\nFontSize=100\n", With([](Settings& s) { s.Font.Size = 72; })},
        ReadCase{"SizeBelowRange", "[Font Set]\nFontSize=3\n", With([](Settings& s) { s.Font.Size = 5; })},
        ReadCase{"SizeNotANumber", "[Font Set]\nFontSize=big\n", With([](Settings& s) { s.Font.Size = 5; })},
        // Present but empty: the empty text is read, not the default "9".
        ReadCase{"SizeEmpty", "[Font Set]\nFontSize=\n", With([](Settings& s) { s.Font.Size = 5; })},
        // Only four characters reach the number: "10.2".
        ReadCase{"SizeFourCharacters", "[Font Set]\nFontSize=10.25\n",
                 With([](Settings& s) { s.Font.Size = 10.2f; })},
        ReadCase{"SizeHalfPoint", "[Font Set]\nFontSize = 10.5 \n",
                 With([](Settings& s) { s.Font.Size = 10.5f; })},
        ReadCase{"SizeLeadingNumber", "[Font Set]\nFontSize=12pt\n",
                 With([](Settings& s) { s.Font.Size = 12; })},
        ReadCase{"CharsetInRange", "[Font Set]\nFontCharset=134\n",
                 With([](Settings& s) { s.Font.Charset = 134; })},
        ReadCase{"CharsetTop", "[Font Set]\nFontCharset=255\n",
                 With([](Settings& s) { s.Font.Charset = 255; })},
        // One above the range, far above, and negative: not taken at all.
        ReadCase{"CharsetOneAbove", "[Font Set]\nFontCharset=256\n", Settings{}},
        ReadCase{"CharsetAbove", "[Font Set]\nFontCharset=300\n", Settings{}},
        ReadCase{"CharsetNegative", "[Font Set]\nFontCharset=-1\n", Settings{}},
        ReadCase{"CharsetHuge", "[Font Set]\nFontCharset=99999999999999999999999\n", Settings{}},
        ReadCase{"BoldTwo", "[Font Set]\nFontBold=2\nFontItalic=-1\n",
                 With([](Settings& s) { s.Font.Bold = s.Font.Italic = true; })},
        ReadCase{"FlagWordIsOff", "[Recovery]\nRecoverFileTime=yes\nFullSelect=1\nFlatLvwHead=0\n",
                 With([](Settings& s) { s.FullSelect = true; })},
        // The options sit in "Recovery"; the same keys elsewhere do not count.
        ReadCase{"FlagsInOtherSection", "[Font Set]\nFullSelect=1\n[Other]\nFlatLvwHead=1\n", Settings{}},
        ReadCase{"NameEmpty", "[Font Set]\nFontName=\n", With([](Settings& s) { s.Font.Name = ""; })},
        ReadCase{"NameQuoted", "[Font Set]\nFontName=\"Noto Sans CJK SC\"\n",
                 With([](Settings& s) { s.Font.Name = "Noto Sans CJK SC"; })},
        // 85 three-byte characters are 255 bytes: the last does not fit in 254.
        ReadCase{"NameCutAtCharacter",
                 "[Font Set]\nFontName="
                 "宋宋宋宋宋宋宋宋宋宋宋宋宋宋宋宋宋宋宋宋宋宋宋宋宋宋宋宋宋宋宋宋宋宋宋宋宋宋宋宋宋宋宋宋宋宋宋宋宋宋"
                 "宋宋宋宋宋宋宋宋宋宋宋宋宋宋宋宋宋宋宋宋宋宋宋宋宋宋宋宋宋宋宋宋宋宋宋\n",
                 With([](Settings& s) {
                     s.Font.Name.clear();
                     for (int i = 0; i < 84; ++i) s.Font.Name += "宋";
                 })},
        ReadCase{"NamesIgnoreCaseAndBlanks",
                 "\xEF\xBB\xBF; comment\r\n  [ font set ]  \r\n fontname = Arial \r\nFONTBOLD=1\r\n",
                 With([](Settings& s) {
                     s.Font.Name = "Arial";
                     s.Font.Bold = true;
                 })},
        // The first section and the first key of a name win.
        ReadCase{"FirstWins", "[Font Set]\nFontSize=11\nFontSize=12\n[Font Set]\nFontBold=1\n",
                 With([](Settings& s) { s.Font.Size = 11; })},
        ReadCase{"KeyBeforeAnySection", "FontBold=1\n[Font Set]\n", Settings{}}),
    [](const auto& info) { return info.param.name; });

TEST(LoadConfig, NameIsLimitedTo254Bytes) {
    TempDir dir;
    const std::string path = dir.Write("Set.ini", "[Font Set]\nFontName=" + std::string(300, 'x') + "\n");
    EXPECT_EQ(LoadConfig(path).Font.Name, std::string(254, 'x'));
}

TEST(SaveConfig, NewFileHoldsBothSectionsInOrder) {
    TempDir dir;
    Settings s;
    s.Font.Size = 10.5f;
    s.Font.Italic = true;
    s.Font.Charset = 134;
    s.FlatLvwHead = true;
    s.ShowStreams = true;
    const std::string path = dir.File("Set.ini");
    ASSERT_TRUE(SaveConfig(path, s));
    EXPECT_EQ(ReadWholeFile(path),
              "[Font Set]\nFontName=宋体\nFontSize=10.5\nFontBold=0\nFontItalic=1\nFontCharset=134\n"
              "\n[Recovery]\nRecoverFileTime=0\nFullSelect=0\nFlatLvwHead=1\nShowStreams=1\n");
    EXPECT_EQ(LoadConfig(path), s);
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// The options added later: written once on, column choices in a section of
// their own, and a key of a column this version lacks kept as it was.
TEST(SaveConfig, LaterOptionsAndColumnChoices) {
    TempDir dir;
    const std::string path = dir.Write("Set.ini", "[Columns]\nsnapshot=1\n");
    Settings s = LoadConfig(path);
    EXPECT_EQ(s.ColumnShown, (std::map<std::string, bool>{{"snapshot", true}}));
    s.ColumnShown["path"] = false;
    s.KeepFolders = true;
    s.ShowFolderTree = true;
    ASSERT_TRUE(SaveConfig(path, s));
    const std::string text = ReadWholeFile(path);
    EXPECT_NE(text.find("[Columns]\nsnapshot=1\npath=0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("KeepFolders=1"), std::string::npos) << text;
    EXPECT_NE(text.find("[View]\nFolderTree=1"), std::string::npos) << text;
    EXPECT_EQ(LoadConfig(path), s);
    // Turned off again, they stay in the file as "0".
    s.KeepFolders = false;
    ASSERT_TRUE(SaveConfig(path, s));
    EXPECT_NE(ReadWholeFile(path).find("KeepFolders=0"), std::string::npos);
}

TEST(SaveConfig, SizeForms) {
    TempDir dir;
    const std::string path = dir.File("Set.ini");
    for (const auto& [size, text] : std::initializer_list<std::pair<float, const char*>>{
             {9.0f, "FontSize=9\n"}, {10.5f, "FontSize=10.5\n"}, {72.0f, "FontSize=72\n"},
             {8.25f, "FontSize=8.25\n"}, {10.123456f, "FontSize=10.1235\n"}}) {
        Settings s;
        s.Font.Size = size;
        ASSERT_TRUE(SaveConfig(path, s));
        EXPECT_NE(ReadWholeFile(path).find(text), std::string::npos) << text;
    }
}

TEST(SaveConfig, KeepsUnknownSectionsKeysAndComments) {
    TempDir dir;
    const std::string path = dir.Write("Set.ini",
                                       "\xEF\xBB\xBF; written by hand\r\n"
                                       "[Window]\r\nLeft=10\r\n\r\n"
                                       "[font set]\r\nfontsize=2 ; tiny\r\nExtra=keep me\r\nFontBold=yes\r\n\r\n"
                                       "[Recovery]\r\nFullSelect=on\r\n");
    Settings s;
    s.Font.Bold = true;
    s.FullSelect = true;
    ASSERT_TRUE(SaveConfig(path, s));
    EXPECT_EQ(ReadWholeFile(path),
              "\xEF\xBB\xBF; written by hand\r\n"
              "[Window]\r\nLeft=10\r\n\r\n"
              "[font set]\r\nfontsize=9\r\nExtra=keep me\r\nFontBold=1\r\nFontName=宋体\r\nFontItalic=0\r\n"
              "FontCharset=0\r\n\r\n"
              "[Recovery]\r\nFullSelect=1\r\nRecoverFileTime=0\r\nFlatLvwHead=0\r\n");
}

TEST(SaveConfig, LinesKeepTheirOwnEndings) {
    TempDir dir;
    // Mixed endings and no ending after the last line: new lines take the
    // first line's ending, old ones keep theirs.
    const std::string path = dir.Write("Set.ini", "[Other]\nA=1 \r\r\n[Recovery]\r\nFullSelect=0");
    Settings s;
    s.FullSelect = true;
    ASSERT_TRUE(SaveConfig(path, s));
    EXPECT_EQ(ReadWholeFile(path),
              "[Other]\nA=1 \r\r\n[Recovery]\r\nFullSelect=1\nRecoverFileTime=0\nFlatLvwHead=0\n"
              "\n[Font Set]\nFontName=宋体\nFontSize=9\nFontBold=0\nFontItalic=0\nFontCharset=0\n");
}

TEST(SaveConfig, ValueCannotStartANewLine) {
    TempDir dir;
    Settings s;
    s.Font.Name = "Evil\n[Recovery]\nRecoverFileTime=1";
    const std::string path = dir.File("Set.ini");
    ASSERT_TRUE(SaveConfig(path, s));
    const Settings back = LoadConfig(path);
    EXPECT_EQ(back.Font.Name, "Evil");
    EXPECT_FALSE(back.RecoverFileTime);
}

TEST(SaveConfig, FailureLeavesEverythingAsItWas) {
    TempDir dir;
    // The folder cannot be made: a file stands where it should be.
    dir.Write("blocker", "x");
    EXPECT_FALSE(SaveConfig(dir.File("blocker/Set.ini"), Settings{}));
    EXPECT_EQ(ReadWholeFile(dir.File("blocker")), "x");
    // A Set.ini that cannot be read whole is not rewritten from defaults.
    std::filesystem::create_directory(dir.File("Set.ini"));
    EXPECT_FALSE(SaveConfig(dir.File("Set.ini"), Settings{}));
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("Set.ini")));
    // Nor is one too large to be a settings file (1 MiB is the limit).
    const std::string big = "[Font Set]\nFontBold=1\n; " + std::string(1 << 20, 'x') + "\n";
    const std::string bigPath = dir.Write("Big.ini", big);
    EXPECT_EQ(LoadConfig(bigPath), Settings{});
    EXPECT_FALSE(SaveConfig(bigPath, Settings{}));
    EXPECT_EQ(ReadWholeFile(bigPath), big);
}

TEST(SaveConfig, CreatesTheConfigurationFolder) {
    TempDir dir;
    const std::string path = dir.File("config/salvora/Set.ini");
    ASSERT_TRUE(SaveConfig(path, Settings{}));
    EXPECT_EQ(LoadConfig(path), Settings{});
}

#ifndef _WIN32  // XDG folders and setenv are POSIX
// Sets an environment variable for the scope and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (m_old) ::setenv(m_name, m_old->c_str(), 1);
        else ::unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(SettingsFilePath, UserFolderFollowsXdgConfigHome) {
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", "/srv/conf");
        EXPECT_EQ(UserSettingsFilePath(), "/srv/conf/salvora/Set.ini");
    }
    {
        // A relative $XDG_CONFIG_HOME is ignored, as the XDG rules say.
        ScopedEnv xdg("XDG_CONFIG_HOME", "rel/conf");
        ScopedEnv home("HOME", "/home/someone");
        EXPECT_EQ(UserSettingsFilePath(), "/home/someone/.config/salvora/Set.ini");
    }
}

TEST(UseSettingsFile, NamedFileServesLoadAndSaveUntilCleared) {
    ScopedEnv pkexec("PKEXEC_UID", nullptr);
    TempDir dir;
    const std::string path = dir.File("chosen/Set.ini");
    UseSettingsFile(path);
    EXPECT_EQ(ActiveSettingsFilePath(), path);
    const Settings changed = With([](Settings& s) { s.RecoverFileTime = true; });
    EXPECT_TRUE(SaveConfig(changed));
    EXPECT_EQ(LoadConfig(path), changed);
    EXPECT_EQ(LoadConfig(), changed);
    UseSettingsFile("");
    EXPECT_EQ(ActiveSettingsFilePath(), SettingsFilePath());
}

// Started as root by pkexec, the program keeps the user's Set.ini theirs: it
// is written with that user's rights, so it belongs to them, and a link the
// user planted cannot make root write anywhere else.
TEST(UseSettingsFile, UnderPkexecWritesWithTheAskingUsersRights) {
    constexpr uid_t kNobody = 65534;
    if (::geteuid() != 0 || !::getpwuid(kNobody)) GTEST_SKIP() << "needs root and the user nobody";
    namespace fs = std::filesystem;
    TempDir dir;
    fs::permissions(dir.path(), fs::perms::all);  // mkdtemp made it 0700
    fs::create_directory(dir.path() / "rootonly");
    const std::string secret = dir.Write("rootonly/secret", "[Recovery]\nRecoverFileTime=1\n");
    fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directory(dir.path() / "planted");
    fs::create_symlink(secret, dir.path() / "planted" / "Set.ini");
    ::chown((dir.path() / "planted").c_str(), kNobody, kNobody);

    auto ownerOf = [](const std::string& p) {
        struct stat st {};
        return ::stat(p.c_str(), &st) == 0 ? st.st_uid : uid_t(-1);
    };
    {
        ScopedEnv pkexec("PKEXEC_UID", "65534");
        UseSettingsFile(dir.File("home/.config/salvora/Set.ini"));
        EXPECT_TRUE(SaveConfig(Settings{}));
        EXPECT_EQ(ownerOf(dir.File("home/.config/salvora/Set.ini")), kNobody);
        EXPECT_EQ(ownerOf(dir.File("home")), kNobody);

        UseSettingsFile(dir.File("rootonly/Set.ini"));
        EXPECT_FALSE(SaveConfig(Settings{}));
        EXPECT_FALSE(fs::exists(dir.File("rootonly/Set.ini")));

        UseSettingsFile(dir.File("planted/Set.ini"));
        EXPECT_FALSE(SaveConfig(Settings{}));
        EXPECT_EQ(ReadWholeFile(secret), "[Recovery]\nRecoverFileTime=1\n");
        EXPECT_EQ(LoadConfig(), Settings{});  // nor read it: root would see RecoverFileTime=1
    }
    UseSettingsFile("");
    // Root's own rights are back once the work is done.
    EXPECT_EQ(ownerOf(dir.Write("after", "x")), 0u);
}
#endif

// An installed program's folder is a system one: Set.ini goes there only for
// a portable copy (on Windows, as always, whenever the folder is writable).
TEST(SettingsFilePath, BesideTheProgramOnlyForAPortableCopy) {
    TempDir dir;  // writable, and without a Set.ini
    const std::string folder = Utf8Text(dir.path());
    const std::string beside = Utf8Text(dir.path() / "Set.ini");
#ifdef _WIN32
    EXPECT_EQ(SettingsFilePathFor(folder), beside);
#else
    EXPECT_EQ(SettingsFilePathFor(folder), UserSettingsFilePath());
    std::filesystem::create_directory(beside);  // a folder of that name is no settings file
    EXPECT_EQ(SettingsFilePathFor(folder), UserSettingsFilePath());
    std::filesystem::remove(beside);
    std::ofstream(beside) << "[Recovery]\n";
    EXPECT_EQ(SettingsFilePathFor(folder), beside);
#endif
    EXPECT_EQ(SettingsFilePathFor(""), UserSettingsFilePath());
    // The running program's own choice follows the same rule.
    EXPECT_EQ(SettingsFilePath(), SettingsFilePathFor(platform::ProgramFolder()));
}

}  // namespace
}  // namespace salvora
