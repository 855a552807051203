// SPDX-License-Identifier: GPL-3.0-or-later
// Tells the real type of a file from its first bytes, whatever its name says:
// the three texts of one row of the format parser window.
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "core/filetype/signature_table.h"
#include "core/io/byte_source.h"

namespace salvora {

// What identification finds for one file; the texts are shown as they are.
struct FormatResult {
    // Extensions of the matching line ("doc,xls,ppt"), "exe,dll,sys,ocx" or
    // "mp3" from the two special rules, or kUnknownFormat.
    std::string RealFormat;
    // The file's first bytes (at most 16) as HeaderToHex writes them.
    std::string HeaderHex;
    // Description of the matching line or special rule; empty when unknown.
    std::string Description;
};

inline constexpr const char* kUnknownFormat = "txt/未知格式";
inline constexpr size_t kHeaderBytes = 16;

// Two upper-case hex digits and a space per byte, two more spaces before the
// ninth byte, trailing spaces removed: "50 4B 03 04 14 00 00 00   08 00".
// Only the first 16 bytes are written.
std::string HeaderToHex(std::span<const std::byte> bytes);

// Fills `result` (which starts empty) from the source's first bytes and the
// table, then the executable and MP3-tag rules. Returns true when the file
// was examined (also when it is empty or nothing matched), false when a read
// failed; the fields then keep what was set before the failure, and
// RealFormat is not set to kUnknownFormat.
bool IdentifySource(ByteSource& source, const SignatureLines& lines, FormatResult& result);

// IdentifySource on the file at `path`, opened read-only and closed before
// the call returns. Anything but a regular file (a folder, a pipe, a device)
// is not examined and gives false with all fields empty.
bool IdentifyFile(const std::string& path, const SignatureLines& lines, FormatResult& result);

// The same with the built-in table, loaded once.
bool IdentifyFile(const std::string& path, FormatResult& result);

// The extension (without its dot) the built-in table gives a file whose
// first bytes are `head` (the whole file when it is shorter): the first one
// its format lists, for RIFF the form's; "dat" when nothing matches.
std::string ExtensionFromHeader(std::span<const std::byte> head);

}  // namespace salvora
