// SPDX-License-Identifier: GPL-3.0-or-later
// The folder tree beside the list ("文件夹" in the View menu): choosing a
// folder shows the files in it and below it; its context menu recovers
// every deleted file under a folder ("恢复此文件夹...").
#pragma once

#include <QObject>

#include "core/scan/folder.h"

class QMenu;
class QTreeView;
class QWidget;

namespace salvora::ui {

class FolderModel;
class ResultModel;

class FolderPanel : public QObject {
    Q_OBJECT
public:
    FolderPanel(QWidget* host, const ResultModel& files, QObject* parent);

    QTreeView* View() const { return m_view; }
    FolderModel* Model() const { return m_model; }
    // The folder chosen: empty for none or the volume's root (every file).
    FolderRef Chosen() const;
    void SetShown(bool on);
    // The menu of the tree's rows (for tests: its one action recovers).
    QMenu* ContextMenu() const { return m_menu; }

signals:
    // The list is to show the files of this folder and below it (empty: all).
    void FolderChosen();
    // "恢复此文件夹..." on this folder.
    void RecoverFolder(const FolderRef& folder);

private:
    QTreeView* m_view;
    FolderModel* m_model;
    QMenu* m_menu;
    FolderRef m_menuFolder;
};

}  // namespace salvora::ui
