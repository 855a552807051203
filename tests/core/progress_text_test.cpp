// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdint>

#include "core/text/progress_text.h"

namespace salvora {
namespace {

// The cases show the rounding steps: under 50 s it rounds up to a multiple of 5 (0 and 1 give 5,
// 46 gives 50). From 56 s it shows whole minutes, rounded to nearest (89 gives 1, 90 gives 2).
// From 3570 s it shows hours.
TEST(ProgressText, TimeLeftRoundsToWhatTheUserCanUse) {
    const struct {
        uint64_t seconds;
        const char* text;
    } cases[] = {
        {0, "剩余约 5 秒"},         {1, "剩余约 5 秒"},          {46, "剩余约 50 秒"},
        {56, "剩余约 1 分钟"},      {89, "剩余约 1 分钟"},       {90, "剩余约 2 分钟"},
        {3569, "剩余约 59 分钟"},   {3570, "剩余约 1 小时"},     {3600 + 5 * 60, "剩余约 1 小时 5 分钟"},
        {UINT64_MAX, nullptr},
    };
    for (const auto& c : cases) {
        // The UINT64_MAX row has no expected text, so only a non-empty result is checked.
        if (!c.text) {
            EXPECT_FALSE(FormatTimeLeft(c.seconds).empty());  // no overflow to garbage or a crash
            continue;
        }
        EXPECT_EQ(FormatTimeLeft(c.seconds), c.text) << c.seconds;
    }
}

TEST(ProgressText, NumbersAndSizes) {
    EXPECT_EQ(GroupThousands(0), "0");
    EXPECT_EQ(GroupThousands(999), "999");
    EXPECT_EQ(GroupThousands(143326), "143,326");
    EXPECT_EQ(GroupThousands(1000000), "1,000,000");
    EXPECT_EQ(FormatByteSize(1023), "1023 B");
    EXPECT_EQ(FormatByteSize(1536), "1.5 KB");
    EXPECT_EQ(FormatByteSize(1024 * 1024 - 1), "1.0 MB");  // not "1024.0 KB"
    // 1288490189 / 2^30 is about 1.2, so the unit steps up to GB.
    EXPECT_EQ(FormatByteSize(uint64_t{1288490189}), "1.2 GB");
    EXPECT_EQ(FormatByteSize(UINT64_MAX), "16.0 EB");
    EXPECT_EQ(PercentOf(37, 100), 37u);
    // A zero total gives 0 rather than dividing by zero.
    EXPECT_EQ(PercentOf(5, 0), 0u);
    // The percentage rounds down, so a nearly complete count still shows 99, not 100.
    EXPECT_EQ(PercentOf(UINT64_MAX - 1, UINT64_MAX), 99u);
    // A count above its total is held at 100.
    EXPECT_EQ(PercentOf(7, 3), 100u);
}

TEST(ProgressText, Lines) {
    EXPECT_EQ(ScanProgressText(37, 100, 60), "正在扫描... 37%, 剩余约 1 分钟");
    EXPECT_EQ(ScanProgressText(37, 100, std::nullopt), "正在扫描... 37%");
    EXPECT_EQ(RecoveryProgressText(143326, 399079, uint64_t{1288490189}, uint64_t{3435973837}, 50),
              "正在恢复... 143,326 / 399,079 个文件, 1.2 GB / 3.2 GB, 剩余约 50 秒");
}

TEST(RemainingTime, SteadyRateGivesTheTimeLeftOnceStable) {
    RemainingTime t;
    t.Start(1000, 5000);
    int64_t now = 5000;
    // Each sample moves now by 1000; the expected 97 s shows that step is one second. Every sample
    // before the kStableSamples-th one must leave the estimate empty.
    for (int i = 1; i < RemainingTime::kStableSamples; ++i) {
        now += 1000;
        t.Update(static_cast<uint64_t>(i) * 10, now);
        EXPECT_FALSE(t.SecondsLeft()) << "shown after " << i << " samples";
    }
    now += 1000;
    t.Update(30, now);
    ASSERT_TRUE(t.SecondsLeft());
    EXPECT_EQ(*t.SecondsLeft(), 97u);  // 970 units left at 10 per second
}

TEST(RemainingTime, AverageFollowsARateChangeWithoutJumping) {
    RemainingTime t;
    t.Start(100000, 0);
    uint64_t done = 0;
    int64_t now = 0;
    // After five samples, 500 of 100000 are done, so the slow estimate is about 995 s.
    for (int i = 0; i < 5; ++i) t.Update(done += 100, now += 1000);  // 100/s
    const uint64_t slow = *t.SecondsLeft();
    t.Update(done += 1000, now += 1000);  // one fast second: 1000/s
    const uint64_t after = *t.SecondsLeft();
    EXPECT_LT(after, slow);
    // Weighted, not replaced: still far above the 99 s the last rate alone gives.
    EXPECT_GT(after, 200u);
}

TEST(RemainingTime, StalledOrDoneGivesNoNonsense) {
    RemainingTime t;
    t.Start(1000, 0);
    for (int64_t now = 1000; now <= 5000; now += 1000) t.Update(0, now);
    EXPECT_FALSE(t.SecondsLeft());  // no rate, no estimate
    // Start resets the estimate for a new total of 10. The done counts 10 to 50 then pass it, and
    // the time left must come out 0 rather than wrap around.
    t.Start(10, 0);
    for (int64_t now = 1000; now <= 5000; now += 1000) t.Update(now / 100, now);  // runs past the total
    ASSERT_TRUE(t.SecondsLeft());
    EXPECT_EQ(*t.SecondsLeft(), 0u);
}

}  // namespace
}  // namespace salvora
