// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "core/scan/scanner.h"

namespace salvora::cli {

// Exit codes shared by every command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitPrepareFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitSomeFailed = 3;

using Args = std::vector<std::string>;

int RunScan(const Args& args);
int RunRecover(const Args& args);
int RunIdentify(const Args& args);
int RunSnapshots(const Args& args);

// Says on stderr how many MFT records a scan of `source` lost to read
// errors, if any; true when the MFT could not be read at all.
bool ReportUnreadableMft(const std::string& source, const ScanStats& stats);

}  // namespace salvora::cli
