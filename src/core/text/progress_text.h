// SPDX-License-Identifier: GPL-3.0-or-later
// The progress lines of long operations (scan, recovery, later passes over
// a volume) and the time left they show, shared by the window and the
// command-line tool so both say the same.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace salvora {

// "剩余约 50 秒", "剩余约 3 分钟", "剩余约 2 小时 5 分钟". Seconds are rounded
// up to a multiple of 5 (a countdown by single seconds looks precise where
// it is not), minutes and hours to the nearest.
std::string FormatTimeLeft(uint64_t seconds);
// 143326 -> "143,326".
std::string GroupThousands(uint64_t n);
// Binary units with one decimal: "512 B", "1.5 KB", "1.2 GB".
std::string FormatByteSize(uint64_t bytes);
// Whole percent of `done` of `total` (0 when total is 0), never above 100.
unsigned PercentOf(uint64_t done, uint64_t total);

// "正在扫描... 37%, 剩余约 1 分钟": records walked of the MFT's records.
std::string ScanProgressText(uint64_t walked, uint64_t total, std::optional<uint64_t> secondsLeft);
// "正在恢复... 143,326 / 399,079 个文件, 1.2 GB / 3.2 GB, 剩余约 50 秒".
std::string RecoveryProgressText(uint64_t files, uint64_t totalFiles, uint64_t bytes, uint64_t totalBytes,
                                 std::optional<uint64_t> secondsLeft);
// Any other measured pass: `label` ("正在检查...") then "37%" and the time left.
std::string PassProgressText(const std::string& label, uint64_t done, uint64_t total,
                             std::optional<uint64_t> secondsLeft);

// The time left of an operation from a moving average of its rate. The
// caller passes the clock (milliseconds from any fixed point), so a test
// can drive it. The rate is sampled once per second at most and smoothed
// exponentially; an estimate is given only after a few samples, once a
// start-up burst (caches, the first small files) no longer dominates it.
class RemainingTime {
public:
    void Start(uint64_t total, int64_t nowMs);
    void Update(uint64_t done, int64_t nowMs);
    // Whole seconds left, or nothing while the estimate is not stable yet.
    std::optional<uint64_t> SecondsLeft() const;

    static constexpr int64_t kSampleMs = 1000;
    static constexpr int kStableSamples = 3;

private:
    uint64_t m_total = 0;
    uint64_t m_done = 0;
    uint64_t m_sampleDone = 0;  // done at the last sample
    int64_t m_sampleAt = 0;
    double m_rate = 0;  // units per millisecond, smoothed
    int m_samples = 0;
};

}  // namespace salvora
