// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

namespace salvora {

// Whole seconds as hours, minutes and seconds: "1小时1分1秒", "1小时", "1分1秒".
// Parts that are 0 are left out, so 0 gives the empty text.
std::string FormatElapsed(int32_t seconds);

}  // namespace salvora
