// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/filter/file_filter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace salvora {
namespace {

// HasData follows the size, so a 0-byte file is the one without data. The folder defaults to the
// root.
DeletedFileInfo File(std::string name, uint64_t size, uint64_t modified, FolderRef folder = FolderRef::Root()) {
    DeletedFileInfo f;
    f.FileName = std::move(name);
    f.Size = size;
    f.HasData = size > 0;
    f.ModificationTime = modified;
    f.Folder = std::move(folder);
    return f;
}

TEST(NamePattern, WildcardsAndCase) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.JPG", "photo.jpg", true},
        {"*.jpg", "photo.jpeg", false},
        {"rep?rt.doc", "Report.DOC", true},
        {"rep?rt.doc", "reprt.doc", false},       // "?" is exactly one character
        {"报告*", "报告.txt", true},
        {"?.txt", "报.txt", true},                // one character, three bytes
        {"ДОК*", "док.txt", true},                // Cyrillic folds too
        {"*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},  // no blow-up
        {"", "", true},
        {"", "x", false},
        {"*", "", true},
    };
    // "?" matches one character, not one byte. Case folds beyond ASCII. The a* case has no b in
    // the text, so it must fail, and a match retrying each star could take exponentially many
    // steps on it.
    for (const auto& c : cases) EXPECT_EQ(MatchNamePattern(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
    // MatchNamePattern("", "x") is false, but an empty NamePattern means no filter.
    EXPECT_TRUE(NamePattern("").Matches("anything"));  // an unset filter field passes all
}

TEST(TypeGroup, ByExtensionWithoutCase) {
    struct Case {
        const char* name;
        TypeGroup group;
    } cases[] = {
        {"a.JPG", TypeGroup::Image},        {"b.docx", TypeGroup::Document},
        {"c.xlsx", TypeGroup::Spreadsheet}, {"d.pptx", TypeGroup::Presentation},
        {"e.7z", TypeGroup::Archive},       {"f.flac", TypeGroup::Audio},
        {"g.mkv", TypeGroup::Video},        {"h.exe", TypeGroup::Program},
        {"x.tar.gz", TypeGroup::Archive},   {"README", TypeGroup::Other},
        {"name.", TypeGroup::Other},        {"a.unknownext", TypeGroup::Other},
        {"jpg", TypeGroup::Other},          // no dot: no extension
    };
    // Only the text after the last dot counts, so x.tar.gz is judged by gz. A trailing dot or no
    // dot gives Other.
    for (const auto& c : cases) EXPECT_EQ(TypeGroupOf(c.name), c.group) << c.name;
    TypeGroup g{};
    // Group names are accepted in Chinese or as English group names, but not as synonyms like
    // "pictures".
    EXPECT_TRUE(TypeGroupFromName("图片", g));
    EXPECT_EQ(g, TypeGroup::Image);
    EXPECT_TRUE(TypeGroupFromName("archive", g));
    EXPECT_EQ(g, TypeGroup::Archive);
    EXPECT_FALSE(TypeGroupFromName("pictures", g));
}

TEST(FileFilter, EachFieldAloneAndCombined) {
    const FolderRef photos = FolderRef::Root().Child("Photos");
    const FolderRef y2013 = photos.Child("2013", FolderRef::Kind::Deleted);
    const FolderRef other = FolderRef::Root().Child("Other");
    const std::vector<DeletedFileInfo> files = {
        File("a.jpg", 100, 1000, y2013),     // 0
        File("b.JPG", 5000, 2000, photos),   // 1
        File("c.doc", 100, 3000, other),     // 2
        File("empty.jpg", 0, 4000, other),   // 3
    };
    // The result lists the matching file indices as digits, e.g. "013" for files 0, 1 and 3. One
    // matcher is built per filter.
    auto shown = [&](const FileFilter& f) {
        FilterMatcher m(f);
        std::string out;
        for (size_t i = 0; i < files.size(); ++i)
            if (m.Matches(files[i])) out += static_cast<char>('0' + i);
        return out;
    };
    FileFilter f;
    EXPECT_EQ(shown(f), "0123");
    f = {}; f.name = "*.jpg";                      EXPECT_EQ(shown(f), "013");
    // Path patterns ignore case and include subfolders matched by "*". Size bounds include files
    // of exactly 100 bytes.
    f = {}; f.path = "/photos*";                   EXPECT_EQ(shown(f), "01");
    f = {}; f.path = "\\Photos\\2013";             EXPECT_EQ(shown(f), "0");   // either separator
    f = {}; f.type = TypeGroup::Document;          EXPECT_EQ(shown(f), "2");
    f = {}; f.minSize = 100;                       EXPECT_EQ(shown(f), "012");  // bounds included
    f = {}; f.maxSize = 100;                       EXPECT_EQ(shown(f), "023");
    f = {}; f.since = 2000; f.until = 3000;        EXPECT_EQ(shown(f), "12");
    // Leaving out NoData drops only file 3, the one without data.
    f = {}; f.states = kAllStates & ~StateBit(FileState::NoData);  EXPECT_EQ(shown(f), "012");
    // "under" takes the folder and its subfolders, deleted ones included.
    f = {}; f.under = photos;                      EXPECT_EQ(shown(f), "01");
    f = {}; f.under = y2013;                       EXPECT_EQ(shown(f), "0");
    f = {}; f.name = "*.jpg"; f.minSize = 1; f.under = FolderRef::Root();  EXPECT_EQ(shown(f), "01");
    f = {}; f.type = TypeGroup::Image; f.maxSize = 100; f.path = "/Other";  EXPECT_EQ(shown(f), "3");
}

TEST(FileFilter, PathPatternSeesBrokenChainsAsQuestionMark) {
    // A broken chain shows as "?" in the path, so "?/sub" matches this sub.
    const FolderRef broken = FolderRef::Root().Child("$OrphanFiles", FolderRef::Kind::Broken);
    FileFilter f;
    f.path = "?/sub";
    FilterMatcher m(f);
    const FolderRef root = FolderRef::Root();
    const void* gone = nullptr;
    {
        const FolderRef sub = broken.Child("sub");
        gone = sub.Id();
        EXPECT_TRUE(m.Matches(File("x", 1, 1, sub)));
    }
    // A freed folder's memory is soon another folder's, which must not get
    // the old verdict with it.
    std::vector<FolderRef> made;
    // A hundred new /sub folders make it likely one reuses the freed sub's address. Each must be
    // judged by its own path, not by a verdict kept under that Id.
    for (int i = 0; i < 100; ++i) {
        made.push_back(root.Child("sub"));
        EXPECT_FALSE(m.Matches(File("x", 1, 1, made.back())))
            << i << (made.back().Id() == gone ? ", in a freed folder's place" : "");
    }
}

TEST(FilterArgs, Sizes) {
    struct Case {
        const char* text;
        uint64_t value;  // 0 with ok false: refused
        bool ok;
    } cases[] = {
        {"0", 0, true},
        {"1048576", 1048576, true},
        {"512K", 512 * 1024, true},
        {"20MB", 20ull << 20, true},
        {"3G", 3ull << 30, true},
        {"18446744073709551615", UINT64_MAX, true},
        {"18446744073709551616", 0, false},  // one past 64 bits
        {"17179869184G", 0, false},         // 2^34 GiB does not fit
        {"-1", 0, false},
        {"12 K", 0, false},
        {"", 0, false},
        {"abc", 0, false},
    };
    // Suffixes are powers of 1024, with an optional B: 20MB = 20×2^20 = 20971520. 17179869184G is
    // 2^34 × 2^30 = 2^64, one past the largest value. Every refusal reports InvalidArgument.
    for (const auto& c : cases) {
        const auto r = ParseSizeArg(c.text);
        EXPECT_EQ(r.ok(), c.ok) << c.text;
        if (r.ok()) {
            EXPECT_EQ(*r, c.value) << c.text;
        } else {
            EXPECT_EQ(r.error().code, ErrorCode::InvalidArgument) << c.text;
        }
    }
}

TEST(FilterArgs, DatesInUtcAndLocalTime) {
    // 2024-05-01 00:00:00 UTC as a FILETIME.
    constexpr uint64_t kMay1 = (1714521600ull + 11644473600ull) * 10000000ull;
    constexpr uint64_t kSecond = 10000000ull;
    struct Case {
        const char* text;
        bool end;
        uint64_t want;
    } cases[] = {
        {"2024-05-01Z", false, kMay1},
        {"2024-05-01Z", true, kMay1 + 86400 * kSecond - 1},          // the whole day
        {"2024-05-01T13:30Z", true, kMay1 + (13 * 3600 + 31 * 60) * kSecond - 1},  // the whole minute
        {"2024-05-01 13:30:15Z", false, kMay1 + (13 * 3600 + 30 * 60 + 15) * kSecond},
    };
    for (const auto& c : cases) {
        const auto r = ParseDateArg(c.text, c.end);
        ASSERT_TRUE(r.ok()) << c.text;
        EXPECT_EQ(*r, c.want) << c.text;
    }
    // These are refused: unpadded fields, 29 February in a non-leap year, month 13, hour 24,
    // trailing text, and a year before 1601.
    for (const char* bad : {"2024-5-1", "2023-02-29", "2024-13-01", "2024-05-01 24:00", "2024-05-01x", "1600-01-01"})
        EXPECT_FALSE(ParseDateArg(bad, false).ok()) << bad;

#ifndef _WIN32
    // Without "Z" the time is the machine's local time.
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    setenv("TZ", "Asia/Shanghai", 1);
    tzset();
    const auto local = ParseDateArg("2024-05-01 08:00", false);
    if (old) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
    tzset();
    ASSERT_TRUE(local.ok());
    EXPECT_EQ(*local, kMay1);
#endif
}

// States are a comma list. "recoverable" is every state but Overwritten. A trailing comma or a
// Chinese state name is refused, unlike group names.
TEST(FilterArgs, States) {
    EXPECT_EQ(*ParseStatesArg("intact"), StateBit(FileState::Intact));
    EXPECT_EQ(*ParseStatesArg("intact,no_data"), StateBit(FileState::Intact) | StateBit(FileState::NoData));
    EXPECT_EQ(*ParseStatesArg("recoverable"), kAllStates & ~StateBit(FileState::Overwritten));
    EXPECT_EQ(*ParseStatesArg("all"), kAllStates);
    EXPECT_FALSE(ParseStatesArg("intact,").ok());
    EXPECT_FALSE(ParseStatesArg("完好").ok());
}

}  // namespace
}  // namespace salvora
