// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's find bar: the strip FraFind above the list, and the
// search it runs. Typing searches the names from the first row; Find next
// searches on from the row after the current one, without wrapping. The
// names are read from the scan's table, not from the view.
#pragma once

#include <QObject>

#include "ui/listview/find_bar.h"

class QFrame;
class QTreeView;

namespace salvora::ui {

class EraseHooks;
class ResultModel;

class FindPanel : public QObject {
    Q_OBJECT
public:
    // Fills the (hidden) strip `fraFind` with its controls.
    FindPanel(QFrame* fraFind, QTreeView* list, ResultModel* model, EraseHooks& hooks, QObject* parent);

    QFrame* Frame() const { return m_fraFind; }
    // The strip's height and the gap below it while it shows; 0 when hidden.
    int HeightAbove() const;
    // Find: shows the strip with the search box focused and its text selected,
    // so that typing replaces the last search.
    void Open();
    void Close();

signals:
    // The strip showed or went: the list must move.
    void LayoutNeeded();
    // A search found this model row and made it current; -1: nothing found.
    void Found(int row);

private:
    void Search();
    void FindNext();

    QFrame* m_fraFind;
    QTreeView* m_lvMain;
    ResultModel* m_model;
    EraseHooks& m_hooks;
    FindBarControls m_find;
    bool m_bFindNext = false;  // bFindNext
    int m_lFindStart = 0;      // lFindStart, as a 0-based row
};

}  // namespace salvora::ui
