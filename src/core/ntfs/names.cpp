// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ntfs/names.h"

#include <cstring>

namespace salvora::ntfs {
namespace {

// Writes `cp` at `p` (at most 4 bytes); returns the end.
char* PutCodePoint(char* p, uint32_t cp) {
    if (cp < 0x80) {
        *p++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *p++ = static_cast<char>(0xC0 | (cp >> 6));
        *p++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *p++ = static_cast<char>(0xE0 | (cp >> 12));
        *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *p++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *p++ = static_cast<char>(0xF0 | (cp >> 18));
        *p++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *p++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return p;
}

// Most names are ASCII: four units at `units` written as four bytes at `p`
// when none of them is U+0080 or above; false, nothing written, otherwise.
inline bool PutFourAscii(char* p, const std::byte* units) {
    const uint64_t four = LoadU64Unchecked(units);
    if (four & 0xFF80FF80FF80FF80ull) return false;
    p[0] = static_cast<char>(four);
    p[1] = static_cast<char>(four >> 16);
    p[2] = static_cast<char>(four >> 32);
    p[3] = static_cast<char>(four >> 48);
    return true;
}

}  // namespace

void AppendUtf16AsUtf8(std::string& out, ByteSpan s) {
    const size_t units = s.size() / 2;
    const size_t start = out.size();
    // Each unit makes at most 3 bytes (a surrogate pair 4 from two units):
    // room for all of it at once, then the text written straight in.
    out.resize(start + 3 * units);
    char* const begin = out.data();
    char* p = begin + start;
    for (size_t i = 0; i < units; ++i) {
        // Four units at a time while they are ASCII.
        while (i + 4 <= units && PutFourAscii(p, s.data() + 2 * i)) {
            p += 4;
            i += 4;
        }
        if (i == units) break;
        const uint32_t u = LoadU16Unchecked(s.data() + 2 * i);
        if (u < 0x80) {
            *p++ = static_cast<char>(u);
            continue;
        }
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            const uint32_t lo = LoadU16Unchecked(s.data() + 2 * (i + 1));
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                p = PutCodePoint(p, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
                ++i;
                continue;
            }
        }
        p = PutCodePoint(p, u >= 0xD800 && u <= 0xDFFF ? 0xFFFD : u);
    }
    out.resize(static_cast<size_t>(p - begin));
}

CompactString Utf16ToCompactUtf8(ByteSpan s) {
    const size_t units = s.size() / 2;
    // Written straight in, four units at a time; the first unit of U+0080
    // or above gives up, and the text goes through the whole conversion.
    CompactString ascii = CompactString::Written(units, [&](char* p) {
        size_t i = 0;
        for (; i + 4 <= units; i += 4)
            if (!PutFourAscii(p + i, s.data() + 2 * i)) return false;
        for (; i < units; ++i) {
            const uint32_t u = LoadU16Unchecked(s.data() + 2 * i);
            if (u >= 0x80) return false;
            p[i] = static_cast<char>(u);
        }
        return true;
    });
    if (!ascii.empty() || units == 0) return ascii;
    // Converted in a text the thread reuses, then copied once into a block
    // of its own size.
    thread_local std::string scratch;
    scratch.clear();
    AppendUtf16AsUtf8(scratch, s);
    return CompactString::Written(scratch.size(), [&](char* p) {
        std::memcpy(p, scratch.data(), scratch.size());
        return true;
    });
}

std::string Utf16ToUtf8(ByteSpan s) {
    std::string out;
    AppendUtf16AsUtf8(out, s);
    return out;
}

}  // namespace salvora::ntfs
