// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's report list: one line per row, full-row selection, a
// clickable header, no grid and no row numbers.
//
// It is a table view, not a tree view: a tree keeps a vector of every row it
// shows and rebuilds it whole after each batch a scan appends, so that a
// batch costs more the longer the list already is (some 70 ms at 850,000
// rows). A table only appends to its hidden vertical header's sections.
#pragma once

#include <QTableView>

class QItemSelectionModel;

namespace salvora::ui {

class ResultList : public QTableView {
    Q_OBJECT
public:
    explicit ResultList(QWidget* parent = nullptr);

    // The column header (the only one shown).
    QHeaderView* header() const { return horizontalHeader(); }

    // A focus frame around the whole current row rather than around its
    // current cell, as in a tree view.
    void setAllColumnsShowFocus(bool on);
    bool allColumnsShowFocus() const { return m_rowFocus; }

    void setSelectionModel(QItemSelectionModel* selectionModel) override;

protected:
    // Home/End go to the first/last row, Left/Right scroll sideways: the
    // keys of a report list, where a table would move between cells.
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // One height for every row: the item's height in the list's font with
    // room for its 16-pixel icon.
    void UpdateRowHeight();

    // The header asks its selection model, on each repaint, whether each
    // column is wholly selected: with a million selected rows that walks
    // every row. The header gets a selection of its own that stays empty.
    QItemSelectionModel* m_headerSelection = nullptr;
    bool m_rowFocus = false;
};

}  // namespace salvora::ui
