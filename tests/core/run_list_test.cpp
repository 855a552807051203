// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ntfs/run_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace salvora::ntfs {
namespace {

// Each value becomes one byte, so the cases below can spell run lists as short hex literals.
std::vector<std::byte> B(std::initializer_list<int> v) {
    std::vector<std::byte> out;
    for (int x : v) out.push_back(std::byte(x));
    return out;
}

// The name also becomes the generated test's name. The expected runs read {first VCN, LCN, cluster
// count, sparse}.
struct RunCase {
    const char* name;
    std::vector<std::byte> bytes;
    std::vector<Run> expected;
};

class DecodeRunListOk : public ::testing::TestWithParam<RunCase> {};

// ASSERT ends the test on failure, so *r is never read from a failed result.
TEST_P(DecodeRunListOk, Decodes) {
    auto r = DecodeRunList(GetParam().bytes);
    ASSERT_TRUE(r.ok()) << r.error().message;
    EXPECT_EQ(*r, GetParam().expected);
}

// In a header byte, the low nibble is the length width and the high nibble the offset width. In
// neg3 the second offset, 00 00 F0, is -0x100000, so 0x700000 becomes 0x600000. In sparse, the run
// after the hole adds 2 to 0x40, the last real LCN.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeRunListOk,
    ::testing::Values(
        // 16 clusters at +256, then 8 clusters at -16 from there.
        RunCase{"relative", B({0x21, 0x10, 0x00, 0x01, 0x11, 0x08, 0xF0, 0x00}),
                {{0, 256, 16, false}, {16, 240, 8, false}}},
        // 3-byte negative offset: top bit is the sign whatever the width.
        RunCase{"neg3", B({0x31, 0x04, 0x00, 0x00, 0x70, 0x31, 0x04, 0x00, 0x00, 0xF0, 0x00}),
                {{0, 0x700000, 4, false}, {4, 0x600000, 4, false}}},
        // Offset width 0 is a hole: it does not read the previous run again.
        RunCase{"sparse", B({0x11, 0x02, 0x40, 0x01, 0x05, 0x11, 0x01, 0x02, 0x00}),
                {{0, 0x40, 2, false}, {2, 0, 5, true}, {7, 0x42, 1, false}}},
        // 8-byte length and 5-byte offset (beyond 32 bits).
        RunCase{"wide", B({0x58, 0, 0, 0, 0, 1, 0, 0, 0, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00}),
                {{0, 0x200000000ull, 0x100000000ull, false}}},
        RunCase{"empty", B({0x00}), {}}),
    [](const auto& info) { return info.param.name; });

// offset is the input position where the decoder reports the fault. It is the header byte for an
// unusable width, the length field for a zero length, the offset field when the LCN would drop
// below zero, and the end of the input when no 0x00 terminator appears.
struct BadCase {
    const char* name;
    std::vector<std::byte> bytes;
    ErrorCode code;
    uint64_t offset;
};

class DecodeRunListBad : public ::testing::TestWithParam<BadCase> {};

TEST_P(DecodeRunListBad, Fails) {
    auto r = DecodeRunList(GetParam().bytes);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, GetParam().code);
    EXPECT_EQ(r.error().offset, GetParam().offset);
}

// In past_end, header 0x21 needs three bytes after it but only two remain.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeRunListBad,
    ::testing::Values(BadCase{"no_end", B({0x11, 0x01, 0x01}), ErrorCode::BadRunList, 3},
                      BadCase{"past_end", B({0x21, 0x01, 0x01}), ErrorCode::BadRunList, 0},
                      BadCase{"zero_len_width", B({0x10, 0x01, 0x00}), ErrorCode::BadRunList, 0},
                      BadCase{"zero_length", B({0x11, 0x00, 0x01, 0x00}), ErrorCode::BadRunList, 1},
                      BadCase{"before_zero", B({0x11, 0x01, 0xFF, 0x00}), ErrorCode::BadRunList, 2},
                      BadCase{"width9", B({0x19, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}), ErrorCode::BadRunList, 0}),
    [](const auto& info) { return info.param.name; });

// Run 0 maps VCNs 0..3 to 100..103, and VCN 8 gives 50 + (8 - 6) = 52. VCN 4 falls in the hole and
// 9 lies past the last run (6 + 3), so both give nullopt.
TEST(RunList, VcnToLcn) {
    std::vector<ntfs::Run> runs = {{0, 100, 4, false}, {4, 0, 2, true}, {6, 50, 3, false}};
    EXPECT_EQ(VcnToLcn(runs, 0), 100u);
    EXPECT_EQ(VcnToLcn(runs, 3), 103u);
    EXPECT_EQ(VcnToLcn(runs, 4), std::nullopt);
    EXPECT_EQ(VcnToLcn(runs, 8), 52u);
    EXPECT_EQ(VcnToLcn(runs, 9), std::nullopt);
}

}  // namespace
}  // namespace salvora::ntfs
