// SPDX-License-Identifier: GPL-3.0-or-later
// Ctrl+C: the user asks the work in hand to stop. The handler only sets a
// flag that the scan and the extraction poll, so output stays whole (a row
// is written completely or not at all) and a partial file is removed.
#pragma once

#include <atomic>

namespace salvora::cli {

// The exit code of a command the user stopped (128 + SIGINT, as shells report it).
inline constexpr int kExitStopped = 130;

// Catches SIGINT and SIGTERM (Ctrl+C and Ctrl+Break on Windows) from now
// on; a second one ends the program at once, as the default would.
void InstallStopHandler();
const std::atomic<bool>& StopFlag();
inline bool StopRequested() { return StopFlag().load(std::memory_order_relaxed); }

}  // namespace salvora::cli
