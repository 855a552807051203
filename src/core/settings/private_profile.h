// SPDX-License-Identifier: GPL-3.0-or-later
// A private-profile (INI) text kept line by line, with the reading and
// writing rules of the Win32 private-profile functions that Set.ini was made
// for: section and key names match without regard to letter case, the first
// section and the first key of a name win, blanks around names and values do
// not count, a value in matching quotes loses them, and a write replaces or
// adds one key while every other line (unknown sections and keys, comments,
// blank lines) stays exactly as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace salvora {

class PrivateProfile {
public:
    // Lines end at LF, with or without CR before it. A UTF-8 byte-order mark
    // at the start is kept for the write but is not part of the first line.
    static PrivateProfile Parse(std::string_view text);

    // The key's value, or nullopt when the section or the key is missing.
    // A key that is present with an empty value gives "".
    std::optional<std::string> Get(std::string_view section, std::string_view key) const;

    // The keys of a section in file order (each name once, as first
    // written); none when the section is missing.
    std::vector<std::string> Keys(std::string_view section) const;

    // Replaces the value of the key, or adds the key at the end of its
    // section, or adds the section at the end of the text. A CR, LF or NUL
    // ends the value, so a value can never start a line of its own.
    void Set(std::string_view section, std::string_view key, std::string_view value);

    // The whole text: lines that were read keep their own ending, new lines
    // (and an unended last line) get the ending of the first line read, LF
    // for a new text.
    std::string Text() const;

private:
    struct Range {
        size_t begin;  // index of the section header line
        size_t end;    // one past the section's last line
    };
    std::optional<Range> FindSection(std::string_view section) const;

    struct Line {
        std::string text;
        std::string eol;  // as read ("\r\n" or "\n"); empty for a new or unended last line
    };
    std::vector<Line> m_lines;
    std::string m_eol = "\n";  // for lines without their own ending
    bool m_bom = false;
};

// GetPrivateProfileString: the value or `def` when missing, cut to at most
// bufferSize - 1 bytes (never inside a UTF-8 character).
std::string GetProfileString(const PrivateProfile& profile, std::string_view section,
                             std::string_view key, std::string_view def, size_t bufferSize);

// GetPrivateProfileInt: the value's leading decimal integer (blanks and one
// sign allowed before it), `def` when the key is missing, 0 when the value
// does not begin with a number. Values beyond 64 bits saturate.
int64_t GetProfileInt(const PrivateProfile& profile, std::string_view section,
                      std::string_view key, int64_t def);

}  // namespace salvora
