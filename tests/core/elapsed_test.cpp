// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/text/elapsed.h"

#include <gtest/gtest.h>

namespace salvora {
namespace {

struct ElapsedCase {
    int32_t seconds;
    const char* text;
};

class FormatElapsedTest : public ::testing::TestWithParam<ElapsedCase> {};

TEST_P(FormatElapsedTest, Text) {
    EXPECT_EQ(FormatElapsed(GetParam().seconds), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormatElapsedTest,
    ::testing::Values(ElapsedCase{0, ""},            // a scan under one second
                      ElapsedCase{1, "1秒"},
                      ElapsedCase{59, "59秒"},        // one below a minute
                      ElapsedCase{60, "1分"},         // zero seconds left out
                      ElapsedCase{61, "1分1秒"},
                      ElapsedCase{3599, "59分59秒"},  // one below an hour
                      ElapsedCase{3600, "1小时"},      // zero minutes and seconds left out
                      ElapsedCase{3601, "1小时1秒"},   // zero minutes left out between
                      ElapsedCase{3661, "1小时1分1秒"},
                      ElapsedCase{90000, "25小时"},    // hours do not roll into days
                      ElapsedCase{2147483647, "596523小时14分7秒"}));  // the type's maximum

}  // namespace
}  // namespace salvora
