// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/text/file_time.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <ctime>

namespace salvora {
namespace {

// Splits a FILETIME into Unix seconds (floor) and the 100-ns remainder.
void Split(uint64_t ft, int64_t& secs, uint32_t& frac) {
    // Subtracted as unsigned: at 2^63 and above the signed subtraction
    // would overflow (undefined behaviour), and damaged records carry such
    // values. The cast back is modular in C++20.
    const int64_t rel = static_cast<int64_t>(ft - static_cast<uint64_t>(kFileTimeUnixEpoch));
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

// `width` decimal digits of v, zero-padded, at p.
void PutDigits(char* p, uint32_t v, int width) {
    for (int i = width - 1; i >= 0; --i, v /= 10) p[i] = static_cast<char>('0' + v % 10);
}

// "00".."99", for two digits at a time.
constexpr auto kTwoDigits = [] {
    std::array<char, 200> t{};
    for (int i = 0; i < 100; ++i) {
        t[2 * i] = static_cast<char>('0' + i / 10);
        t[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return t;
}();
// Two digits of v (below 100) at p.
void PutTwo(char* p, uint32_t v) { std::memcpy(p, &kTwoDigits[2 * v], 2); }

// The proleptic Gregorian date of a day counted from 1970-01-01, as gmtime
// gives it (H. Hinnant's days-to-civil steps).
struct CivilDate {
    int64_t year;
    int64_t month;  // 1..12
    int64_t day;    // 1..31
};
CivilDate CivilFromDays(int64_t days) {
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    return {yoe + era * 400 + (month <= 2), month, day};
}

// The day a second since 1970-01-01 falls on (rounded down, also before 1970).
int64_t DayOf(int64_t secs) { return secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400); }

// "YYYY-MM-DD" at p (10 characters), for a year of four digits.
void PutDate(char* p, const CivilDate& d) {
    PutDigits(p, static_cast<uint32_t>(d.year), 4);
    p[4] = '-';
    PutDigits(p + 5, static_cast<uint32_t>(d.month), 2);
    p[7] = '-';
    PutDigits(p + 8, static_cast<uint32_t>(d.day), 2);
}

// "HH:MM:SS" at p (8 characters) for a second of the day.
void PutClock(char* p, uint32_t daySecs) {
    PutTwo(p, daySecs / 3600);
    p[2] = ':';
    PutTwo(p + 3, daySecs / 60 % 60);
    p[5] = ':';
    PutTwo(p + 6, daySecs % 60);
}

// The seven digits of a second's 100-ns fraction (below 10^7) at p.
void PutFraction(char* p, uint32_t frac) {
    p[0] = static_cast<char>('0' + frac / 1000000);
    frac %= 1000000;
    PutTwo(p + 1, frac / 10000);
    PutTwo(p + 3, frac / 100 % 100);
    PutTwo(p + 5, frac % 100);
}

// Days since 1970-01-01 of a proleptic Gregorian date (the inverse of
// CivilFromDays).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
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

std::string_view LocalTimeFormatter::Format(uint64_t ft) {
    if (ft == 0 || ft > static_cast<uint64_t>(INT64_MAX)) {
        m_text = FormatFileTime(ft);
        return m_text;
    }
    int64_t secs;
    uint32_t frac;
    Split(ft, secs, frac);
    const int64_t hour = secs >= 0 ? secs / 3600 : -((-secs + 3599) / 3600);
    // 16384 hours: nearly two years of times before two hours share a slot.
    if (m_hours.empty()) m_hours.resize(16384);
    Hour& h = m_hours[static_cast<size_t>(hour) & (m_hours.size() - 1)];
    if (h.hour != hour) {
        // The offset at the hour's first and last second, from the fields
        // the C library gives; one hour with two offsets is left to it.
        auto offsetAt = [](int64_t t, int64_t& offset) {
            std::tm tm{};
            if (!ToTm(t, true, tm)) return false;
            const int64_t local = DaysFromCivil(int64_t{tm.tm_year} + 1900, static_cast<unsigned>(tm.tm_mon + 1),
                                                static_cast<unsigned>(tm.tm_mday)) * 86400 +
                                  tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
            offset = local - t;
            return true;
        };
        int64_t first = 0, last = 0;
        h.hour = hour;
        h.offset = offsetAt(hour * 3600, first) && offsetAt(hour * 3600 + 3599, last) && first == last &&
                           first > -86400 * 2 && first < 86400 * 2
                       ? static_cast<int32_t>(first)
                       : kMixed;
    }
    if (h.offset == kMixed) {
        m_text = FormatFileTime(ft);
        return m_text;
    }
    const int64_t local = secs + h.offset;
    const int64_t days = DayOf(local);
    const CivilDate date = CivilFromDays(days);
    // Four digits only: other years take the C library's path and its text.
    if (date.year < 1601 || date.year > 9999) {
        m_text = FormatFileTime(ft);
        return m_text;
    }
    const auto daySecs = static_cast<uint32_t>(local - days * 86400);
    PutDate(m_buf, date);
    m_buf[10] = ' ';
    PutClock(m_buf + 11, daySecs);
    return {m_buf, sizeof m_buf};
}

std::string FormatFileTimeIso(uint64_t ft) {
    char text[kFileTimeIsoMaxBytes];
    return std::string(text, PutFileTimeIso(text, ft));
}

char* PutFileTimeIso(char* out, uint64_t ft) {
    if (ft == 0) return out;
    // Listings print four of these per file, and a file's times are often
    // the same two (created and accessed, modified and changed): the texts
    // of the last two are kept.
    constexpr size_t kIsoBytes = 28;
    struct Recent {
        uint64_t ft[2] = {0, 0};
        char text[2][kIsoBytes];
        unsigned next = 0;
    };
    thread_local Recent recent;
    for (unsigned i = 0; i < 2; ++i) {
        if (recent.ft[i] == ft) {
            std::memcpy(out, recent.text[i], kIsoBytes);
            return out + kIsoBytes;
        }
    }
    int64_t secs;
    uint32_t frac;
    Split(ft, secs, frac);
    // The calendar is computed here (days to civil date, proleptic
    // Gregorian, as gmtime does) and the digits written by hand, without
    // gmtime_r and snprintf; the date of the last day asked for is kept,
    // since a file's times and a folder's files mostly fall on one day.
    // Years outside 1601..9999 take the general path below.
    const int64_t days = DayOf(secs);
    const auto daySecs = static_cast<uint32_t>(secs - days * 86400);
    struct DateText {
        int64_t days = INT64_MIN;
        bool inRange = false;
        char text[10];
    };
    thread_local DateText last;
    if (last.days != days) {
        const CivilDate date = CivilFromDays(days);
        last.days = days;
        last.inRange = date.year >= 1601 && date.year <= 9999;
        if (last.inRange) PutDate(last.text, date);
    }
    if (last.inRange) {
        std::memcpy(out, last.text, 10);
        out[10] = 'T';
        PutClock(out + 11, daySecs);
        out[19] = '.';
        PutFraction(out + 20, frac);
        out[27] = 'Z';
        const unsigned slot = recent.next;
        recent.next ^= 1;
        recent.ft[slot] = ft;
        std::memcpy(recent.text[slot], out, kIsoBytes);
        return out + kIsoBytes;
    }
    std::tm tm{};
    if (!ToTm(secs, false, tm)) return out;
    // At most 36 characters: the year's int and fields within their ranges.
    char buf[kFileTimeIsoMaxBytes];
    const int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%07uZ", tm.tm_year + 1900,
                                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, frac);
    if (n <= 0) return out;
    const size_t len = std::min(static_cast<size_t>(n), sizeof buf - 1);
    std::memcpy(out, buf, len);
    return out + len;
}

}  // namespace salvora
