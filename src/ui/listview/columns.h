// SPDX-License-Identifier: GPL-3.0-or-later
// The main list's columns: one table that every user of the list reads (the
// model's cells and header, the widths and visibility the window starts
// with, the sort). A later column is one more enumerator and one more row.
#pragma once

#include <Qt>

#include <array>
#include <string_view>

namespace salvora::ui {

// The list's columns, in order.
enum Column { ColName, ColType, ColSize, ColRecord, ColCluster, ColCreated, ColModified, ColState, ColPath, ColumnCount };

// How a column's rows compare: by the locale's collation of a text, by the
// rank of a file type's name, by a number's value, by a FILETIME, by how
// much of the file is left (intact first, then by the intact share), or by
// the rank of a folder's path.
enum class SortKind { Collated, TypeName, Number, Time, State, Folder };

struct ColumnSpec {
    const char* key;     // stable name, for settings files and scripts; never shown
    const char* header;  // the caption, character for character
    int widthTwips;      // width at start, 15 twips to a pixel
    bool rightAligned;   // numbers are right-aligned, texts left
    bool shownByDefault;
    SortKind sort;
    // The window's original columns: always there, in this order. Columns
    // beyond them may be hidden by the user.
    bool original;
};

inline constexpr std::array<ColumnSpec, ColumnCount> kColumns{{
    {"name", "已删除的文件", 2500, false, true, SortKind::Collated, true},
    {"type", "类型", 2000, false, true, SortKind::TypeName, true},
    {"size", "大小", 1500, true, true, SortKind::Number, true},
    {"record", "MFT记录号", 1500, true, true, SortKind::Number, true},
    {"cluster", "MFT簇号", 1500, true, true, SortKind::Number, true},
    {"created", "创建时间", 2500, false, true, SortKind::Time, true},
    {"modified", "修改时间", 2500, false, true, SortKind::Time, true},
    {"state", "状态", 1500, false, true, SortKind::State, false},
    {"path", "路径", 3600, false, true, SortKind::Folder, false},
}};

constexpr const ColumnSpec& ColumnAt(int column) { return kColumns[static_cast<size_t>(column)]; }

constexpr Qt::Alignment ColumnAlignment(int column) {
    return Qt::AlignVCenter | (ColumnAt(column).rightAligned ? Qt::AlignRight : Qt::AlignLeft);
}

// The column with this key; -1 when there is none (a key from an older or
// newer settings file).
constexpr int ColumnByKey(std::string_view key) {
    for (int c = 0; c < ColumnCount; ++c)
        if (key == ColumnAt(c).key) return c;
    return -1;
}

// The original columns come first and are always shown: the window opens as
// it was designed whatever columns follow them.
constexpr bool OriginalColumnsLead() {
    bool later = false;
    for (const ColumnSpec& c : kColumns) {
        if (c.original && (later || !c.shownByDefault)) return false;
        if (!c.original) later = true;
    }
    return true;
}
static_assert(OriginalColumnsLead());

// A key names one column: settings saved by one version must not show or
// hide another column in the next.
constexpr bool KeysUnique() {
    for (int a = 0; a < ColumnCount; ++a)
        for (int b = a + 1; b < ColumnCount; ++b)
            if (std::string_view(ColumnAt(a).key) == ColumnAt(b).key) return false;
    return true;
}
static_assert(KeysUnique());

}  // namespace salvora::ui
