// SPDX-License-Identifier: GPL-3.0-or-later
// The find bar's search: part of a file name, letter case ignored.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace salvora::ui {

class ResultModel;

// Whether a name contains the search text, both taken in lower case (Unicode
// rules, so "É" finds "é" too). Nothing else is ignored: no trimming, no
// wildcards. An empty text is in every name that is not empty itself.
class NameMatcher {
public:
    explicit NameMatcher(const QString& text);
    bool Matches(std::string_view nameUtf8) const;

private:
    std::string m_lower;       // the text in lower case, UTF-8
    QString m_lowerText;
    bool m_asciiOnly = true;   // m_lower has no byte above 0x7F
};

// The first row from `fromRow` (0-based, in the list's order) to the last
// whose name matches `text`; -1 when there is none. Reads the names from the
// scan's table, never from the view, so a million rows take milliseconds.
int FindNameRow(const ResultModel& model, const QString& text, int fromRow);

}  // namespace salvora::ui
