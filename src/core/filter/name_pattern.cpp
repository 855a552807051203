// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/filter/name_pattern.h"

#include <cstdint>

namespace salvora {
namespace {

// The code point at s[i], advancing i; a byte that starts no valid sequence
// stands for itself.
char32_t Next(std::string_view s, size_t& i) {
    const auto c = static_cast<unsigned char>(s[i]);
    const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n <= 1 || i + n > s.size()) {
        ++i;
        return c;
    }
    char32_t cp = c & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return c;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    i += n;
    return cp;
}

char32_t Fold(char32_t c) {
    if (c < 0x80) return c >= U'A' && c <= U'Z' ? c + 32 : c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;    // Latin-1 capitals
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;  // Greek capitals
    if (c >= 0x410 && c <= 0x42F) return c + 32;                // Cyrillic А-Я
    if (c >= 0x400 && c <= 0x40F) return c + 80;                // Cyrillic Ѐ-Џ
    return c;
}

// A small reusable buffer of the text's folded code points.
thread_local std::vector<char32_t> t_text;

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Iterative match with one backtrack point: linear in practice, never
// exponential on patterns full of stars. `p` is folded already; `fold`
// folds one element of `n`.
template <typename P, typename N, typename F>
bool Glob(const P& p, const N& n, F fold) {
    size_t pi = 0, ni = 0, star = SIZE_MAX, mark = 0;
    while (ni < n.size()) {
        if (pi < p.size() && (p[pi] == '?' || (p[pi] != '*' && p[pi] == fold(n[ni])))) {
            ++pi;
            ++ni;
        } else if (pi < p.size() && p[pi] == '*') {
            star = pi++;
            mark = ni;
        } else if (star != SIZE_MAX) {
            pi = star + 1;
            ni = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    return pi == p.size();
}

bool AllAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

}  // namespace

NamePattern::NamePattern(std::string_view pattern) : m_empty(pattern.empty()) {
    for (size_t i = 0; i < pattern.size();) m_folded.push_back(Fold(Next(pattern, i)));
    if (AllAscii(pattern))
        for (char c : pattern) m_ascii += LowerAscii(c);
}

bool NamePattern::Matches(std::string_view text) const {
    if (m_empty) return true;
    // Most names are plain ASCII: matched byte by byte, nothing decoded.
    if (!m_ascii.empty() && AllAscii(text)) return Glob(m_ascii, text, LowerAscii);
    std::vector<char32_t>& n = t_text;
    n.clear();
    for (size_t i = 0; i < text.size();) n.push_back(Fold(Next(text, i)));
    return Glob(m_folded, n, [](char32_t c) { return c; });
}

bool MatchNamePattern(std::string_view pattern, std::string_view name) {
    if (pattern.empty()) return name.empty();
    return NamePattern(pattern).Matches(name);
}

}  // namespace salvora
