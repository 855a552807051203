// SPDX-License-Identifier: GPL-3.0-or-later
// The font dialog for the main result list.
#pragma once

#include <QFont>

#include <optional>

class QFontDialog;
class QWidget;

namespace salvora::ui {

// The size range the dialog offers, the same the settings file holds.
inline constexpr int kMinFontPoints = 5, kMaxFontPoints = 72;

// Qt's font dialog, modal to `owner`, starting at `current`: sizes limited
// to 5..72 points, existing fonts only, no underline, strike-out or colour.
// The chosen font on OK, nothing when cancelled.
std::optional<QFont> ShowFontDialog(QWidget* owner, const QFont& current);

// The limits above applied to a dialog; for a dialog shown another way.
void LimitFontDialog(QFontDialog& dialog);

}  // namespace salvora::ui
