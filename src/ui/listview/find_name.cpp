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

// Substring search with ASCII letters folded in the name; `needle` is
// already in lower case. Sets `sawNonAscii` when the name has a byte above
// 0x7F before a match was found, in which case the answer is not final.
bool AsciiFoldedContains(std::string_view hay, std::string_view needle, bool& sawNonAscii) {
    sawNonAscii = false;
    const size_t m = needle.size();
    if (hay.size() < m) {
        sawNonAscii = std::any_of(hay.begin(), hay.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
        return false;
    }
    const auto first = static_cast<unsigned char>(needle[0]);
    const size_t last = hay.size() - m;
    for (size_t i = 0; i < hay.size(); ++i) {
        const auto c = static_cast<unsigned char>(hay[i]);
        if (c >= 0x80) {
            sawNonAscii = true;
            return false;
        }
        if (i > last || kAsciiLower[c] != first) continue;
        size_t j = 1;
        while (j < m && kAsciiLower[static_cast<unsigned char>(hay[i + j])] == static_cast<unsigned char>(needle[j])) ++j;
        if (j == m) return true;
    }
    return false;
}

}  // namespace

NameMatcher::NameMatcher(const QString& text) : m_lowerText(text.toLower()) {
    const QByteArray utf8 = m_lowerText.toUtf8();
    m_lower.assign(utf8.constData(), static_cast<size_t>(utf8.size()));
    m_asciiOnly = std::all_of(m_lower.begin(), m_lower.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool NameMatcher::Matches(std::string_view name) const {
    if (name.empty()) return false;
    if (m_lower.empty()) return true;
    bool nonAscii = false;
    if (m_asciiOnly) {
        if (AsciiFoldedContains(name, m_lower, nonAscii)) return true;
        if (!nonAscii) return false;
    } else if (std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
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
