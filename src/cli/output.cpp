// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/output.h"

#include <array>
#include <cstdint>
#include <cstdio>

namespace salvora::cli {
namespace {

// Length of the well-formed UTF-8 sequence at s[i], or 0 when the bytes there
// are not one (Linux file names need not be UTF-8).
size_t Utf8Length(std::string_view s, size_t i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n;
    uint32_t cp;
    if (c < 0x80) return 1;
    if ((c & 0xE0) == 0xC0) { n = 2; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { n = 3; cp = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { n = 4; cp = c & 0x07; }
    else return 0;
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        const unsigned char t = static_cast<unsigned char>(s[i + k]);
        if ((t & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (t & 0x3F);
    }
    static const uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

// U+0080..U+009F, the C1 controls: C2 80..C2 9F in UTF-8.
bool IsC1(std::string_view s, size_t i, size_t n) {
    return n == 2 && static_cast<unsigned char>(s[i]) == 0xC2 && static_cast<unsigned char>(s[i + 1]) <= 0x9F;
}

// Controls (C0, DEL, C1) and bytes that are not UTF-8 as \xNN or \uNNNN, a
// backslash doubled so the escapes stay unambiguous. `keepLineBreaks`
// leaves TAB, CR and LF for CSV quoting to carry.
std::string Escape(std::string_view s, bool keepLineBreaks) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        char buf[8];
        if (c >= 0x80) {
            const size_t n = Utf8Length(s, i);
            if (n == 0) {
                std::snprintf(buf, sizeof buf, "\\x%02X", c);
                out += buf;
            } else if (IsC1(s, i, n)) {
                // CSI (U+009B) among them starts a terminal command.
                std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned char>(s[i + 1]));
                out += buf;
                ++i;
            } else {
                out.append(s.substr(i, n));
                i += n - 1;
            }
        } else if (keepLineBreaks && (c == '\t' || c == '\r' || c == '\n')) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x20 || c == 0x7F) {
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else if (c == '\\') {
            out += "\\\\";
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

}  // namespace

std::string EscapeForTerminal(std::string_view s) { return Escape(s, false); }

std::string CsvField(std::string_view raw) {
    const std::string s = Escape(raw, true);
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string out = "\"";
    for (char c : s) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

namespace {

// Bytes a CSV field carries as they are: printable ASCII other than the
// backslash (escapes start with it), the comma and the quote.
constexpr auto kPlainCsv = [] {
    std::array<bool, 256> t{};
    for (int c = 0x20; c < 0x7F; ++c) t[static_cast<size_t>(c)] = c != '\\' && c != ',' && c != '"';
    return t;
}();

}  // namespace

std::string_view CsvFieldView(std::string_view raw, std::string& scratch) {
    // Most names need neither escapes nor quotes.
    for (char ch : raw) {
        if (!kPlainCsv[static_cast<unsigned char>(ch)]) {
            scratch = CsvField(raw);
            return scratch;
        }
    }
    return raw;
}

std::string JsonString(std::string_view s) {
    std::string out;
    AppendJsonString(out, s);
    return out;
}

void AppendJsonString(std::string& out, std::string_view s) {
    out += '"';
    // Most names need no escape at all: printable ASCII other than the
    // quote and the backslash go in as one piece.
    size_t plain = 0;
    while (plain < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[plain]);
        if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') break;
        ++plain;
    }
    out.append(s.substr(0, plain));
    for (size_t i = plain; i < s.size(); ++i) {
        const char ch = s[i];
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else if (c >= 0x80) {
                const size_t n = Utf8Length(s, i);
                if (n == 0) {
                    out += "\xEF\xBF\xBD";  // U+FFFD: JSON must be UTF-8
                } else if (IsC1(s, i, n)) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned char>(s[i + 1]));
                    out += buf;
                    ++i;
                } else {
                    out.append(s.substr(i, n));
                    i += n - 1;
                }
            } else {
                out.push_back(ch);
            }
        }
    }
    out += '"';
}

}  // namespace salvora::cli
