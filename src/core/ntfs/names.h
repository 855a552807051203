// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "core/common/bytes.h"
#include "core/common/compact_string.h"

namespace salvora::ntfs {

// UTF-16LE to UTF-8; unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(ByteSpan utf16le);
void AppendUtf16AsUtf8(std::string& out, ByteSpan utf16le);
// The same text as a CompactString, made in its own block without a copy
// in between when it is ASCII (most names are).
CompactString Utf16ToCompactUtf8(ByteSpan utf16le);

}  // namespace salvora::ntfs
