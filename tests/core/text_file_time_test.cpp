// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/text/file_time.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>
#include <optional>
#include <string>
#include <vector>

// Local times through the TZ database: POSIX time zones (TZ=Europe/Berlin).
#ifndef _WIN32
namespace salvora {
namespace {

// Runs the test body in a given time zone and puts the old one back.
class InTimeZone {
public:
    explicit InTimeZone(const char* tz) {
        if (const char* old = std::getenv("TZ")) m_old = old;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    ~InTimeZone() {
        if (m_old) ::setenv("TZ", m_old->c_str(), 1);
        else ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> m_old;
};

constexpr uint64_t FromUnix(int64_t secs) {
    return static_cast<uint64_t>(secs * 10000000 + kFileTimeUnixEpoch);
}

struct TimeCase {
    const char* name;
    uint64_t fileTime;
    const char* berlin;
};

class FormatFileTimeBerlin : public ::testing::TestWithParam<TimeCase> {};

TEST_P(FormatFileTimeBerlin, Local) {
    InTimeZone tz("Europe/Berlin");
    EXPECT_EQ(FormatFileTime(GetParam().fileTime), GetParam().berlin);
}

// Each time takes the offset in force on its own date, whatever today's is.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatFileTimeBerlin,
    ::testing::Values(
        TimeCase{"Zero", 0, ""},
        TimeCase{"Winter", FromUnix(1672574400), "2023-01-01 13:00:00"},       // 12:00 UTC, CET
        TimeCase{"Summer", FromUnix(1688212800), "2023-07-01 14:00:00"},       // 12:00 UTC, CEST
        // 2023-03-26 01:00 UTC: the clocks jump from 02:00 to 03:00.
        TimeCase{"BeforeSpringChange", FromUnix(1679792399), "2023-03-26 01:59:59"},
        TimeCase{"AtSpringChange", FromUnix(1679792400), "2023-03-26 03:00:00"},
        // 2023-10-29 01:00 UTC: 03:00 CEST becomes 02:00 CET.
        TimeCase{"BeforeAutumnChange", FromUnix(1698541199), "2023-10-29 02:59:59"},
        TimeCase{"AtAutumnChange", FromUnix(1698541200), "2023-10-29 02:00:00"},
        // Fractions of a second are dropped, not rounded.
        TimeCase{"Fraction", FromUnix(1672574400) + 9999999, "2023-01-01 13:00:00"},
        // Fields are zero-padded; the year has four digits.
        TimeCase{"Padding", FromUnix(-2208988800 + 3600 * 4 + 61), "1900-01-01 05:01:01"},
        // No calendar holds FILETIMEs of 2^63 and above.
        TimeCase{"Unconvertible", 0x8000000000000000ull, "0000-00-00 00:00:00"},
        TimeCase{"Largest", ~0ull, "0000-00-00 00:00:00"}),
    [](const auto& info) { return info.param.name; });

TEST_P(FormatFileTimeBerlin, ManyAtOnceAsOne) {
    InTimeZone tz("Europe/Berlin");
    LocalTimeFormatter many;
    EXPECT_EQ(many.Format(GetParam().fileTime), GetParam().berlin);
    EXPECT_EQ(many.Format(GetParam().fileTime), GetParam().berlin);  // the hour known now
}

// The formatter keeps one offset per hour: every time, in any order, must
// still read as FormatFileTime writes it, in zones with clock changes of an
// hour, of half an hour (Lord Howe), offsets of 5:45 and -3:30, and one
// whose clock counts leap seconds.
TEST(LocalTimeFormatter, SameTextsAsFormatFileTime) {
    const int64_t changes[] = {1679792400, 1698541200, 1648900800, 1664629200, 1678604400, 1699164000};
    for (const char* zone : {"Europe/Berlin", "Australia/Lord_Howe", "Asia/Kathmandu", "America/St_Johns", "UTC",
                             "right/Europe/London"}) {
        SCOPED_TRACE(zone);
        InTimeZone tz(zone);
        LocalTimeFormatter many;
        std::vector<int64_t> times;
        for (int64_t t = 1640995200; t < 1704067200; t += 7919) times.push_back(t);  // 2022-2023, 2.2 h apart
        for (int64_t c : changes)
            for (int64_t t = c - 3 * 3600; t <= c + 3 * 3600; t += 61) times.push_back(t);
        // A leap second (2016-12-31 23:59:60 UTC) and far years.
        for (int64_t t = 1483228800 - 5; t < 1483228800 + 5; ++t) times.push_back(t);
        for (int64_t t : {int64_t{-11644473600}, int64_t{-5000000000}, int64_t{0}, int64_t{253402300799},
                          int64_t{253402300800}})
            times.push_back(t);
        // Back and forth, so that hours are met again out of order.
        for (size_t i = 0; i < times.size(); i += 3) times.push_back(times[times.size() - 1 - i]);
        for (int64_t t : times) {
            const uint64_t ft = FromUnix(t) + static_cast<uint64_t>(t & 0xFFFFF);  // some sub-second part
            ASSERT_EQ(many.Format(ft), FormatFileTime(ft)) << t;
        }
        EXPECT_EQ(many.Format(0), "");
        EXPECT_EQ(many.Format(~0ull), "0000-00-00 00:00:00");
    }
}

TEST(FormatFileTimeIso, IsUtcWithSevenDecimals) {
    InTimeZone tz("Europe/Berlin");
    EXPECT_EQ(FormatFileTimeIso(FromUnix(1688212800) + 1234567), "2023-07-01T12:00:00.1234567Z");
    EXPECT_EQ(FormatFileTimeIso(0), "");
}

// The date of the last day is kept between calls: alternating days, and
// days outside the years written by hand, must not take a stale one.
TEST(FormatFileTimeIso, DaysInTurn) {
    const uint64_t day = 86400ull * 10000000;
    const uint64_t t = FromUnix(1688212800) + 1234567;
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(FormatFileTimeIso(t), "2023-07-01T12:00:00.1234567Z");
        EXPECT_EQ(FormatFileTimeIso(t + day), "2023-07-02T12:00:00.1234567Z");
        EXPECT_EQ(FormatFileTimeIso(t + day - 1), "2023-07-02T12:00:00.1234566Z");
        EXPECT_EQ(FormatFileTimeIso(t - 432001234568ull), "2023-06-30T23:59:59.9999999Z");
        EXPECT_EQ(FormatFileTimeIso(1), "1601-01-01T00:00:00.0000001Z");
        // Written one after the other, as a listing's line takes them.
        char text[1 + 2 * kFileTimeIsoMaxBytes] = {'x'};
        char* end = PutFileTimeIso(PutFileTimeIso(text + 1, t), 1);
        EXPECT_EQ(std::string(text, end), "x2023-07-01T12:00:00.1234567Z1601-01-01T00:00:00.0000001Z");
        // Past 9999: the general path, and the next day is computed afresh.
        EXPECT_NE(FormatFileTimeIso(uint64_t{1} << 62).rfind("16", 0), std::string::npos);
        // Listings write these in place, in room of kFileTimeIsoMaxBytes.
        EXPECT_LT(FormatFileTimeIso(~0ull).size(), kFileTimeIsoMaxBytes);
    }
}

}  // namespace
}  // namespace salvora
#endif
