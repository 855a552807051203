// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/listview/folder_model.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QApplication>
#include <QStyle>

#include <algorithm>
#include <unordered_set>

#include "ui/listview/result_model.h"

namespace salvora::ui {
namespace {

// The root and the folders no longer known, as the path column writes them.
#ifdef _WIN32
constexpr const char* kRootText = "\\";
#else
// The text the root node shows, matching what the path column writes for the root on each
// platform.
constexpr const char* kRootText = "/";
#endif
constexpr const char* kBrokenText = "?";

}  // namespace

// count covers the files in the folder and in all folders below it; row is kept equal to the
// node's index in its parent's children on every insert.
struct FolderModel::Node {
    FolderRef ref;
    Node* parent = nullptr;
    std::vector<std::unique_ptr<Node>> children;  // by name
    quint64 count = 0;
    int row = 0;  // among its parent's children
    QString name;
};

// The model starts with the root alone; rows the file model already holds are not counted until
// Rebuild.
FolderModel::FolderModel(const ResultModel& files, QObject* parent) : QAbstractItemModel(parent), m_files(files) {
    Clear();
    connect(&files, &ResultModel::FilesAdded, this, &FolderModel::Add);
    // The reset brackets Clear because every index holds a raw Node pointer that Clear frees.
    connect(&files, &ResultModel::RowsCleared, this, [this] {
        beginResetModel();
        Clear();
        endResetModel();
    });
}

FolderModel::~FolderModel() = default;

// Sends no signal itself, so callers wrap it in a model reset; m_nodes holds raw pointers into the
// tree that m_root owns, so both go together.
void FolderModel::Clear() {
    m_nodes.clear();
    m_root = std::make_unique<Node>();
    m_root->ref = FolderRef::Root();
    m_root->name = QString::fromUtf8(kRootText);
}

void FolderModel::Rebuild() {
    beginResetModel();
    Clear();
    endResetModel();
    // Runs after the reset ends, so each new folder reaches the view as an insert under the fresh
    // root.
    Add(0, m_files.Infos().size());
}

// Recursive: a folder's parent is made first, so every ancestor is in the tree before it; an empty
// reference maps to the root like the root itself.
FolderModel::Node* FolderModel::NodeFor(const FolderRef& folder) {
    if (folder.empty() || folder.IsRoot()) return m_root.get();
    if (auto it = m_nodes.find(folder.Id()); it != m_nodes.end()) return it->second;
    Node* above = NodeFor(folder.Parent());
    auto node = std::make_unique<Node>();
    node->ref = folder;
    node->parent = above;
    node->name = folder.GetKind() == FolderRef::Kind::Broken ? QString::fromUtf8(kBrokenText)
                                                              : QString::fromStdString(folder.Name());
    // Children stay in name order; a new one goes to its place.
    auto& kids = above->children;
    // Case-insensitive name order; a new name goes before any equal one. With children "a" and
    // "c", a new "B" takes row 1.
    const auto at = std::lower_bound(kids.begin(), kids.end(), node->name,
                                     [](const std::unique_ptr<Node>& n, const QString& name) {
                                         return QString::compare(n->name, name, Qt::CaseInsensitive) < 0;
                                     });
    const int row = static_cast<int>(at - kids.begin());
    // Must come before the insert, while the parent's rows are still the old ones.
    beginInsertRows(IndexOfNode(above), row, row);
    Node* raw = node.get();
    kids.insert(at, std::move(node));
    // Every sibling from the new row on has moved down by one, so their rows are renumbered.
    for (size_t i = static_cast<size_t>(row); i < kids.size(); ++i) kids[i]->row = static_cast<int>(i);
    m_nodes.emplace(folder.Id(), raw);
    endInsertRows();
    return raw;
}

void FolderModel::Add(quint64 first, quint64 count) {
    const InfoTable& infos = m_files.Infos();
    // Files of one folder come in runs: the folder is looked up once per run.
    const void* lastId = nullptr;
    Node* last = nullptr;
    std::unordered_map<Node*, quint64> added;
    // The second bound keeps a range that reaches past the table from reading beyond it.
    for (quint64 i = first; i < first + count && i < infos.size(); ++i) {
        const FolderRef& f = infos[static_cast<size_t>(i)].Folder;
        if (!last || f.Id() != lastId) {
            last = NodeFor(f);
            lastId = f.Id();
        }
        // Files are counted per folder first, so each ancestor chain is walked once per folder,
        // not once per file: 500 files in one folder add 500 to each ancestor in one step.
        ++added[last];
    }
    std::unordered_set<Node*> touched;
    for (auto& [node, n] : added)
        for (Node* p = node; p; p = p->parent) {
            touched.insert(p);
            p->count += n;
        }
    // One dataChanged per changed node, ancestors and root included, since the shown text carries
    // the count.
    for (Node* n : touched) {
        const QModelIndex i = IndexOfNode(n);
        emit dataChanged(i, i, {Qt::DisplayRole, CountRole});
    }
}

QModelIndex FolderModel::IndexOfNode(const Node* n) const {
    // The root has no parent and is always row 0 at the top; a null node, the root's parent, gives
    // the invalid index.
    if (!n || !n->parent) return n ? createIndex(0, 0, const_cast<Node*>(n)) : QModelIndex();
    return createIndex(n->row, 0, const_cast<Node*>(n));
}

QModelIndex FolderModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0) return {};
    // The top level has exactly one row, the root.
    if (!parent.isValid()) return row == 0 ? createIndex(0, 0, m_root.get()) : QModelIndex();
    const auto* p = static_cast<const Node*>(parent.internalPointer());
    if (static_cast<size_t>(row) >= p->children.size()) return {};
    return createIndex(row, 0, p->children[static_cast<size_t>(row)].get());
}

QModelIndex FolderModel::parent(const QModelIndex& child) const {
    if (!child.isValid()) return {};
    const auto* n = static_cast<const Node*>(child.internalPointer());
    return IndexOfNode(n->parent);
}

int FolderModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return 1;  // the volume's root, always there
    // A column other than 0 has no children.
    if (parent.column() != 0) return 0;
    return static_cast<int>(static_cast<const Node*>(parent.internalPointer())->children.size());
}

int FolderModel::columnCount(const QModelIndex&) const {
    return 1;
}

QVariant FolderModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const auto* n = static_cast<const Node*>(index.internalPointer());
    const bool deleted = n->ref.GetKind() == FolderRef::Kind::Deleted;
    switch (role) {
    case Qt::DisplayRole:
        // For example "Docs (12)".
        return n->name + QStringLiteral(" (") + QString::number(n->count) + u')';
    case Qt::ForegroundRole:
        // Grey for a deleted folder and for anything below a folder no longer known.
        if (deleted || n->ref.BelowBroken()) return QBrush(QColor(128, 128, 128));
        return {};
    case Qt::FontRole:
        if (deleted) {
            QFont f;
            f.setItalic(true);
            return f;
        }
        return {};
    case Qt::DecorationRole:
        return QApplication::style()->standardIcon(deleted ? QStyle::SP_TrashIcon : QStyle::SP_DirIcon);
    case Qt::ToolTipRole:
        return QString::fromStdString(n->ref.ShownText());
    case DeletedRole:
        return deleted;
    case CountRole:
        return n->count;
    case BrokenRole:
        return n->ref.GetKind() == FolderRef::Kind::Broken;
    default:
        return {};
    }
}

// An invalid index gives an empty reference.
FolderRef FolderModel::Folder(const QModelIndex& index) const {
    if (!index.isValid()) return {};
    return static_cast<const Node*>(index.internalPointer())->ref;
}

QModelIndex FolderModel::IndexOf(const FolderRef& folder) const {
    if (folder.empty()) return {};
    if (folder.IsRoot()) return IndexOfNode(m_root.get());
    // Only looks up and never creates a node, so a folder that holds no deleted file yet gives an
    // invalid index.
    const auto it = m_nodes.find(folder.Id());
    return it == m_nodes.end() ? QModelIndex() : IndexOfNode(it->second);
}

}  // namespace salvora::ui
