// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/text/elapsed.h"

namespace salvora {

// Negative input skips the hour and minute parts, so -5 gives "-5秒".
std::string FormatElapsed(int32_t seconds) {
    std::string text;
    int32_t s = seconds;
    // For example, 3660 gives "1小时", then "1分", and no seconds part.
    if (s >= 3600) {
        text += std::to_string(s / 3600) + "小时";
        s %= 3600;
    }
    if (s >= 60) {
        text += std::to_string(s / 60) + "分";
        s %= 60;
    }
    if (s != 0) text += std::to_string(s) + "秒";
    return text;
}

}  // namespace salvora
