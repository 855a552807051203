// SPDX-License-Identifier: GPL-3.0-or-later
// The order of a million rows by one integer key each, for the list's sort.
#pragma once

#include <cstdint>
#include <vector>

namespace salvora::ui {

// Positions 0 .. n-1 of `keys` in key order, positions with equal keys in
// their own order (a stable sort); descending: from the largest key, equal
// keys still in position order.
std::vector<uint32_t> OrderByKeys(std::vector<uint64_t> keys, bool descending);

}  // namespace salvora::ui
