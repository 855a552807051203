// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's find bar: the strip FraFind above the list, and the
// search it runs. Typing searches the names from the first row; Find next
// (the button, Enter in the box, F3 anywhere in the window) searches on
// from the row after the current one; past the last match it says so and
// keeps the row, and the next press starts from the top. The names are read
// from the scan's table, not from the view.
#pragma once

#include <QObject>

#include "ui/listview/find_bar.h"

class QFrame;

namespace salvora::ui {

class EraseHooks;
class ResultList;
class ResultModel;

class FindPanel : public QObject {
    Q_OBJECT
public:
    // Fills the (hidden) strip `fraFind` with its controls.
    FindPanel(QFrame* fraFind, ResultList* list, ResultModel* model, EraseHooks& hooks, QObject* parent);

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
    // Find next found no further match: the current row stays; `text` is
    // what the window shows (panel 5).
    void NoMoreMatches(const QString& text);

public:
    // Find next, as the button, Enter and F3 run it. With the bar hidden and
    // nothing searched yet, F3 opens the bar.
    void FindNext();
    // The search box is marked (a light red background) while its text matches nothing.
    bool NoMatchShown() const { return m_noMatch; }

private:
    void Search();
    void ShowNoMatch(bool on);

    QFrame* m_fraFind;
    ResultList* m_lvMain;
    ResultModel* m_model;
    EraseHooks& m_hooks;
    FindBarControls m_find;
    bool m_bFindNext = false;  // bFindNext
    int m_lFindStart = 0;      // lFindStart, as a 0-based row
    bool m_atEnd = false;      // the last Find next ran past the last match
    bool m_noMatch = false;
};

}  // namespace salvora::ui
