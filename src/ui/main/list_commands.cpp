// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main/list_commands.h"

#include <QAbstractProxyModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>

#include "ui/design.h"
#include "ui/listview/cell_tooltip.h"
#include "ui/listview/event_tap.h"
#include "ui/listview/lvw.h"
#include "ui/listview/result_list.h"
#include "ui/listview/result_model.h"
#include "ui/main/erase_hooks.h"
#include "ui/main/main_texts.h"

namespace salvora::ui {
namespace {

// Width of a column in the copied text, in ANSI bytes.
constexpr int kCopyColumnWidth = 30;

}  // namespace

int CurrentModelRow(const ResultList* list, const ResultModel& model) {
    QModelIndex current = list->selectionModel()->currentIndex();
    if (const auto* proxy = qobject_cast<const QAbstractProxyModel*>(list->model()))
        current = proxy->mapToSource(current);
    return current.isValid() && current.row() < model.rowCount() ? current.row() : -1;
}

ListCommands::ListCommands(QWidget* owner, ResultList* list, ResultModel* model, EraseHooks& hooks)
    : QObject(owner), m_owner(owner), m_lvMain(list), m_model(model), m_hooks(hooks) {
    setObjectName(QStringLiteral("listCommands"));
    m_toolTip = new CellToolTip(m_lvMain, owner);
    m_lvMain->viewport()->setMouseTracking(true);
    new EventTap(m_lvMain->viewport(), [this](QEvent* e) {
        if (e->type() == QEvent::MouseMove) LvMouseMove(static_cast<QMouseEvent*>(e));
        // Off the list altogether counts as off the rows.
        else if (e->type() == QEvent::Leave) ClearLvwToolTip();
        return false;
    });
    // Ctrl+C belongs to Copy rows. While that command is off (nothing
    // selected) the view would put the current cell's text on the clipboard
    // by itself; the clipboard is to stay as it was.
    new EventTap(m_lvMain, [](QEvent* e) {
        return e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->matches(QKeySequence::Copy);
    });

    QHeaderView* header = m_lvMain->header();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(false);
    connect(header, &QHeaderView::sectionClicked, this, &ListCommands::ColumnClick);
}

void ListCommands::CopyRows() {
    if (m_model->rowCount() == 0) return;  // the clipboard stays as it was
    CopyToClipboard(GetLvwText(m_lvMain, kCopyColumnWidth, false, false));
}

void ListCommands::CopyFileNames() {
    QString names;
    for (int row : GetLvwSelectedRows(m_lvMain)) names += m_model->CellText(row, ColName) + QStringLiteral("\r\n");
    CopyToClipboard(names);  // with nothing selected this empties the clipboard
}

void ListCommands::SelectAll() {
    m_lvMain->selectAll();
    m_lvMain->setFocus();
    emit SelectionMayHaveChanged();
}

void ListCommands::ClearList() {
    if (m_model->rowCount() == 0) return;
    QMessageBox box(QMessageBox::Information, T(text::kAppTitle), T(text::kAskClear),
                    QMessageBox::Yes | QMessageBox::No, m_owner);
    box.setObjectName(QStringLiteral("msgClear"));
    if (box.exec() != QMessageBox::Yes) return;
    m_hooks.SetClearingList(true);
    emit ClearConfirmed();  // the scan's table stays: only the rows go
    m_hooks.SetClearingList(false);
}

void ListCommands::FitColumns() {
    if (m_model->rowCount() == 0) return;
    AutoSizeLvwColumns(m_lvMain);
}

void ListCommands::ColumnClick(int section) {
    // One order for the whole list, flipped by every click on any column.
    m_sortOrder = m_sortOrder == Qt::DescendingOrder ? Qt::AscendingOrder : Qt::DescendingOrder;
    m_model->sort(section, m_sortOrder);
}

void ListCommands::ClearLvwToolTip() {
    m_toolTip->Clear();
}

void ListCommands::LvMouseMove(QMouseEvent* event) {
    // A drag may have changed the selection.
    if (event->buttons() == Qt::LeftButton || event->buttons() == Qt::RightButton) emit SelectionMayHaveChanged();
    if (!m_lvMain->indexAt(event->position().toPoint()).isValid()) {
        ClearLvwToolTip();
        return;
    }
    m_toolTip->Show(event->globalPosition().toPoint());
}

}  // namespace salvora::ui
