// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

namespace salvora {

// Plain decimal text of a size or cluster number, exact for every 64-bit value.
inline std::string FormatSize(uint64_t value) {
    return std::to_string(value);
}

}  // namespace salvora
