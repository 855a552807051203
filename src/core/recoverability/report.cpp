// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/recoverability/report.h"

#include <algorithm>

namespace salvora {

// Binary search on row, which relies on details being sorted by row. Returns null when that row
// has no entry.
const RecoverabilityDetail* RecoverabilityReport::Detail(uint64_t row) const {
    auto it = std::lower_bound(details.begin(), details.end(), row,
                               [](const RecoverabilityDetail& d, uint64_t r) { return d.row < r; });
    return it != details.end() && it->row == row ? &*it : nullptr;
}

void ApplyRecoverability(std::vector<DeletedFileInfo>& rows, const RecoverabilityReport& report) {
    // Touches only the rows both vectors hold. Rows past the end of the report keep their values.
    const size_t n = std::min(rows.size(), report.rows.size());
    for (size_t i = 0; i < n; ++i) ApplyRecoverability(rows[i], report.rows[i]);
}

}  // namespace salvora
