// SPDX-License-Identifier: GPL-3.0-or-later
// The folder tree's model: the folders that hold the list's deleted files
// (and the folders above them), each with the number of deleted files in it
// and below it; deleted folders are marked. Grows as rows arrive during a
// scan: a batch adds its folders and counts, and the view hears of each new
// folder and each changed count, so what it has open stays open.
#pragma once

#include <QAbstractItemModel>

#include <memory>
#include <unordered_map>
#include <vector>

#include "core/scan/folder.h"

namespace salvora::ui {

class ResultModel;

class FolderModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Role {
        DeletedRole = Qt::UserRole + 1,  // bool: the folder was deleted too
        CountRole,                       // quint64: deleted files in it and below it
        BrokenRole,                      // bool: stands for folders no longer known
    };

    // Follows `files` (its FilesAdded and RowsCleared).
    explicit FolderModel(const ResultModel& files, QObject* parent = nullptr);
    ~FolderModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // The folder of an index (the volume's root for the top item).
    FolderRef Folder(const QModelIndex& index) const;
    // The index of a folder in the tree; invalid when it holds no deleted file.
    QModelIndex IndexOf(const FolderRef& folder) const;
    // Counts every file of the list again (after a Clear, or to catch up).
    void Rebuild();

private:
    struct Node;
    void Add(quint64 first, quint64 count);
    void Clear();
    Node* NodeFor(const FolderRef& folder);
    QModelIndex IndexOfNode(const Node* n) const;

    const ResultModel& m_files;
    std::unique_ptr<Node> m_root;
    std::unordered_map<const void*, Node*> m_nodes;
};

}  // namespace salvora::ui
