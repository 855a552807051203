// SPDX-License-Identifier: GPL-3.0-or-later
// Text measured the way the Windows ANSI code page of a Simplified-Chinese
// system (code page 936, GBK) measures it, and NUL-ended text from fixed
// buffers.
#pragma once

#include <cstddef>
#include <string_view>

namespace salvora {

// The text before its first NUL character, or the whole text without one.
std::string_view TrimNull(std::string_view s);

// Bytes the UTF-8 text takes in code page 936: 1 for ASCII, 2 for every
// character GBK encodes with two bytes (a Chinese character, full-width
// forms), and 1 for a character GBK cannot encode, which the Windows
// conversion turns into a single "?". Invalid UTF-8 counts 1 per bad byte.
size_t AnsiLength(std::string_view utf8);

}  // namespace salvora
