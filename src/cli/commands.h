// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/carve/sweep.h"

#include "core/scan/scanner.h"

namespace salvora::cli {

// Exit codes shared by every command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitPrepareFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitSomeFailed = 3;
// What the command wrote to standard output did not all get there (a full
// disk, a closed file): the listing is incomplete.
inline constexpr int kExitOutputFailed = 4;

// Writes to standard output; the first failure's reason is kept for the
// message at the end (errno is long gone by then).
void WriteOut(std::string_view text);
// A write to standard output has failed: what follows would be lost too.
bool OutputFailed();

using Args = std::vector<std::string>;

int RunScan(const Args& args);
int RunRecover(const Args& args);
int RunIdentify(const Args& args);
int RunSnapshots(const Args& args);
int RunCarve(const Args& args);

class ProgressLine;
// The deep scan: the MFT walk for the deleted files' clusters, then the
// sweep of the free clusters, each find handed to `onFind`. False (with a
// message on stderr) when the volume's bitmap cannot be read.
bool RunDeepScan(const Volume& volume, const std::string& source, ProgressLine& progress,
                 const std::function<void(const carve::CarvedFile&)>& onFind);
// "complete" or "partial", the `state` of a find in CSV and JSON.
std::string_view CarvedStateKey(bool complete);

// Says on stderr how many MFT records a scan of `source` lost to read
// errors, if any; true when the MFT could not be read at all.
bool ReportUnreadableMft(const std::string& source, const ScanStats& stats);

}  // namespace salvora::cli
