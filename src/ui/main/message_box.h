// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's message boxes: window-modal, closed by OK, named so that
// tests find them.
#pragma once

#include <QString>

class QWidget;

namespace salvora::ui {

// Opens the box without waiting for it; it deletes itself when closed.
void ShowMessage(QWidget* owner, bool warning, const QString& text, const QString& name);

}  // namespace salvora::ui
