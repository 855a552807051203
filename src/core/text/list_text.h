// SPDX-License-Identifier: GPL-3.0-or-later
// Rows of a list as aligned plain text, the form the list windows copy to the
// clipboard: fixed-width columns counted in ANSI bytes, so that they line up
// in a fixed-pitch font where a Chinese character takes two cells.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace salvora {

// One row: its text (first column) followed by its sub-item texts.
using LvwRow = std::vector<std::string>;

// The header line (unless noHeader) and then one line per row, every line
// ended by CR LF. A cell is filled out to `width` bytes (AnsiLength) with
// spaces; a cell of `width` bytes or more gets exactly two spaces after it.
// The header line keeps its trailing spaces; a row line loses them. A row
// gives as many cells as there are header columns (missing cells are empty),
// and at least its first cell. The caller passes the rows to copy (all, or
// the selected ones) in the list's current order.
std::string GetLvwText(const std::vector<std::string>& header, const std::vector<LvwRow>& rows,
                       int32_t width, bool noHeader);

}  // namespace salvora
