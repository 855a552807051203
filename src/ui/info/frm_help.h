// SPDX-License-Identifier: GPL-3.0-or-later
// frm_Help: the fixed help text, a modeless tool window of the main window.
#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace salvora::ui {

class frm_Help : public QDialog {
    Q_OBJECT
public:
    // Owned by `owner`: stays above it while the owner remains usable.
    explicit frm_Help(QWidget* owner);

    // The text as shown, with its CR LF line ends.
    QString HelpText() const;

private:
    QPlainTextEdit* m_txtHelp = nullptr;
    QPushButton* m_cmdOk = nullptr;
};

}  // namespace salvora::ui
