// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>

#include "core/text/ansi_text.h"
#include "core/text/list_text.h"

namespace salvora {
namespace {

using namespace std::string_literals;

TEST(TrimNull, CutsAtTheFirstNul) {
    EXPECT_EQ(TrimNull("abc\0\0\0"s), "abc");
    EXPECT_EQ(TrimNull("a\0b"s), "a");
    EXPECT_EQ(TrimNull("\0abc"s), "");
    EXPECT_EQ(TrimNull("no nul"), "no nul");
    EXPECT_EQ(TrimNull(""), "");
}

struct AnsiCase {
    const char* name;
    std::string text;
    size_t bytes;
};

class AnsiLengthOf : public ::testing::TestWithParam<AnsiCase> {};

TEST_P(AnsiLengthOf, Text) { EXPECT_EQ(AnsiLength(GetParam().text), GetParam().bytes); }

INSTANTIATE_TEST_SUITE_P(
    Cases, AnsiLengthOf,
    ::testing::Values(
        AnsiCase{"Empty", "", 0}, AnsiCase{"Ascii", "report.doc", 10},
        AnsiCase{"Chinese", "宋体", 4}, AnsiCase{"Mixed", "Windows光标文件", 15},
        // Full-width forms and the GBK symbols are double-byte too.
        AnsiCase{"FullWidth", "（ＡＢ）", 8}, AnsiCase{"GbkSymbols", "°×÷§", 8},
        // The euro sign is the single byte 0x80 of code page 936.
        AnsiCase{"Euro", "€", 1},
        // Characters GBK cannot write become one "?" each.
        AnsiCase{"NotInGbk", "ÿÅ", 2}, AnsiCase{"Hangul", "한", 1},
        // Outside the BMP: one "?" per UTF-16 half.
        AnsiCase{"Emoji", "\xF0\x9F\x98\x80", 2},
        // Bytes that are not UTF-8 count one each.
        AnsiCase{"Invalid", "\xFF\xFE", 2}, AnsiCase{"Truncated", "a\xE5\xAE", 3},
        AnsiCase{"Overlong", "\xC0\xAF", 2}, AnsiCase{"Surrogate", "\xED\xA0\x80", 3}),
    [](const auto& info) { return info.param.name; });

// The widths of the parser window's copy (30 bytes) and the main list's.
TEST(GetLvwText, FillsCellsToTheWidth) {
    const std::string name26 = "文件文件文件文件文件文件文";  // 13 Chinese characters: 26 bytes
    const std::vector<std::string> header = {"文件", "实际格式"};
    const std::vector<LvwRow> rows = {
        {name26, "zip"},
        {std::string(30, 'a'), "x"},  // exactly the width: two spaces
        {std::string(31, 'b'), ""},   // the empty last cell's spaces go
    };
    EXPECT_EQ(GetLvwText(header, rows, 30, false),
              "文件" + std::string(26, ' ') + "实际格式" + std::string(22, ' ') + "\r\n" +
                  name26 + "    zip\r\n" +
                  std::string(30, 'a') + "  x\r\n" +
                  std::string(31, 'b') + "\r\n");
    EXPECT_TRUE(GetLvwText(header, rows, 30, true).starts_with(name26 + "    zip\r\n" + std::string(30, 'a')));
}

TEST(GetLvwText, EdgeShapes) {
    // No rows: the header line alone, or nothing.
    EXPECT_EQ(GetLvwText({"A"}, {}, 4, false), "A   \r\n");
    EXPECT_EQ(GetLvwText({"A"}, {}, 4, true), "");
    // No columns: an empty header line; a row still gives its text.
    EXPECT_EQ(GetLvwText({}, {{"x", "y"}}, 4, false), "\r\nx\r\n");
    // A short row gives empty cells; spaces inside a line stay.
    EXPECT_EQ(GetLvwText({"A", "B", "C"}, {{"1"}, {"1", "", "3"}}, 3, true), "1\r\n1     3\r\n");
    // A width of 0 or less puts two spaces after every cell.
    EXPECT_EQ(GetLvwText({"A", "B"}, {{"1", "2"}}, 0, false), "A  B  \r\n1  2\r\n");
    EXPECT_EQ(GetLvwText({"A"}, {{"1"}}, -5, false), "A  \r\n1\r\n");
}

}  // namespace
}  // namespace salvora
