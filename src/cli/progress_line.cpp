// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/progress_line.h"

#include <cstdio>

#include "core/platform/platform.h"

namespace salvora::cli {
namespace {

// A 100 ms minimum gap between redraws, so at most ten per second.
constexpr int64_t kRedrawMs = 100;
// Carriage return, then erase to the end of the line (VT100; Windows 10
// consoles take it too).
constexpr const char* kEraseLine = "\r\x1b[K";

}  // namespace

// Hidden never draws; Auto draws only when stderr is a terminal, so redirected logs get no escape
// sequences.
ProgressLine::ProgressLine(Mode mode)
    : m_on(mode == Mode::Forced || (mode == Mode::Auto && platform::StderrIsTerminal())) {}

int64_t ProgressLine::NowMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start)
        .count();
}

void ProgressLine::Begin(uint64_t total) {
    m_left.Start(total, NowMs());
    // Set far in the past so that the first Due after Begin draws at once.
    m_lastDraw = -1000000;
}

bool ProgressLine::Due(uint64_t done) {
    if (!m_on) return false;
    const int64_t now = NowMs();
    // The estimate is fed with each sample, even those that are not drawn; when the line is off,
    // nothing is measured at all.
    m_left.Update(done, now);
    if (now - m_lastDraw < kRedrawMs) return false;
    m_lastDraw = now;
    return true;
}

void ProgressLine::Scan(uint64_t walked, uint64_t total) {
    if (Due(walked)) Draw(ScanProgressText(walked, total, m_left.SecondsLeft()));
}

void ProgressLine::Recovery(uint64_t files, uint64_t totalFiles, uint64_t bytes, uint64_t totalBytes) {
    // Recovery measures progress in bytes, so the matching Begin must be given the total byte
    // count.
    if (Due(bytes)) Draw(RecoveryProgressText(files, totalFiles, bytes, totalBytes, m_left.SecondsLeft()));
}

void ProgressLine::Draw(const std::string& text) {
    std::fputs(kEraseLine, stderr);
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
    m_drawn = true;
}

void ProgressLine::Clear() {
    // Does nothing unless a line was drawn, so the destructor writes no escape sequence when
    // progress was hidden or never shown.
    if (!m_drawn) return;
    std::fputs(kEraseLine, stderr);
    std::fflush(stderr);
    m_drawn = false;
}

}  // namespace salvora::cli
