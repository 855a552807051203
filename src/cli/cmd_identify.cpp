// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdio>

#include "cli/commands.h"

namespace salvora::cli {

int RunIdentify(const Args&) {
    std::fputs("salvora-cli: identify is not available yet\n", stderr);
    return kExitUsage;
}

}  // namespace salvora::cli
