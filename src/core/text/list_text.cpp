// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/text/list_text.h"

#include "core/text/ansi_text.h"

namespace salvora {
namespace {

// Appends the cell, then pads it to `width` bytes as AnsiLength counts them. For example, with
// width 10 a 4-byte cell gets 6 spaces, while a 12-byte cell gets just 2, so a long cell still
// stays apart from the next one.
void AppendFilled(std::string& out, const std::string& cell, int32_t width) {
    out += cell;
    const int64_t used = static_cast<int64_t>(AnsiLength(cell));
    out.append(used >= width ? 2 : static_cast<size_t>(width - used), ' ');
}

}  // namespace

std::string GetLvwText(const std::vector<std::string>& header, const std::vector<LvwRow>& rows,
                       int32_t width, bool noHeader) {
    static const std::string kEmpty;
    std::string text;
    if (!noHeader) {
        for (const auto& h : header) AppendFilled(text, h, width);
        text += "\r\n";
    }
    // With no header, each row still gives one cell, its first.
    const size_t columns = header.empty() ? 1 : header.size();
    std::string line;
    for (const auto& row : rows) {
        line.clear();
        for (size_t c = 0; c < columns; ++c) AppendFilled(line, c < row.size() ? row[c] : kEmpty, width);
        // This drops the trailing spaces. A row whose cells are all empty becomes an empty line,
        // which still ends in CR LF.
        const size_t end = line.find_last_not_of(' ');
        line.resize(end == std::string::npos ? 0 : end + 1);
        text += line;
        text += "\r\n";
    }
    return text;
}

}  // namespace salvora
