// SPDX-License-Identifier: GPL-3.0-or-later
// The filter options `scan` and `recover` share: --name, --path, --type,
// --min-size, --max-size, --since, --until, --state.
#pragma once

#include <string>

#include "cli/commands.h"
#include "core/filter/file_filter.h"

namespace salvora::cli {

// The lines each command's --help gives for them.
extern const char* const kFilterUsage;

enum class FilterArg { NotOurs, Taken, Bad };

// When args[i] is a filter option, reads it and its value into `filter`
// (moving i past the value) and returns Taken; Bad with `error` set when
// the value is missing or wrong.
FilterArg ParseFilterArg(const Args& args, size_t& i, FileFilter& filter, std::string& error);

}  // namespace salvora::cli
