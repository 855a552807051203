// SPDX-License-Identifier: GPL-3.0-or-later
// Safe text forms for names that come from a disk: terminal, CSV and JSON.
#pragma once

#include <string>
#include <string_view>

namespace salvora::cli {

// Control characters (C0, DEL, C1) become \xNN so that a name cannot move
// the cursor or change the terminal; a backslash becomes "\\".
std::string EscapeForTerminal(std::string_view s);
// RFC 4180 field: controls escaped as for the terminal (TAB, CR and LF
// excepted), then quoted when it holds a comma, quote, CR or LF.
std::string CsvField(std::string_view s);
// CsvField(s) without a copy where it is `s` itself (most names); else made
// in `scratch`.
std::string_view CsvFieldView(std::string_view s, std::string& scratch);
// JSON string literal with quotes; C0 and C1 controls as \u escapes.
std::string JsonString(std::string_view s);
// JsonString(s) added to the end of `out`.
void AppendJsonString(std::string& out, std::string_view s);

}  // namespace salvora::cli
