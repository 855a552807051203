// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdio>

#include "cli/commands.h"

namespace salvora::cli {

int RunRecover(const Args&) {
    std::fputs("salvora-cli: recover is not available yet\n", stderr);
    return kExitUsage;
}

}  // namespace salvora::cli
