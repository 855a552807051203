// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/text/file_time.h"

#include <cstdio>
#include <cstdint>
#include <ctime>

namespace salvora {
namespace {

// Splits a FILETIME into Unix seconds (floor) and the 100-ns remainder.
void Split(uint64_t ft, int64_t& secs, uint32_t& frac) {
    const int64_t rel = static_cast<int64_t>(ft) - kFileTimeUnixEpoch;
    // FILETIMEs above 2^63 are not valid times; treat them as their signed value.
    secs = rel / 10000000;
    int64_t rem = rel % 10000000;
    if (rem < 0) {
        rem += 10000000;
        --secs;
    }
    frac = static_cast<uint32_t>(rem);
}

bool ToTm(int64_t secs, bool local, std::tm& tm) {
    const std::time_t t = static_cast<std::time_t>(secs);
#ifdef _WIN32
    return (local ? localtime_s(&tm, &t) : gmtime_s(&tm, &t)) == 0;
#else
    return (local ? localtime_r(&t, &tm) : gmtime_r(&t, &tm)) != nullptr;
#endif
}

}  // namespace

std::string FormatFileTime(uint64_t ft) {
    if (ft == 0) return {};
    // Windows turns no FILETIME of 2^63 or more into calendar fields; such a
    // time shows as zeros, never as a made-up date.
    static constexpr const char* kUnconvertible = "0000-00-00 00:00:00";
    if (ft > static_cast<uint64_t>(INT64_MAX)) return kUnconvertible;
    int64_t secs;
    uint32_t frac;
    Split(ft, secs, frac);
    std::tm tm{};
    if (!ToTm(secs, true, tm)) return kUnconvertible;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

std::string FormatFileTimeIso(uint64_t ft) {
    if (ft == 0) return {};
    int64_t secs;
    uint32_t frac;
    Split(ft, secs, frac);
    std::tm tm{};
    if (!ToTm(secs, false, tm)) return {};
    char buf[80];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%07uZ", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, frac);
    return buf;
}

}  // namespace salvora
