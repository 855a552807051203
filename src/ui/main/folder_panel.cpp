// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main/folder_panel.h"

#include <QHeaderView>
#include <QMenu>
#include <QTreeView>

#include "ui/listview/folder_model.h"
#include "ui/listview/result_model.h"
#include "ui/main/main_texts.h"

namespace salvora::ui {

// The tree view starts hidden. It reads folders from the files' model through its own FolderModel.
FolderPanel::FolderPanel(QWidget* host, const ResultModel& files, QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("folderPanel"));
    m_model = new FolderModel(files, this);
    m_view = new QTreeView(host);
    m_view->setObjectName(QStringLiteral("tvFolders"));
    m_view->setModel(m_model);
    m_view->setHeaderHidden(true);
    m_view->setUniformRowHeights(true);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    // Index (0, 0) is the volume's root, opened so its folders show at once.
    m_view->expand(m_model->index(0, 0));
    m_view->hide();
    // A new scan or a Clear empties the tree: the volume's root opens again.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { m_view->expand(m_model->index(0, 0)); });
    // Every change of the current row tells the window to read Chosen again.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { emit FolderChosen(); });

    m_menu = new QMenu(m_view);
    m_menu->setObjectName(QStringLiteral("mnuFolderTree"));
    QAction* recover = m_menu->addAction(QString::fromUtf8(text::kRecoverFolder));
    recover->setObjectName(QStringLiteral("mnuRecoverFolder"));
    connect(recover, &QAction::triggered, this, [this] { emit RecoverFolder(m_menuFolder); });
    // The menu opens only over a row. The folder is kept at popup time, so the action recovers the
    // folder that was clicked, whatever is selected later.
    connect(m_view, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex i = m_view->indexAt(at);
        if (!i.isValid()) return;
        m_menuFolder = m_model->Folder(i);
        m_menu->popup(m_view->viewport()->mapToGlobal(at));
    });
}

// A hidden tree applies no folder. The root maps to the empty FolderRef as well, which means every
// file.
FolderRef FolderPanel::Chosen() const {
    if (m_view->isHidden()) return {};
    const QModelIndex i = m_view->selectionModel()->currentIndex();
    const FolderRef f = m_model->Folder(i);
    return f.IsRoot() ? FolderRef() : f;
}

// Showing or hiding changes what Chosen returns, so the list is told to filter again.
void FolderPanel::SetShown(bool on) {
    m_view->setVisible(on);
    emit FolderChosen();
}

}  // namespace salvora::ui
