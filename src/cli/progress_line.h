// SPDX-License-Identifier: GPL-3.0-or-later
// The progress of a scan or recovery on stderr: one line, redrawn in place
// at most ten times a second, with the time left once it is known.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "core/text/progress_text.h"

namespace salvora::cli {

class ProgressLine {
public:
    enum class Mode { Auto, Forced, Hidden };  // --progress, --quiet
    explicit ProgressLine(Mode mode);
    ~ProgressLine() { Clear(); }

    // Starts measuring a new pass of `total` units (records, bytes).
    void Begin(uint64_t total);
    void Scan(uint64_t walked, uint64_t total);
    void Recovery(uint64_t files, uint64_t totalFiles, uint64_t bytes, uint64_t totalBytes);
    // Removes the line, so that what follows starts on a clean one.
    void Clear();

private:
    // Whether to draw now; feeds the estimate with `done` either way.
    bool Due(uint64_t done);
    void Draw(const std::string& text);
    int64_t NowMs() const;

    bool m_on;
    bool m_drawn = false;
    RemainingTime m_left;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    int64_t m_lastDraw = -1000000;
};

}  // namespace salvora::cli
