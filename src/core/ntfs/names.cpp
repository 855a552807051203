// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ntfs/names.h"

namespace salvora::ntfs {
namespace {

void PutCodePoint(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace

void AppendUtf16AsUtf8(std::string& out, ByteSpan s) {
    const size_t units = s.size() / 2;
    out.reserve(out.size() + units);
    for (size_t i = 0; i < units; ++i) {
        const uint32_t u = LoadU16Unchecked(s.data() + 2 * i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            const uint32_t lo = LoadU16Unchecked(s.data() + 2 * (i + 1));
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                PutCodePoint(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
                ++i;
                continue;
            }
        }
        if (u >= 0xD800 && u <= 0xDFFF)
            PutCodePoint(out, 0xFFFD);
        else
            PutCodePoint(out, u);
    }
}

std::string Utf16ToUtf8(ByteSpan s) {
    std::string out;
    AppendUtf16AsUtf8(out, s);
    return out;
}

}  // namespace salvora::ntfs
