// SPDX-License-Identifier: GPL-3.0-or-later
// Placing the small windows of the main window.
#pragma once

class QWidget;

namespace salvora::ui {

// Makes the window the active, topmost one of the program.
void BringToFront(QWidget* window);

// Moves `window` so that it sits centred over `owner` (its outer frame).
void CentreOver(QWidget* window, const QWidget* owner);

}  // namespace salvora::ui
