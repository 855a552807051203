// SPDX-License-Identifier: GPL-3.0-or-later
// frm_About: the program's name, icon, version and makers; modal.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace salvora::ui {

// "版本: " and major.minor.revision, all plain decimal numbers.
QString VersionText();

class frm_About : public QDialog {
    Q_OBJECT
public:
    frm_About(const QIcon& programIcon, QWidget* owner);

private:
    QLabel* m_lblVer = nullptr;
    QLabel* m_lblCR = nullptr;
    QPushButton* m_cmdOK = nullptr;
};

}  // namespace salvora::ui
