// SPDX-License-Identifier: GPL-3.0-or-later
// The find bar's strip: a label, the search box and two buttons, placed as
// the main window was designed (in twips, 15 to a pixel).
#pragma once

#include <QLineEdit>

class QFrame;
class QLabel;
class QPushButton;

namespace salvora::ui {

// The search box tells when it gains and loses the keyboard focus.
class FindTextBox : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

signals:
    void GotFocus();
    void LostFocus();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

struct FindBarControls {
    QLabel* lblFind = nullptr;
    FindTextBox* txtFind = nullptr;
    QPushButton* cmdFindNext = nullptr;
    QPushButton* cmdCloseFind = nullptr;
};

// Builds the controls inside the (hidden, borderless) strip and gives the
// strip its designed size.
FindBarControls BuildFindBar(QFrame* fraFind, const QString& label, const QString& findNext,
                             const QString& close);

}  // namespace salvora::ui
