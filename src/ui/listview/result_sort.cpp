// SPDX-License-Identifier: GPL-3.0-or-later
// Sorting the result list: a stable sort of the row indices by a key per
// column, compared as the column table's sort kind says. Numbers sort by
// value and times by time, not as digit strings; names and type names by the
// collation of the user's locale.
#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <array>
#include <bit>
#include <numeric>
#include <unordered_map>

#include "ui/listview/name_keys.h"
#include "ui/listview/result_model.h"
#include "ui/listview/sort_order.h"

namespace salvora::ui {
namespace {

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

// A time's place in the order. FormatFileTime shows no text for a zero
// FILETIME and zeros for one no calendar holds (2^63 and above); they sort
// first, in that order (the latter by value), as their texts would, and
// every real time after them in time order. The three ranges fill the 64
// bits exactly.
uint64_t TimeKey(uint64_t ft) {
    if (ft == 0) return 0;
    constexpr uint64_t kHalf = uint64_t{1} << 63;
    return ft >= kHalf ? ft - kHalf + 1 : ft + kHalf;
}

}  // namespace

std::vector<uint32_t> OrderByKeys(std::vector<uint64_t> keys, bool descending) {
    // A stable least-significant-digit radix sort of the keys with their
    // positions, a byte a pass, over the bytes in which the keys differ at
    // all: sizes and times of a million files take three to six passes,
    // each a read and a write in order. Memory is counted: every fresh
    // megabyte costs its page faults.
    const size_t n = keys.size();
    std::vector<uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    if (n < 2) return order;
    uint64_t lo = UINT64_MAX, hi = 0;
    for (const uint64_t k : keys) {
        lo = std::min(lo, k);
        hi = std::max(hi, k);
    }
    // Descending: the distance from the largest key, ascending; ties keep
    // their positions' order either way.
    for (uint64_t& k : keys) k = descending ? hi - k : k - lo;
    const unsigned bytes = (static_cast<unsigned>(std::bit_width(hi - lo)) + 7) / 8;
    std::vector<std::array<uint32_t, 256>> count(bytes);
    for (auto& c : count) c.fill(0);
    for (const uint64_t k : keys)
        for (unsigned b = 0; b < bytes; ++b) ++count[b][(k >> (8 * b)) & 0xFF];
    std::vector<uint64_t> keysTmp;
    std::vector<uint32_t> orderTmp;
    for (unsigned b = 0; b < bytes; ++b) {
        std::array<uint32_t, 256>& c = count[b];
        if (std::find(c.begin(), c.end(), static_cast<uint32_t>(n)) != c.end()) continue;  // one value: nothing moves
        uint32_t at = 0;
        for (uint32_t& x : c) at += std::exchange(x, at);
        keysTmp.resize(n);
        orderTmp.resize(n);
        const unsigned shift = 8 * b;
        for (size_t i = 0; i < n; ++i) {
            const uint32_t to = c[(keys[i] >> shift) & 0xFF]++;
            keysTmp[to] = keys[i];
            orderTmp[to] = order[i];
        }
        keys.swap(keysTmp);
        order.swap(orderTmp);
    }
    return order;
}

void ResultModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= ColumnCount || m_all.size() < 2) return;
    // Every row is sorted, shown or not: a filter changed later shows its
    // rows in this order too.
    const Rows& rows = m_all;
    const size_t n = rows.size();
    const bool descending = order == Qt::DescendingOrder;
    // perm[i] = the row now at i's old position.
    std::vector<uint32_t> perm;
    // The key of each row, in the row's order.
    std::vector<uint64_t> keys;
    auto keyEach = [&](auto&& key) {
        keys.resize(n);
        m_infos.ForEachOf(n, [&](size_t r) { return rows[r].info; },
                          [&](size_t r, const DeletedFileInfo& f) { keys[r] = key(f); });
    };

    QCollator collator{QLocale()};
    switch (ColumnAt(column).sort) {
    case SortKind::Collated: {
        if (column == ColName) {
            // Names numbered in the table's order, where their bytes lie
            // in the order they were stored: reading them in a sorted
            // list's order would wait on memory for most of them.
            std::vector<std::string_view> text;
            std::vector<uint32_t> rowOfName, nameOfRow(n);
            text.reserve(n);
            rowOfName.reserve(n);
            m_infos.ForEachOf(n, [&](size_t r) { return rows[r].info; }, [&](size_t r, const DeletedFileInfo& f) {
                nameOfRow[r] = static_cast<uint32_t>(text.size());
                rowOfName.push_back(static_cast<uint32_t>(r));
                text.emplace_back(f.FileName);
            });
            const NameSortKeys names =
                NameSortKeys::Build(collator.locale(), n, [&](size_t j) { return text[j]; });
            if (names.Usable()) {
                // The names in the rows' order; equal ones keep it.
                perm = std::move(nameOfRow);
                names.Sort(perm, descending);
                for (uint32_t& p : perm) p = rowOfName[p];
                break;
            }
        }
        std::vector<QCollatorSortKey> texts;
        texts.reserve(n);
        for (size_t r = 0; r < n; ++r)
            texts.push_back(collator.sortKey(CollatedText(m_infos[rows[r].info], column)));
        perm.resize(n);
        std::iota(perm.begin(), perm.end(), 0u);
        const auto less = [&](uint32_t a, uint32_t b) { return texts[a].compare(texts[b]) < 0; };
        if (descending) std::stable_sort(perm.begin(), perm.end(), [&](uint32_t a, uint32_t b) { return less(b, a); });
        else std::stable_sort(perm.begin(), perm.end(), less);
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
        keys.resize(n);
        for (size_t r = 0; r < n; ++r) keys[r] = rank[rows[r].type];
        break;
    }
    case SortKind::Number:
        keyEach([&](const DeletedFileInfo& f) { return NumberValue(f, column); });
        break;
    case SortKind::Folder: {
        // Few distinct folders: each gets its path's rank once.
        std::unordered_map<const void*, uint32_t> rank;
        std::vector<std::pair<QString, const void*>> folders;
        m_infos.ForEachOf(n, [&](size_t r) { return rows[r].info; }, [&](size_t, const DeletedFileInfo& f) {
            if (rank.emplace(f.Folder.Id(), 0).second)
                folders.emplace_back(QString::fromStdString(f.Folder.ShownText()), f.Folder.Id());
        });
        std::vector<QCollatorSortKey> folderKeys;
        folderKeys.reserve(folders.size());
        for (const auto& f : folders) folderKeys.push_back(collator.sortKey(f.first));
        std::vector<uint32_t> byPath(folders.size());
        std::iota(byPath.begin(), byPath.end(), 0u);
        std::stable_sort(byPath.begin(), byPath.end(),
                         [&](uint32_t a, uint32_t b) { return folderKeys[a].compare(folderKeys[b]) < 0; });
        for (size_t i = 0; i < byPath.size(); ++i) rank[folders[byPath[i]].second] = static_cast<uint32_t>(i);
        // Files of one folder mostly come in runs: the last one is remembered.
        const void* lastId = nullptr;
        uint32_t lastRank = 0;
        keyEach([&](const DeletedFileInfo& f) {
            if (f.Folder.Id() != lastId || !lastId) {
                lastId = f.Folder.Id();
                lastRank = rank[lastId];
            }
            return uint64_t{lastRank};
        });
        break;
    }
    case SortKind::State:
        // Intact first, then what is left of each file, the rest by state.
        keyEach([](const DeletedFileInfo& f) {
            return uint64_t{StateRank(f.State)} << 32 | static_cast<uint32_t>(100u - f.IntactPercent);
        });
        break;
    case SortKind::Time:
        keyEach([&](const DeletedFileInfo& f) { return TimeKey(NumberValue(f, column)); });
        break;
    }
    if (perm.empty()) {
        perm = OrderByKeys(std::move(keys), descending);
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
    Rows sorted(n);
    for (size_t i = 0; i < n; ++i) sorted[i] = m_all[perm[i]];
    m_all = std::move(sorted);
    Refilter();
    // The selection and the current row are held as persistent indices:
    // each follows its file to its new row.
    const Rows& shown = Shown();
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
