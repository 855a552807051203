// SPDX-License-Identifier: GPL-3.0-or-later
// frm_Disk: the partition dialog. Lists the drives (and the partitions of
// disk images the user adds) with their file systems; OK, a double click or
// Enter closes it with the chosen row's source, which the caller scans.
#pragma once

#include <QDialog>
#include <QString>

#include "ui/disk/disk_sources.h"

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace salvora::ui {

class frm_Disk : public QDialog {
    Q_OBJECT
public:
    // Fills the list at once, from `sources.enumDisks`.
    explicit frm_Disk(QWidget* owner, DiskSources sources = SystemDiskSources());

    // Fills the list afresh; no row is chosen afterwards.
    void ListDisk();
    // What OK handed on: the chosen row's source ("C:", "/dev/sdb1",
    // "/path/disk.img#2"); empty unless the dialog was accepted.
    const QString& ChosenSource() const { return m_strDisk; }

    void cmdOk_Click();
    void cmdImage_Click();
    // Starts the program again through pkexec to scan `source`, a device
    // this user may not read; on success the dialog and the owner's window
    // close (the owner saving its settings first, as it does on closing).
    void RunAsAdmin(const QString& source);

private:
    void ShowRowMenu(const QPoint& at);

    QTreeWidgetItem* AddRow(const DiskInfo& disk);

    DiskSources m_sources;
    QString m_strDisk;
    QTreeWidget* m_lvMain = nullptr;
    QPushButton* m_cmdOk = nullptr;
    QPushButton* m_cmdCancel = nullptr;
    QPushButton* m_cmdImage = nullptr;
};

}  // namespace salvora::ui
