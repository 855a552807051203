// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace salvora {

// A wildcard pattern over UTF-8 texts: "*" any run of characters, "?" one
// character; letters compare without case (ASCII, Latin-1, Greek,
// Cyrillic). Made once, matched against many names: the pattern is decoded
// and folded once, and a name costs no allocation.
class NamePattern {
public:
    NamePattern() = default;
    explicit NamePattern(std::string_view pattern);

    bool empty() const { return m_empty; }
    // An empty pattern matches everything.
    bool Matches(std::string_view text) const;

private:
    std::vector<char32_t> m_folded;
    std::string m_ascii;  // the pattern in lower case when it is all ASCII, else ""
    bool m_empty = true;
};

// One-off match (the same rules).
bool MatchNamePattern(std::string_view pattern, std::string_view name);

}  // namespace salvora
