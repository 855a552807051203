// SPDX-License-Identifier: GPL-3.0-or-later
// The hover tooltip of a report list: when the pointer rests on a cell whose
// text is cut off, a box in the tooltip colour just below the row shows the
// whole text. The box is a control of the window over the list, not a
// window of its own.
#pragma once

#include <QObject>
#include <QPoint>

class QAbstractItemView;
class QLabel;
class QTextEdit;
class QWidget;

namespace salvora::ui {

class CellToolTip : public QObject {
    Q_OBJECT
public:
    // `host` is the window the box lives in; it must contain the list.
    CellToolTip(QAbstractItemView* list, QWidget* host);

    // ClearLvwToolTip: hides the box, empties it and forgets the cell, so
    // the next cell is measured again even when it is the same one.
    void Clear();
    // ShowLvwToolTip for the pointer at `globalPos` (screen pixels).
    void Show(QPoint globalPos);

    QTextEdit* Box() const { return m_lblTT; }
    int LastCol() const { return m_lastTTCol; }
    int LastRow() const { return m_lastTTRow; }
    // How many cells were measured so far (the costly step).
    int Measurements() const { return m_measurements; }

private:
    // Whether the text of the view cell (row, column) is cut off; prepares
    // the box and its top when it is.
    bool Measure(int row, int column);
    void Place(QPoint globalPos);

    QAbstractItemView* m_list;
    QWidget* m_host;
    QTextEdit* m_lblTT;
    QLabel* m_lblToolText;

    int m_lastTTCol = -1, m_lastTTRow = -1;
    // ToolTipState
    int m_tipTop = 0;  // pixels, host coordinates
    bool m_tipShow = false;
    QPoint m_lastPointer{-1, -1};
    bool m_havePointer = false;
    int m_measurements = 0;
};

}  // namespace salvora::ui
