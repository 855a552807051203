// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/common/large_integer.h"

#include <gtest/gtest.h>

namespace salvora {
namespace {

TEST(LargeInteger, AddLargeCarriesAcrossTheLowHalf) {
    // LargeInteger is built as {low, high}, and the low half adds as unsigned. 0xFFFFFC00 plus
    // 1024 reaches 2^32, so low wraps to 0 and 1 carries into high.
    EXPECT_EQ(AddLarge({-1024, 0}, 1024), (LargeInteger{0, 1}));
    // 2147482624 + 1024 = 2147483648 stays below 2^32, so no carry reaches high. The low half just
    // reads back as INT32_MIN.
    EXPECT_EQ(AddLarge({2147483647 - 1023, 5}, 1024), (LargeInteger{INT32_MIN, 5}));
    EXPECT_EQ(AddLarge({7, 5}, 0), (LargeInteger{7, 5}));
}

TEST(LargeInteger, CompareIsUnsigned64) {
    // A high half of -1 compares as 0xFFFFFFFF, so it ranks above zero rather than below.
    EXPECT_EQ(CompareLarge({0, -1}, {0, 0}), 1);
    EXPECT_EQ(CompareLarge({-1, 0}, {0, 1}), -1);
    EXPECT_EQ(CompareLarge({3, 4}, {3, 4}), 0);
}

TEST(LargeInteger, HexPad8) {
    EXPECT_EQ(HexPad8(255), "000000FF");
    EXPECT_EQ(HexPad8(-1), "FFFFFFFF");
}

TEST(LargeInteger, ClusterToOffset) {
    const auto v = ClusterToOffset({786432, 0}, 4096);
    // 786432 * 4096 = 3221225472 = 0xC0000000 fits in the low half, which as int32 is -1073741824,
    // with high left at 0.
    EXPECT_EQ(v, (LargeInteger{-1073741824, 0}));
    EXPECT_EQ(ClusterToOffset({10, 0}, 512).ToU64(), 5120u);
}

TEST(LargeInteger, FormatSize) {
    EXPECT_EQ(FormatSize(LargeInteger{0, 0}), "0");
    EXPECT_EQ(FormatSize(LargeInteger{-1, 0}), "4294967295");
    EXPECT_EQ(FormatSize(LargeInteger{0, 1}), "4294967296");
    EXPECT_EQ(FormatSize(LargeInteger{0, -1}), "");
    // Exact above 2^53, where a double would round.
    EXPECT_EQ(FormatSize(uint64_t{9007199254740993ull}), "9007199254740993");
}

}  // namespace
}  // namespace salvora
