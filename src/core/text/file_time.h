// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace salvora {

// FILETIME: 100-ns intervals since 1601-01-01 00:00 UTC.
inline constexpr int64_t kFileTimeUnixEpoch = 116444736000000000LL;

// Local time as "YYYY-MM-DD HH:MM:SS", converted with the time-zone rules in
// force at that instant (so daylight saving is right for every date); empty
// for a zero FILETIME.
std::string FormatFileTime(uint64_t fileTime);

// FormatFileTime for many times in a row (a list of a million rows copied
// as text): the same texts, with the local offset from UTC asked of the C
// library once per hour of UTC met instead of once per time. An hour whose
// offset changes within it (a clock change, a leap second) takes
// FormatFileTime itself. One object serves one thread and keeps the zone's
// rules as it found them: make one per job, not one for the program's life.
class LocalTimeFormatter {
public:
    // The text FormatFileTime gives; valid until the next call.
    std::string_view Format(uint64_t fileTime);

private:
    struct Hour {
        int64_t hour = INT64_MIN;  // Unix hours
        int32_t offset = 0;        // local minus UTC, seconds; kMixed: not one offset
    };
    static constexpr int32_t kMixed = INT32_MIN;
    std::vector<Hour> m_hours;  // direct-mapped by hour
    std::string m_text;
    char m_buf[19] = {};
};

// UTC as ISO 8601 with 7 decimals, "2013-05-08T12:34:56.1234567Z"; empty for 0.
std::string FormatFileTimeIso(uint64_t fileTime);
// The same text written at `out` (listings print millions), which has room
// for kFileTimeIsoMaxBytes; returns its end.
constexpr size_t kFileTimeIsoMaxBytes = 48;
char* PutFileTimeIso(char* out, uint64_t fileTime);

}  // namespace salvora
