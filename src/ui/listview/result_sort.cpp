// SPDX-License-Identifier: GPL-3.0-or-later
// Sorting the result list: a stable sort of the row indices by a key per
// column, compared as the column table's sort kind says. Numbers sort by
// value and times by time, not as digit strings; names and type names by the
// collation of the user's locale.
#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <numeric>
#include <unordered_map>

#include "ui/listview/name_keys.h"
#include "ui/listview/result_model.h"

namespace salvora::ui {
namespace {

// FormatFileTime shows no text for a zero FILETIME and zeros for one no
// calendar holds (2^63 and above); they sort first, in that order, as their
// texts would, and every real time after them in time order.
uint64_t TimeClass(uint64_t ft) {
    if (ft == 0) return 0;
    return ft > static_cast<uint64_t>(INT64_MAX) ? 1 : 2;
}

// The text a Collated column sorts by.
QString CollatedText(const DeletedFileInfo& f, int column) {
    // (The path column sorts by folder rank, SortKind::Folder.)
    switch (column) {
    case ColName: return QString::fromUtf8(f.FileName.data(), static_cast<qsizetype>(f.FileName.size()));
    default: return {};
    }
}

// The value a Number or Time column sorts by (a time as its FILETIME).
uint64_t NumberValue(const DeletedFileInfo& f, int column) {
    switch (column) {
    case ColSize: return f.Size;
    case ColRecord: return f.RecordNumber;
    case ColCluster: return f.MftCluster;
    case ColCreated: return f.CreationTime;
    case ColModified: return f.ModificationTime;
    case ColSnapshot: return f.Snapshot;
    default: return 0;
    }
}

unsigned StateRank(FileState s) {
    switch (s) {
    case FileState::Intact: return 0;
    case FileState::MaybeOverwritten: return 1;
    case FileState::PartlyOverwritten: return 2;
    case FileState::Overwritten: return 3;
    case FileState::InSnapshot: return 4;
    case FileState::Incomplete: return 5;
    case FileState::NoData: return 6;
    case FileState::Damaged: return 7;
    default: return 8;  // unknown
    }
}

template <typename Less>
void StableSort(std::vector<uint32_t>& order, Qt::SortOrder sortOrder, Less less) {
    if (sortOrder == Qt::AscendingOrder)
        std::stable_sort(order.begin(), order.end(), less);
    else
        std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return less(b, a); });
}

}  // namespace

void ResultModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= ColumnCount || m_all.size() < 2) return;
    // Every row is sorted, shown or not: a filter changed later shows its
    // rows in this order too.
    const std::vector<Row>& rows = m_all;
    const size_t n = rows.size();
    // perm[i] = the row now at i's old position, sorted below.
    std::vector<uint32_t> perm(n);
    std::iota(perm.begin(), perm.end(), 0u);

    QCollator collator{QLocale()};
    switch (ColumnAt(column).sort) {
    case SortKind::Collated: {
        if (column == ColName) {
            const NameSortKeys names = NameSortKeys::Build(collator.locale(), n, [&](size_t r) {
                return std::string_view(m_infos[rows[r].info].FileName);
            });
            if (names.Usable()) {
                names.Sort(perm, order == Qt::DescendingOrder);
                break;
            }
        }
        std::vector<QCollatorSortKey> keys;
        keys.reserve(n);
        for (size_t r = 0; r < n; ++r)
            keys.push_back(collator.sortKey(CollatedText(m_infos[rows[r].info], column)));
        StableSort(perm, order, [&](uint32_t a, uint32_t b) { return keys[a].compare(keys[b]) < 0; });
        break;
    }
    case SortKind::TypeName: {
        // Few distinct types: rank them once, then sort rows by rank.
        std::vector<uint32_t> types(m_types.Count());
        std::iota(types.begin(), types.end(), 0u);
        std::stable_sort(types.begin(), types.end(), [&](uint32_t a, uint32_t b) {
            return collator.compare(m_types.TypeName(a), m_types.TypeName(b)) < 0;
        });
        std::vector<uint32_t> rank(types.size());
        for (size_t i = 0; i < types.size(); ++i) {
            // Types whose names collate equal share a rank.
            const bool same = i > 0 && collator.compare(m_types.TypeName(types[i - 1]), m_types.TypeName(types[i])) == 0;
            rank[types[i]] = same ? rank[types[i - 1]] : static_cast<uint32_t>(i);
        }
        StableSort(perm, order,
                   [&](uint32_t a, uint32_t b) { return rank[rows[a].type] < rank[rows[b].type]; });
        break;
    }
    case SortKind::Number: {
        std::vector<uint64_t> keys(n);
        for (size_t r = 0; r < n; ++r) keys[r] = NumberValue(m_infos[rows[r].info], column);
        StableSort(perm, order, [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
        break;
    }
    case SortKind::Folder: {
        // Few distinct folders: each gets its path's rank once.
        std::unordered_map<const void*, uint32_t> rank;
        std::vector<std::pair<QString, const void*>> folders;
        for (size_t r = 0; r < n; ++r) {
            const FolderRef& f = m_infos[rows[r].info].Folder;
            if (rank.emplace(f.Id(), 0).second)
                folders.emplace_back(QString::fromStdString(f.ShownText()), f.Id());
        }
        std::vector<QCollatorSortKey> folderKeys;
        folderKeys.reserve(folders.size());
        for (const auto& f : folders) folderKeys.push_back(collator.sortKey(f.first));
        std::vector<uint32_t> byPath(folders.size());
        std::iota(byPath.begin(), byPath.end(), 0u);
        std::stable_sort(byPath.begin(), byPath.end(),
                         [&](uint32_t a, uint32_t b) { return folderKeys[a].compare(folderKeys[b]) < 0; });
        for (size_t i = 0; i < byPath.size(); ++i) rank[folders[byPath[i]].second] = static_cast<uint32_t>(i);
        std::vector<uint32_t> keys(n);
        for (size_t r = 0; r < n; ++r) keys[r] = rank[m_infos[rows[r].info].Folder.Id()];
        StableSort(perm, order, [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
        break;
    }
    case SortKind::State: {
        // Intact first, then what is left of each file, the rest by state.
        std::vector<std::pair<unsigned, unsigned>> keys(n);
        for (size_t r = 0; r < n; ++r) {
            const DeletedFileInfo& f = m_infos[rows[r].info];
            keys[r] = {StateRank(f.State), 100u - f.IntactPercent};
        }
        StableSort(perm, order, [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
        break;
    }
    case SortKind::Time: {
        std::vector<std::pair<uint64_t, uint64_t>> keys(n);
        for (size_t r = 0; r < n; ++r) {
            const uint64_t ft = NumberValue(m_infos[rows[r].info], column);
            keys[r] = {TimeClass(ft), ft};
        }
        StableSort(perm, order, [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
        break;
    }
    }

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Where each shown row was, by its file, before the rows move.
    const QModelIndexList from = persistentIndexList();
    std::vector<uint32_t> infoOf;
    infoOf.reserve(static_cast<size_t>(from.size()));
    for (const QModelIndex& i : from)
        infoOf.push_back(i.row() >= 0 && static_cast<size_t>(i.row()) < Shown().size()
                             ? Shown()[static_cast<size_t>(i.row())].info
                             : UINT32_MAX);
    std::vector<Row> sorted(n);
    for (size_t i = 0; i < n; ++i) sorted[i] = m_all[perm[i]];
    m_all = std::move(sorted);
    Refilter();
    // The selection and the current row are held as persistent indices:
    // each follows its file to its new row.
    const std::vector<Row>& shown = Shown();
    std::unordered_map<uint32_t, int> newRowOf;
    if (!from.isEmpty()) {
        std::unordered_map<uint32_t, int> wanted;
        for (uint32_t info : infoOf)
            if (info != UINT32_MAX) wanted.emplace(info, -1);
        for (size_t r = 0; r < shown.size() && !wanted.empty(); ++r)
            if (auto it = wanted.find(shown[r].info); it != wanted.end()) {
                newRowOf[shown[r].info] = static_cast<int>(r);
                wanted.erase(it);
            }
    }
    QModelIndexList to;
    to.reserve(from.size());
    for (qsizetype k = 0; k < from.size(); ++k) {
        const auto it = newRowOf.find(infoOf[static_cast<size_t>(k)]);
        to.push_back(it != newRowOf.end() ? index(it->second, from[k].column()) : QModelIndex());
    }
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

}  // namespace salvora::ui
