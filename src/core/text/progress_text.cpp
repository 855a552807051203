// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/text/progress_text.h"

#include <cmath>
#include <cstdio>

namespace salvora {
namespace {

// Weight of the newest sample in the moving average.
constexpr double kSmoothing = 0.3;

// The separator and the time text are added only when an estimate exists.
std::string WithTimeLeft(std::string text, std::optional<uint64_t> secondsLeft) {
    if (secondsLeft) text += ", " + FormatTimeLeft(*secondsLeft);
    return text;
}

}  // namespace

std::string FormatTimeLeft(uint64_t seconds) {
    if (seconds < 60) {
        // This rounds up to a multiple of 5: 41 gives 45 and 0 gives 5. Anything from 56 to 59
        // reaches 60 and shows the one-minute text instead.
        const uint64_t s = seconds == 0 ? 5 : (seconds + 4) / 5 * 5;
        return s >= 60 ? "剩余约 1 分钟" : "剩余约 " + std::to_string(s) + " 秒";
    }
    // This rounds to the nearest minute: 89 s gives 1 and 90 s gives 2. Anything from 3570 s up
    // rounds to 60 and goes on to the hours branch.
    const uint64_t minutes = (seconds + 30) / 60;
    if (minutes < 60) return "剩余约 " + std::to_string(minutes) + " 分钟";
    const uint64_t h = minutes / 60;
    const uint64_t m = minutes % 60;
    std::string text = "剩余约 " + std::to_string(h) + " 小时";
    if (m != 0) text += " " + std::to_string(m) + " 分钟";
    return text;
}

std::string GroupThousands(uint64_t n) {
    std::string digits = std::to_string(n);
    // Commas are inserted from the right, so each insert lies to the left of the groups already
    // done. For example, "1234567" becomes "1234,567" and then "1,234,567".
    for (size_t i = digits.size(); i > 3; i -= 3) digits.insert(i - 3, 1, ',');
    return digits;
}

std::string FormatByteSize(uint64_t bytes) {
    static const char* const kUnits[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    if (bytes < 1024) return std::to_string(bytes) + " B";
    double v = static_cast<double>(bytes) / 1024;
    size_t unit = 0;
    // Rounded to one decimal, 1023.96 KB would print as "1024.0 KB".
    while (v >= 1023.95 && unit + 1 < std::size(kUnits)) {
        v /= 1024;
        ++unit;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f %s", v, kUnits[unit]);
    return buf;
}

unsigned PercentOf(uint64_t done, uint64_t total) {
    if (total == 0) return 0;
    if (done >= total) return 100;
    // done * 100 overflows near 2^64; long double keeps 64 bits of mantissa.
    return static_cast<unsigned>(static_cast<long double>(done) * 100 / static_cast<long double>(total));
}

std::string ScanProgressText(uint64_t walked, uint64_t total, std::optional<uint64_t> secondsLeft) {
    return PassProgressText("正在扫描...", walked, total, secondsLeft);
}

std::string RecoveryProgressText(uint64_t files, uint64_t totalFiles, uint64_t bytes, uint64_t totalBytes,
                                 std::optional<uint64_t> secondsLeft) {
    return WithTimeLeft("正在恢复... " + GroupThousands(files) + " / " + GroupThousands(totalFiles) +
                            " 个文件, " + FormatByteSize(bytes) + " / " + FormatByteSize(totalBytes),
                        secondsLeft);
}

std::string PassProgressText(const std::string& label, uint64_t done, uint64_t total,
                             std::optional<uint64_t> secondsLeft) {
    return WithTimeLeft(label + " " + std::to_string(PercentOf(done, total)) + "%", secondsLeft);
}

// Start resets every field, including the rate and the sample count, so one operation's estimate
// never leaks into the next. The first interval is measured from `nowMs`.
void RemainingTime::Start(uint64_t total, int64_t nowMs) {
    *this = {};
    m_total = total;
    m_sampleAt = nowMs;
}

void RemainingTime::Update(uint64_t done, int64_t nowMs) {
    // Clamping to the total keeps `m_total - m_done` in SecondsLeft from wrapping below zero.
    m_done = done < m_total ? done : m_total;
    const int64_t dt = nowMs - m_sampleAt;
    // A call that comes sooner than kSampleMs after the last sample only records `done`, and the
    // interval keeps growing.
    if (dt < kSampleMs) return;
    // A `done` that goes backwards counts as no progress rather than a huge unsigned difference.
    const uint64_t moved = m_done > m_sampleDone ? m_done - m_sampleDone : 0;
    const double rate = static_cast<double>(moved) / static_cast<double>(dt);
    // The first sample is taken as it is. After that, an old rate of 2.0 and a new rate of 1.0
    // give 0.3*1.0 + 0.7*2.0 = 1.7.
    m_rate = m_samples == 0 ? rate : kSmoothing * rate + (1 - kSmoothing) * m_rate;
    ++m_samples;
    m_sampleDone = m_done;
    m_sampleAt = nowMs;
}

std::optional<uint64_t> RemainingTime::SecondsLeft() const {
    // Three samples take at least three seconds after Start.
    if (m_samples < kStableSamples || m_rate <= 0) return std::nullopt;
    const double ms = static_cast<double>(m_total - m_done) / m_rate;
    // A stalled source gives absurd figures; beyond a few days they mean nothing.
    if (!std::isfinite(ms) || ms / 1000 > 1e7) return std::nullopt;
    // Milliseconds become whole seconds, rounded to the nearest, with halves rounded away from
    // zero: 2500 ms gives 3.
    return static_cast<uint64_t>(std::llround(ms / 1000));
}

}  // namespace salvora
