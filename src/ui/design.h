// SPDX-License-Identifier: GPL-3.0-or-later
// How the windows' designs are written down: sizes in twips, captions as
// UTF-8 literals.
#pragma once

#include <QString>

namespace salvora::ui {

// The windows were designed in twips; 15 twips make a pixel at 96 dpi.
constexpr int Px(int twips) { return twips / 15; }

// A caption of the design, kept in the source as UTF-8.
inline QString T(const char* s) { return QString::fromUtf8(s); }

}  // namespace salvora::ui
