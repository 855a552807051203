// SPDX-License-Identifier: GPL-3.0-or-later
// Sorting the result list: a stable sort of the row indices by a key per
// column, compared as the column table's sort kind says. Numbers sort by
// value and times by time, not as digit strings; names and type names by the
// collation of the user's locale.
#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <numeric>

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

template <typename Less>
void StableSort(std::vector<uint32_t>& order, Qt::SortOrder sortOrder, Less less) {
    if (sortOrder == Qt::AscendingOrder)
        std::stable_sort(order.begin(), order.end(), less);
    else
        std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return less(b, a); });
}

}  // namespace

void ResultModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= ColumnCount || m_rows.size() < 2) return;
    const size_t n = m_rows.size();
    // perm[i] = the row now at i's old position, sorted below.
    std::vector<uint32_t> perm(n);
    std::iota(perm.begin(), perm.end(), 0u);

    QCollator collator{QLocale()};
    switch (ColumnAt(column).sort) {
    case SortKind::Collated: {
        std::vector<QCollatorSortKey> keys;
        keys.reserve(n);
        for (size_t r = 0; r < n; ++r)
            keys.push_back(collator.sortKey(CollatedText(m_infos[m_rows[r].info], column)));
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
                   [&](uint32_t a, uint32_t b) { return rank[m_rows[a].type] < rank[m_rows[b].type]; });
        break;
    }
    case SortKind::Number: {
        std::vector<uint64_t> keys(n);
        for (size_t r = 0; r < n; ++r) keys[r] = NumberValue(m_infos[m_rows[r].info], column);
        StableSort(perm, order, [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
        break;
    }
    case SortKind::Time: {
        std::vector<std::pair<uint64_t, uint64_t>> keys(n);
        for (size_t r = 0; r < n; ++r) {
            const uint64_t ft = NumberValue(m_infos[m_rows[r].info], column);
            keys[r] = {TimeClass(ft), ft};
        }
        StableSort(perm, order, [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
        break;
    }
    }

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<Row> sorted(n);
    std::vector<int> newRowOf(n);
    for (size_t i = 0; i < n; ++i) {
        sorted[i] = m_rows[perm[i]];
        newRowOf[perm[i]] = static_cast<int>(i);
    }
    m_rows = std::move(sorted);
    // The selection and the current row are held as persistent indices.
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& i : from)
        to.push_back(i.row() >= 0 && static_cast<size_t>(i.row()) < n
                         ? index(newRowOf[static_cast<size_t>(i.row())], i.column())
                         : QModelIndex());
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

}  // namespace salvora::ui
