// SPDX-License-Identifier: GPL-3.0-or-later
// The built-in table of file signatures the format parser compares a file's
// first bytes with.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace salvora {

// The table as loaded: its lines in stored order, each still whole
// ("extensions signature description"); the last one still ends in the three
// NUL characters that close the stored text.
using SignatureLines = std::vector<std::string>;

// The stored text: 44 lines parted by CR LF, no CR LF after the last, three
// NULs at the end. UTF-8 (the Windows program stored it in code page 936).
std::string_view SignatureTableText();

// Splits the stored text at every CR LF.
SignatureLines LoadSignatureTable();

// One line taken apart: the text before the first space, the text between the
// first and the second space, and the rest up to its first NUL. A line with
// fewer than two spaces gives empty parts for what it lacks.
struct SignatureLine {
    std::string_view Extensions;
    std::string_view Signature;
    std::string_view Description;
};
SignatureLine SplitSignatureLine(std::string_view line);

}  // namespace salvora
