// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/common/compact_string.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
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

// Texts carved from a thread's chunks (Written): many chunks' worth, made on
// a helper thread, let go partly while it still carves, the rest after it
// ended, in an order of their own; each keeps its bytes until then. Under
// the address sanitizer this also shows every chunk freed once, and none
// left behind.
TEST(CompactString, CarvedTextsOutliveTheirNeighboursAndTheirThread) {
    constexpr size_t kTexts = 20000;  // about 600 KB: several chunks
    auto text = [](size_t i) {
        // Every length from 1 up to past what is carved (1024), now and then.
        const size_t length = i % 500 == 0 ? 1000 + i % 50 : 1 + i % 40;
        return std::string(length, static_cast<char>('a' + i % 26)) + std::to_string(i);
    };
    std::vector<CompactString> texts(kTexts);
    std::thread maker([&] {
        for (size_t i = 0; i < kTexts; ++i) {
            const std::string t = text(i);
            texts[i] = CompactString::Written(t.size(), [&](char* p) {
                std::memcpy(p, t.data(), t.size());
                return true;
            });
            // Every third of the texts made so far goes while chunks are carved.
            if (i % 3 == 2) texts[i - 1].clear();
        }
        // A text given up on takes nothing.
        EXPECT_TRUE(CompactString::Written(10, [](char*) { return false; }).empty());
    });
    maker.join();
    for (size_t i = 0; i < kTexts; ++i) {
        if (i % 3 == 1 && i + 1 < kTexts) {
            EXPECT_TRUE(texts[i].empty());
            continue;
        }
        ASSERT_EQ(texts[i], text(i)) << i;
        ASSERT_EQ(texts[i].c_str()[texts[i].size()], '\0');
    }
    // A copy, and a text given a block of its own, stay when their chunk goes.
    CompactString copy = texts[3];
    CompactString own = std::move(texts[5]);
    const char* carvedBytes = own.data();
    own.OwnBlock();
    EXPECT_NE(own.data(), carvedBytes);
    const CompactString carved = std::move(texts[6]);
    EXPECT_EQ(carved, text(6));
    for (size_t i = 0; i < kTexts; i += 2) texts[i].clear();
    texts.clear();
    EXPECT_EQ(copy, text(3));
    EXPECT_EQ(own, text(5));
    // Carved blocks go back on any thread, with their chunk's last one.
    std::thread([c = std::move(copy)]() mutable { c.clear(); }).join();
}

}  // namespace
}  // namespace salvora
