// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers shared by every report list of the program (main list, partition
// list, format parser list). They keep no state.
#pragma once

#include <QString>

#include <vector>

class QAbstractItemView;
class QHeaderView;
class QWidget;

namespace salvora::ui {

// The column header of a report list, whether a tree or a table view.
QHeaderView* LvwHeader(const QAbstractItemView* lv);
// Rows as aligned text, cells filled out to `width` ANSI bytes, lines ended
// by CR LF; all rows or only the selected ones, with or without the header.
QString GetLvwText(const QAbstractItemView* lv, int width, bool allRows, bool noHeader);
// Each column as wide as its header or widest cell; the last one also takes
// whatever width of the list remains.
void AutoSizeLvwColumns(QAbstractItemView* lv);
// Flat column header, or button-like sections.
void SetLvwHeadFlat(QAbstractItemView* lv, bool bFlat);
int GetLvwSelCount(const QAbstractItemView* lv);
// Drops the current row's selection and leaves no current row; other
// selected rows stay selected.
void ClearLvwSelectedItem(QAbstractItemView* lv);
// The selected rows, ascending, read from the selection's ranges.
std::vector<int> GetLvwSelectedRows(const QAbstractItemView* lv);

// A list with HideSelection set draws no selection while it lacks the
// keyboard focus; its delegate asks LvwHideSelection when painting.
void SetLvwHideSelection(QAbstractItemView* lv, bool hide);
bool LvwHideSelection(const QWidget* lv);

// Empties the clipboard, then puts the text on it. A clipboard the system
// will not give is left alone, silently.
void CopyToClipboard(const QString& text);

}  // namespace salvora::ui
