// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/listview/find_bar.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "ui/design.h"

namespace salvora::ui {
namespace {

// The strip and its controls, in twips relative to the strip.
constexpr int kBarWidth = 9615, kBarHeight = 315;
constexpr int kLabelX = 120, kLabelY = 30;
constexpr int kTextX = 960, kTextWidth = 6915;
constexpr int kNextX = 7980, kCloseX = 8760, kButtonWidth = 735;
constexpr int kControlHeight = 255;
// A name in the list has at most 255 UTF-16 units (NTFS), so no longer text
// can find one; the box stops at 260, the Windows path length (MAX_PATH).
constexpr int kMaxFindLength = 260;

}  // namespace

void FindTextBox::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    emit GotFocus();
}

void FindTextBox::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    emit LostFocus();
}

FindBarControls BuildFindBar(QFrame* fraFind, const QString& label, const QString& findNext,
                             const QString& close) {
    FindBarControls c;
    fraFind->resize(Px(kBarWidth), Px(kBarHeight));

    c.lblFind = new QLabel(label, fraFind);
    c.lblFind->setObjectName(QStringLiteral("lblFind"));
    c.lblFind->move(Px(kLabelX), Px(kLabelY));
    c.lblFind->adjustSize();

    c.txtFind = new FindTextBox(fraFind);
    c.txtFind->setObjectName(QStringLiteral("txtFind"));
    c.txtFind->setMaxLength(kMaxFindLength);
    c.txtFind->setGeometry(Px(kTextX), 0, Px(kTextWidth), Px(kControlHeight));

    c.cmdFindNext = new QPushButton(findNext, fraFind);
    c.cmdFindNext->setObjectName(QStringLiteral("cmdFindNext"));
    c.cmdFindNext->setGeometry(Px(kNextX), 0, Px(kButtonWidth), Px(kControlHeight));

    c.cmdCloseFind = new QPushButton(close, fraFind);
    c.cmdCloseFind->setObjectName(QStringLiteral("cmdCloseFind"));
    c.cmdCloseFind->setGeometry(Px(kCloseX), 0, Px(kButtonWidth), Px(kControlHeight));
    return c;
}

}  // namespace salvora::ui
