// SPDX-License-Identifier: GPL-3.0-or-later
// The commands on the main list: copy rows, copy file names, select all,
// clear, fit columns, sort on a header click, and the cell tooltip that the
// list's mouse moves drive.
#pragma once

#include <QObject>

class QMouseEvent;
class QWidget;

namespace salvora::ui {

class CellToolTip;
class EraseHooks;
class ResultList;
class ResultModel;

// The model row of the list's current row; -1 when there is none.
int CurrentModelRow(const ResultList* list, const ResultModel& model);

class ListCommands : public QObject {
    Q_OBJECT
public:
    // `owner` is the main window: the Clear question's parent and the
    // tooltip's host.
    ListCommands(QWidget* owner, ResultList* list, ResultModel* model, EraseHooks& hooks);

    void CopyRows();
    void CopyFileNames();
    void SelectAll();
    // Asks first; on Yes, ClearConfirmed empties the list.
    void ClearList();
    void FitColumns();
    void ColumnClick(int section);
    void ClearLvwToolTip();

    CellToolTip* ToolTip() const { return m_toolTip; }
    Qt::SortOrder SortOrder() const { return m_sortOrder; }

signals:
    // The selection may have changed (a drag, Select all): the commands'
    // state is to follow it.
    void SelectionMayHaveChanged();
    // Clear was confirmed: the rows are to go now (the list's header holds
    // its repaints meanwhile).
    void ClearConfirmed();

private:
    void LvMouseMove(QMouseEvent* event);

    QWidget* m_owner;
    ResultList* m_lvMain;
    ResultModel* m_model;
    EraseHooks& m_hooks;
    CellToolTip* m_toolTip = nullptr;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;  // the first click sorts descending
};

}  // namespace salvora::ui
