// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/info/bring_to_front.h"

#include <QWidget>

namespace salvora::ui {

void BringToFront(QWidget* window) {
    if (window->isMinimized()) window->showNormal();
    window->raise();
    window->activateWindow();
}

void CentreOver(QWidget* window, const QWidget* owner) {
    // Without an owner the window keeps its current position.
    if (!owner) return;
    const QRect o = owner->frameGeometry();
    // The window's own width is centred within the owner's outer frame: for an owner frame at left
    // 100 and 800 wide, a 400-wide window goes to x = 100 + (800 - 400) / 2 = 300.
    window->move(o.left() + (o.width() - window->width()) / 2, o.top() + (o.height() - window->height()) / 2);
}

}  // namespace salvora::ui
