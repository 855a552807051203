// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers shared by every report list of the program (main list, partition
// list, format parser list). They keep no state.
#pragma once

#include <QString>

class QAbstractItemView;
class QTreeView;

namespace salvora::ui {

// Rows as aligned text, cells filled out to `width` ANSI bytes, lines ended
// by CR LF; all rows or only the selected ones, with or without the header.
QString GetLvwText(const QTreeView* lv, int width, bool allRows, bool noHeader);
// Each column as wide as its header or widest cell; the last one also takes
// whatever width of the list remains.
void AutoSizeLvwColumns(QTreeView* lv);
// Flat column header, or button-like sections.
void SetLvwHeadFlat(QTreeView* lv, bool bFlat);
int GetLvwSelCount(const QAbstractItemView* lv);
// Drops the current row's selection and leaves no current row; other
// selected rows stay selected.
void ClearLvwSelectedItem(QAbstractItemView* lv);

}  // namespace salvora::ui
