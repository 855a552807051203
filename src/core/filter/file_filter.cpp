// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/filter/file_filter.h"

#include <algorithm>
#include <charconv>
#include <ctime>

namespace salvora {
namespace {

// FILETIME ticks (100 ns) per second, and seconds from 1601 to 1970.
constexpr uint64_t kTicksPerSecond = 10000000;
// 369 years, 89 of them leap: 134,774 days of 86,400 seconds.
constexpr int64_t kUnixEpochSeconds = 11644473600;

// Every parse error is InvalidArgument with a message alone; offset, expected and actual stay
// zero.
Error Bad(std::string message) { return Error::Make(ErrorCode::InvalidArgument, std::move(message)); }

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so the leap day is the last day of its year. For 1970-01-01, y
    // becomes 1969, era 4, yoe 369, doy 306, doe 135080, and 4·146097 + 135080 − 719468 = 0.
    y -= m <= 2;
    // Rounds the era down for negative years as well.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Needs exactly `digits` ASCII digits; on failure s is left as it was, though out may hold a
// partial value.
bool ReadNumber(std::string_view& s, size_t digits, int& out) {
    if (s.size() < digits) return false;
    out = 0;
    for (size_t i = 0; i < digits; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        out = out * 10 + (s[i] - '0');
    }
    s.remove_prefix(digits);
    return true;
}

// Consumes c only when it is the next character.
bool Take(std::string_view& s, char c) {
    if (s.empty() || s.front() != c) return false;
    s.remove_prefix(1);
    return true;
}

// Backslashes in the path pattern become kFolderSeparator, so either slash may be typed.
std::string PathForm(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c == '\\') c = kFolderSeparator;
    return out;
}

}  // namespace

FileState FileStateOf(const DeletedFileInfo& f) {
    // The state the walk worked out; before that, what the record alone tells.
    if (f.State != FileState::Unknown) return f.State;
    // Damaged is checked before NoData, so a damaged record with no data counts as Damaged.
    if (f.Damaged) return FileState::Damaged;
    if (!f.HasData || f.Size == 0) return FileState::NoData;
    return FileState::Unknown;
}

// A state set holding every kAllStates bit filters nothing; bits outside kAllStates are ignored.
bool FileFilter::IsEmpty() const {
    return name.empty() && path.empty() && !type && !minSize && !maxSize && !since && !until &&
           (states & kAllStates) == kAllStates && under.empty();
}

// Whether the filter is empty is worked out once, so Matches can pass every file at once.
FilterMatcher::FilterMatcher(FileFilter filter)
    : m_filter(std::move(filter)), m_name(m_filter.name), m_path(PathForm(m_filter.path)), m_all(m_filter.IsEmpty()) {}

// Each folder is judged once and the answer cached by its Id; later files in the same folder reuse
// it.
bool FilterMatcher::FolderMatches(const FolderRef& folder) const {
    // With neither a path pattern nor an `under` folder nothing is cached.
    if (m_path.empty() && m_filter.under.empty()) return true;
    const auto [it, added] = m_folders.try_emplace(folder.Id());
    if (added) {
        bool ok = m_filter.under.empty() || folder.IsWithin(m_filter.under);
        if (ok && !m_path.empty()) ok = m_path.Matches(folder.ShownText());
        it->second = {folder, ok};
    }
    return it->second.matches;
}

bool FilterMatcher::Matches(const DeletedFileInfo& f) const {
    if (m_all) return true;
    const FileFilter& c = m_filter;
    // Cheap number checks run first, the folder check (cached) and name match last; all bounds are
    // inclusive.
    if (c.minSize && f.Size < *c.minSize) return false;
    if (c.maxSize && f.Size > *c.maxSize) return false;
    if (c.since && f.ModificationTime < *c.since) return false;
    if (c.until && f.ModificationTime > *c.until) return false;
    // The state test runs only when some state is left out.
    if ((c.states & kAllStates) != kAllStates && !(c.states & StateBit(FileStateOf(f)))) return false;
    if (c.type && TypeGroupOf(f.FileName) != *c.type) return false;
    if (!FolderMatches(f.Folder)) return false;
    // A stream's row answers to its file's name too ("*.txt" takes the
    // streams of a.txt) and to its whole "name:stream".
    return m_name.Matches(f.FileName) || (f.StreamNameBytes && m_name.Matches(BaseName(f)));
}

// A decimal count with an optional binary unit: "10M" gives 10 << 20 = 10485760. A sign, a space,
// "1.5G" or a unit of "B" alone is refused.
Result<uint64_t> ParseSizeArg(std::string_view text) {
    uint64_t value = 0;
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, value);
    if (ec == std::errc::result_out_of_range) return Bad("大小超出范围: " + std::string(text));
    if (ec != std::errc() || p == text.data()) return Bad("不是大小: " + std::string(text));
    std::string_view unit(p, static_cast<size_t>(end - p));
    // Only a two-character unit loses its B or b, so "KB" and "kb" become K.
    if (!unit.empty() && (unit.back() == 'B' || unit.back() == 'b') && unit.size() == 2) unit.remove_suffix(1);
    unsigned shift = 0;
    if (unit.empty()) shift = 0;
    else if (unit == "K" || unit == "k") shift = 10;
    else if (unit == "M" || unit == "m") shift = 20;
    else if (unit == "G" || unit == "g") shift = 30;
    else if (unit == "T" || unit == "t") shift = 40;
    else return Bad("不是大小: " + std::string(text));
    // UINT64_MAX >> 40 is 16777215, so "16777215T" is taken and "16777216T" refused.
    if (shift && value > (UINT64_MAX >> shift)) return Bad("大小超出范围: " + std::string(text));
    return value << shift;
}

// Accepts YYYY-MM-DD, then optionally " HH:MM" or "THH:MM" with ":SS", then an optional "Z" for
// UTC; the result is FILETIME ticks.
Result<uint64_t> ParseDateArg(std::string_view text, bool endOfDay) {
    std::string_view s = text;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
    const Error bad = Bad("不是日期(应为 YYYY-MM-DD[ HH:MM[:SS]]): " + std::string(text));
    if (!ReadNumber(s, 4, y) || !Take(s, '-') || !ReadNumber(s, 2, mo) || !Take(s, '-') || !ReadNumber(s, 2, d))
        return bad;
    bool timeGiven = false, secondsGiven = false;
    if (Take(s, ' ') || Take(s, 'T')) {
        if (!ReadNumber(s, 2, h) || !Take(s, ':') || !ReadNumber(s, 2, mi)) return bad;
        if (Take(s, ':')) {
            if (!ReadNumber(s, 2, sec)) return bad;
            secondsGiven = true;
        }
        timeGiven = true;
    }
    const bool utc = Take(s, 'Z');
    if (!s.empty()) return bad;
    // February allows 29 here; the leap test below refuses it in other years.
    static constexpr int kMonthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    // Years before 1601 lie before tick zero.
    if (y < 1601 || mo < 1 || mo > 12 || d < 1 || d > kMonthDays[mo - 1] || (mo == 2 && d == 29 && !leap) ||
        h > 23 || mi > 59 || sec > 59)
        return bad;
    // A date-only end bound means the last second of that day.
    if (!timeGiven && endOfDay) {
        h = 23;
        mi = 59;
        sec = 59;
    }
    int64_t unixSeconds = 0;
    if (utc) {
        unixSeconds = DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 + h * 3600 +
                      mi * 60 + sec;
    } else {
        std::tm tm{};
        tm.tm_year = y - 1900;
        tm.tm_mon = mo - 1;
        tm.tm_mday = d;
        tm.tm_hour = h;
        tm.tm_min = mi;
        tm.tm_sec = sec;
        tm.tm_isdst = -1;  // the offset in force on that day
        const std::time_t t = std::mktime(&tm);
        if (t == static_cast<std::time_t>(-1)) {
            // Outside what the C library converts: take it as UTC.
            unixSeconds = DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 +
                          h * 3600 + mi * 60 + sec;
        } else {
            unixSeconds = static_cast<int64_t>(t);
        }
    }
    // 1970-01-01Z gives 11644473600 × 10^7 = 116444736000000000 ticks.
    const uint64_t ticks = static_cast<uint64_t>(unixSeconds + kUnixEpochSeconds) * kTicksPerSecond;
    // An end bound takes in the whole of its last second (or minute): file
    // times run to 100 ns.
    if (!endOfDay) return ticks;
    // "2024-05-01" as an end gives 23:59:59.9999999; "… 10:30" takes the whole minute up to
    // 10:30:59.9999999.
    return ticks + (timeGiven && !secondsGiven ? 60 : 1) * kTicksPerSecond - 1;
}

// Comma-separated keys are ORed together, so repeats do no harm; an empty key (as in "a,,b" or "")
// is refused, and the message then quotes the whole text.
Result<StateSet> ParseStatesArg(std::string_view text) {
    StateSet set = 0;
    size_t from = 0;
    for (;;) {
        // With no further comma the last key runs to the end of the text.
        const size_t comma = std::min(text.find(',', from), text.size());
        const std::string_view key = text.substr(from, comma - from);
        FileState s{};
        if (key == "all") set |= kAllStates;
        else if (key == "recoverable") set |= kRecoverableStates;
        else if (StateFromKey(key, s)) set |= StateBit(s);
        else return Bad("不是文件状态: " + std::string(key.empty() ? text : key));
        if (comma == text.size()) break;
        from = comma + 1;
    }
    return set;
}

}  // namespace salvora
