// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/common/compact_string.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace salvora {
namespace {

static_assert(sizeof(CompactString) == sizeof(void*));

// Texts the scan keeps: empty, ASCII, UTF-8 of several widths, a null byte
// inside (a damaged name), and one past what 16 bits count.
std::vector<std::string> Texts() {
    return {
        "",
        "a",
        "report.docx",
        "文件123.jpg",
        "\xF0\x9F\x98\x80 emoji.txt",
        std::string("a\0b", 3),
        std::string(70000, 'x'),
    };
}

TEST(CompactString, KeepsEveryByteAndAgreesWithStdString) {
    for (const std::string& t : Texts()) {
        const CompactString s(t);
        SCOPED_TRACE(t.substr(0, 20));
        EXPECT_EQ(s.size(), t.size());
        EXPECT_EQ(s.empty(), t.empty());
        EXPECT_EQ(std::string_view(s), t);
        EXPECT_EQ(s.str(), t);
        EXPECT_EQ(s.c_str()[s.size()], '\0');
        EXPECT_TRUE(s == t);
        EXPECT_TRUE(std::equal(s.begin(), s.end(), t.begin(), t.end()));

        CompactString copy = s;
        EXPECT_EQ(copy, s);
        if (!t.empty()) {
            EXPECT_NE(copy.data(), s.data());  // a block of its own
        }
        CompactString moved = std::move(copy);
        EXPECT_EQ(moved, s);
        EXPECT_TRUE(copy.empty());  // NOLINT: moved-from is empty by design

        // Ordering as std::string orders the same texts.
        for (const std::string& u : Texts()) {
            const CompactString o(u);
            EXPECT_EQ(s < o, t < u);
            EXPECT_EQ(s == o, t == u);
            EXPECT_EQ(s < u, t < u);
        }
    }
}

TEST(CompactString, AssignmentsSurviveAliasing) {
    CompactString s("name.txt");
    s = s;  // self
    EXPECT_EQ(s, "name.txt");
    s = std::string_view(s).substr(5);  // a view into its own block
    EXPECT_EQ(s, "txt");
    s += std::string_view(s);
    EXPECT_EQ(s, "txttxt");
    s += ":stream";
    EXPECT_EQ(s, "txttxt:stream");
    s = "";
    EXPECT_TRUE(s.empty());
    EXPECT_STREQ(s.c_str(), "");
    s = std::string("again");
    EXPECT_EQ(s + ".bak", "again.bak");
    EXPECT_EQ("re" + s, "reagain");
}

}  // namespace
}  // namespace salvora
