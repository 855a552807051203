// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/listview/find_name.h"

#include <algorithm>
#include <array>

#include "ui/listview/result_model.h"

namespace salvora::ui {
namespace {

constexpr std::array<unsigned char, 256> MakeAsciiLower() {
    std::array<unsigned char, 256> t{};
    for (int i = 0; i < 256; ++i) t[static_cast<size_t>(i)] = static_cast<unsigned char>(i >= 'A' && i <= 'Z' ? i + 32 : i);
    return t;
}
constexpr std::array<unsigned char, 256> kAsciiLower = MakeAsciiLower();

// Substring search with ASCII letters folded in the name; `needle` is ASCII
// and already in lower case. Bytes of multi-byte UTF-8 characters are all
// above 0x7F, so they never match a byte of such a needle.
bool AsciiFoldedContains(std::string_view hay, std::string_view needle) {
    const size_t m = needle.size();
    if (hay.size() < m) return false;
    const auto first = static_cast<unsigned char>(needle[0]);
    const size_t last = hay.size() - m;
    for (size_t i = 0; i <= last; ++i) {
        if (kAsciiLower[static_cast<unsigned char>(hay[i])] != first) continue;
        size_t j = 1;
        while (j < m && kAsciiLower[static_cast<unsigned char>(hay[i + j])] == static_cast<unsigned char>(needle[j])) ++j;
        if (j == m) return true;
    }
    return false;
}

// The only characters beyond ASCII whose lower case is an ASCII letter:
// U+0130 (capital I with dot, to "i") and U+212A (Kelvin sign, to "k").
bool HasAsciiLoweringChar(std::string_view name) {
    return name.find("\xC4\xB0") != std::string_view::npos || name.find("\xE2\x84\xAA") != std::string_view::npos;
}

bool IsAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

NameMatcher::NameMatcher(const QString& text) : m_lowerText(text.toLower()) {
    const QByteArray utf8 = m_lowerText.toUtf8();
    m_lower.assign(utf8.constData(), static_cast<size_t>(utf8.size()));
    m_asciiOnly = IsAscii(m_lower);
}

bool NameMatcher::Matches(std::string_view name) const {
    if (name.empty()) return false;
    if (m_lower.empty()) return true;
    if (m_asciiOnly) {
        if (AsciiFoldedContains(name, m_lower)) return true;
        if (!HasAsciiLoweringChar(name)) return false;
    } else if (IsAscii(name)) {
        // An ASCII name stays ASCII in lower case, so it cannot hold a text
        // with other characters.
        return false;
    }
    // Letters beyond A to Z: Qt's lower-casing of the whole name.
    const QString lower = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toLower();
    return lower.contains(m_lowerText);
}

int FindNameRow(const ResultModel& model, const QString& text, int fromRow) {
    const NameMatcher matcher(text);
    const int rows = model.rowCount();
    for (int row = std::max(fromRow, 0); row < rows; ++row)
        if (matcher.Matches(model.Info(row).FileName)) return row;
    return -1;
}

}  // namespace salvora::ui
