// SPDX-License-Identifier: GPL-3.0-or-later
// UTF-16LE names as the rows keep them, in UTF-8.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ntfs/names.h"

namespace salvora {
namespace {

std::vector<std::byte> Utf16le(const std::u16string& s) {
    std::vector<std::byte> out;
    for (char16_t c : s) {
        out.push_back(std::byte(c & 0xFF));
        out.push_back(std::byte(c >> 8));
    }
    return out;
}

// ASCII goes several units at a time: every other unit must stop that at
// the right place, wherever it falls against those groups.
TEST(Utf16Names, EveryUnitWhereverItFalls) {
    struct Case {
        std::u16string in;
        std::string out;
    };
    const Case cases[] = {
        {u"", ""},
        {u"abc", "abc"},
        {u"abcdefgh", "abcdefgh"},
        {u"abcdefghi", "abcdefghi"},
        {u"\u007F\u007F\u007F\u007F", "\x7F\x7F\x7F\x7F"},
        {u"abc\u0080efgh", "abc\xC2\x80" "efgh"},
        {u"abcd\u0100fgh", "abcd\xC4\x80" "fgh"},
        {u"abcdefg\u20AC", "abcdefg\xE2\x82\xAC"},
        {u"ab\U0001F389cdefg", "ab\xF0\x9F\x8E\x89" "cdefg"},
        {u"abcdefg\U0001F389", "abcdefg\xF0\x9F\x8E\x89"},
        {u"照片 2013.txt", "照片 2013.txt"},
        // Unpaired surrogates: U+FFFD each.
        {std::u16string(u"abcdefg") + char16_t(0xD83C), "abcdefg\xEF\xBF\xBD"},
        {std::u16string(u"abc") + char16_t(0xDF89) + u"defgh", "abc\xEF\xBF\xBD" "defgh"},
        {std::u16string(u"abcd") + char16_t(0xD83C) + u"efgh", "abcd\xEF\xBF\xBD" "efgh"},
    };
    for (const Case& c : cases) {
        const std::vector<std::byte> in = Utf16le(c.in);
        EXPECT_EQ(ntfs::Utf16ToUtf8(in), c.out);
        std::string appended = "x";
        ntfs::AppendUtf16AsUtf8(appended, in);
        EXPECT_EQ(appended, "x" + c.out);
        EXPECT_EQ(ntfs::Utf16ToCompactUtf8(in), c.out);
    }
}

}  // namespace
}  // namespace salvora
