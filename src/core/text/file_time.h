// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

namespace salvora {

// FILETIME: 100-ns intervals since 1601-01-01 00:00 UTC.
inline constexpr int64_t kFileTimeUnixEpoch = 116444736000000000LL;

// Local time as "YYYY-MM-DD HH:MM:SS", converted with the time-zone rules in
// force at that instant (so daylight saving is right for every date); empty
// for a zero FILETIME.
std::string FormatFileTime(uint64_t fileTime);

// UTC as ISO 8601 with 7 decimals, "2013-05-08T12:34:56.1234567Z"; empty for 0.
std::string FormatFileTimeIso(uint64_t fileTime);
// The same text added to the end of `out` (listings print millions).
void AppendFileTimeIso(std::string& out, uint64_t fileTime);

}  // namespace salvora
