// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

namespace salvora::cli {

// Wildcard match of a UTF-8 name: "*" any run of characters, "?" one
// character; letters compare without case (ASCII, Latin-1, Greek, Cyrillic).
bool MatchNamePattern(std::string_view pattern, std::string_view name);

}  // namespace salvora::cli
