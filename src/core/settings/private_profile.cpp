// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings/private_profile.h"

#include <limits>

namespace salvora {
namespace {

// The UTF-8 byte-order mark: Parse strips it from the front of the text and Text writes it back
// when the parsed text had it.
constexpr std::string_view kBom = "\xEF\xBB\xBF";

std::string_view TrimBlanks(std::string_view s) {
    // LF is not a blank here because Parse has already split lines at LF; CR is, so a stray CR
    // inside or at the end of a line never counts as part of a name or value.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// Only ASCII A–Z are folded, so any other bytes, including those of UTF-8 names, must match
// exactly.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// "[name]" (blanks allowed around it and the name); nullopt for any other line.
std::optional<std::string_view> SectionName(std::string_view line) {
    line = TrimBlanks(line);
    if (line.empty() || line.front() != '[') return std::nullopt;
    line.remove_prefix(1);
    // A header missing its ']' still names a section, and anything after ']' is ignored: "[ Font
    // Set ] ;x" gives "Font Set".
    const size_t close = line.find(']');
    if (close != std::string_view::npos) line = line.substr(0, close);
    return TrimBlanks(line);
}

struct KeyLine {
    std::string_view key;
    std::string_view value;
};

// "key=value"; comment lines (";") and lines without "=" are not keys.
std::optional<KeyLine> ParseKeyLine(std::string_view line) {
    const std::string_view t = TrimBlanks(line);
    // Header lines are rejected first so that a "[a=b]" header is never read as the key "[a".
    if (t.empty() || t.front() == ';' || t.front() == '[') return std::nullopt;
    // The split is at the first '=', so "a=b=c" gives key "a" and value "b=c".
    const size_t eq = t.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    std::string_view value = TrimBlanks(t.substr(eq + 1));
    // Quotes come off only when both ends carry the same mark and there are at least two
    // characters; blanks inside the quotes are kept.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return KeyLine{TrimBlanks(t.substr(0, eq)), value};
}

// Length of the longest prefix of s that is at most `limit` bytes and does not
// end inside a UTF-8 sequence.
size_t Utf8Prefix(std::string_view s, size_t limit) {
    // For a longer string, n steps back over continuation bytes (10xxxxxx) to a lead byte: "abcé"
    // with limit 4 has a continuation byte at s[4], so the result is 3.
    if (s.size() <= limit) return s.size();
    size_t n = limit;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    return n;
}

}  // namespace

PrivateProfile PrivateProfile::Parse(std::string_view text) {
    PrivateProfile p;
    if (text.starts_with(kBom)) {
        p.m_bom = true;
        text.remove_prefix(kBom.size());
    }
    const size_t firstLf = text.find('\n');
    // Only the first line's ending decides m_eol; a text whose first line ends in a bare LF keeps
    // the default.
    if (firstLf != std::string_view::npos && firstLf > 0 && text[firstLf - 1] == '\r') p.m_eol = "\r\n";
    while (!text.empty()) {
        const size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        std::string eol;
        if (lf != std::string_view::npos) {
            eol = "\n";
            if (line.ends_with('\r')) {
                line.remove_suffix(1);
                eol = "\r\n";
            }
        }
        p.m_lines.push_back({std::string(line), std::move(eol)});
        // A text ending in LF adds no empty last line, because the loop stops once the text is
        // used up.
        if (lf == std::string_view::npos) break;
        text.remove_prefix(lf + 1);
    }
    return p;
}

std::optional<PrivateProfile::Range> PrivateProfile::FindSection(std::string_view section) const {
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const auto name = SectionName(m_lines[i].text);
        // Only the first section of a name is found, so Get, Keys and Set never see a later
        // duplicate.
        if (!name || !EqualsNoCase(*name, section)) continue;
        size_t end = i + 1;
        while (end < m_lines.size() && !SectionName(m_lines[end].text)) ++end;
        return Range{i, end};
    }
    return std::nullopt;
}

std::optional<std::string> PrivateProfile::Get(std::string_view section, std::string_view key) const {
    const auto range = FindSection(section);
    if (!range) return std::nullopt;
    for (size_t i = range->begin + 1; i < range->end; ++i) {
        const auto kl = ParseKeyLine(m_lines[i].text);
        // The first matching key wins, as the header promises.
        if (kl && EqualsNoCase(kl->key, key)) return std::string(kl->value);
    }
    return std::nullopt;
}

std::vector<std::string> PrivateProfile::Keys(std::string_view section) const {
    std::vector<std::string> keys;
    const auto range = FindSection(section);
    if (!range) return keys;
    for (size_t i = range->begin + 1; i < range->end; ++i) {
        const auto kl = ParseKeyLine(m_lines[i].text);
        if (!kl || kl->key.empty()) continue;
        bool seen = false;
        // Names are compared without case, so "Width" and "width" are listed once, spelled as
        // first written.
        for (const auto& k : keys) seen = seen || EqualsNoCase(k, kl->key);
        if (!seen) keys.emplace_back(kl->key);
    }
    return keys;
}

void PrivateProfile::Set(std::string_view section, std::string_view key, std::string_view value) {
    // The explicit length 3 makes the NUL part of the set; without it the literal would end before
    // the NUL.
    value = value.substr(0, value.find_first_of(std::string_view("\r\n\0", 3)));
    const auto range = FindSection(section);
    if (!range) {
        // A blank line is added only when the text's last line is not already blank.
        if (!m_lines.empty() && !TrimBlanks(m_lines.back().text).empty()) m_lines.push_back({});
        m_lines.push_back({"[" + std::string(section) + "]", {}});
        m_lines.push_back({std::string(key) + "=" + std::string(value), {}});
        return;
    }
    // Starting right after the header means a section with no non-blank lines gets the new key
    // directly under its header.
    size_t insertAt = range->begin + 1;
    for (size_t i = range->begin + 1; i < range->end; ++i) {
        const auto kl = ParseKeyLine(m_lines[i].text);
        if (kl && EqualsNoCase(kl->key, key)) {
            // Keep the key as the file spells it.
            m_lines[i].text = std::string(kl->key) + "=" + std::string(value);
            return;
        }
        // A new key goes after the section's last non-blank line, so that the
        // blank line that parts it from the next section stays where it is.
        if (!TrimBlanks(m_lines[i].text).empty()) insertAt = i + 1;
    }
    m_lines.insert(m_lines.begin() + static_cast<ptrdiff_t>(insertAt),
                   Line{std::string(key) + "=" + std::string(value), {}});
}

std::string PrivateProfile::Text() const {
    std::string out = m_bom ? std::string(kBom) : std::string();
    for (const auto& line : m_lines) {
        out += line.text;
        out += line.eol.empty() ? m_eol : line.eol;
    }
    return out;
}

std::string GetProfileString(const PrivateProfile& profile, std::string_view section,
                             std::string_view key, std::string_view def, size_t bufferSize) {
    const auto v = profile.Get(section, key);
    const std::string_view s = v ? std::string_view(*v) : def;
    // A zero-size buffer gives "" even for the default; otherwise bufferSize 5 turns "10.25" into
    // "10.2".
    if (bufferSize == 0) return {};
    return std::string(s.substr(0, Utf8Prefix(s, bufferSize - 1)));
}

int64_t GetProfileInt(const PrivateProfile& profile, std::string_view section,
                      std::string_view key, int64_t def) {
    const auto v = profile.Get(section, key);
    if (!v) return def;
    std::string_view s = *v;
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    uint64_t n = 0;
    for (char c : s) {
        // Parsing stops at the first non-digit: "12px" gives 12, "px" gives 0.
        if (c < '0' || c > '9') break;
        // This tests whether n * 10 + digit would pass kMax; once clamped, every later digit keeps
        // n at kMax.
        n = n > (kMax - (c - '0')) / 10 ? kMax : n * 10 + static_cast<uint64_t>(c - '0');
    }
    // Saturation is symmetric, so a huge negative value gives -kMax, one above the int64_t
    // minimum.
    return negative ? -static_cast<int64_t>(n) : static_cast<int64_t>(n);
}

}  // namespace salvora
