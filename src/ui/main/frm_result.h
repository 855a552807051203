// SPDX-License-Identifier: GPL-3.0-or-later
// frm_Result, the window "恢复结果": after a recovery with failures or with
// files saved under another name, one row per such file (name, original
// folder, what happened), to copy or save as a CSV list.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <vector>

#include "ui/tasks/recover_task.h"

class QPushButton;
class QTreeWidget;

namespace salvora::ui {

class frm_Result : public QDialog {
    Q_OBJECT
public:
    // The save dialog of "保存清单..."; tests put their own here.
    using SaveChooser = std::function<QString(QWidget* owner)>;

    // `source`: the scanned source, on which the list is never saved.
    frm_Result(QWidget* owner, const QString& summary, std::vector<RecoveryResultRow> rows,
               const QString& source = {});

    void SetSaveChooser(SaveChooser chooser) { m_chooseSave = std::move(chooser); }
    // "复制": the rows as tab-separated lines, the header first.
    void Copy() const;
    // "保存清单...": the rows as CSV (UTF-8, RFC 4180) at a path the user picks.
    bool Save();
    // The CSV text of the list.
    QString Csv() const;

    QTreeWidget* List() const { return m_list; }

private:
    std::vector<RecoveryResultRow> m_rows;
    QTreeWidget* m_list = nullptr;
    SaveChooser m_chooseSave;
    QString m_source;
};

}  // namespace salvora::ui
