// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main/message_box.h"

#include <QMessageBox>

#include "ui/main/main_texts.h"

namespace salvora::ui {

// open() returns at once and leaves the box window-modal; WA_DeleteOnClose frees it once closed,
// so callers keep no pointer to it.
void ShowMessage(QWidget* owner, bool warning, const QString& text, const QString& name) {
    auto* box = new QMessageBox(warning ? QMessageBox::Warning : QMessageBox::Information,
                                QString::fromUtf8(text::kAppTitle), text, QMessageBox::Ok, owner);
    box->setObjectName(name);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

}  // namespace salvora::ui
