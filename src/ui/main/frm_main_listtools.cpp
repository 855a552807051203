// SPDX-License-Identifier: GPL-3.0-or-later
// frm_Main: the commands on the result list (copy rows, copy file names,
// select all, clear, fit columns, sort on a header click) and the cell
// tooltip the list's mouse moves drive.
#include <QAction>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeView>

#include "ui/listview/cell_tooltip.h"
#include "ui/listview/event_tap.h"
#include "ui/listview/lvw.h"
#include "ui/listview/result_model.h"
#include "ui/main/frm_main.h"
#include "ui/main/main_texts.h"

namespace salvora::ui {
namespace {

QString T(const char* s) { return QString::fromUtf8(s); }

// Width of a column in the copied text, in ANSI bytes.
constexpr int kCopyColumnWidth = 30;

}  // namespace

void frm_Main::BuildListTools() {
    m_find = BuildFindBar(m_fraFind, T(text::kFindLabel), T(text::kFindNext), T(text::kFindClose));
    connect(m_find.txtFind, &QLineEdit::textChanged, this, &frm_Main::Search);
    connect(m_find.txtFind, &FindTextBox::GotFocus, this, &frm_Main::FindGotFocus);
    connect(m_find.txtFind, &FindTextBox::LostFocus, this, &frm_Main::FindLostFocus);
    connect(m_find.cmdFindNext, &QPushButton::clicked, this, &frm_Main::FindNext);
    connect(m_find.cmdCloseFind, &QPushButton::clicked, this, &frm_Main::CloseFind);

    // A report list hides its selection while it lacks the focus, until the
    // find bar shows a found row.
    SetLvwHideSelection(m_lvMain, true);

    m_toolTip = new CellToolTip(m_lvMain, this);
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
    connect(header, &QHeaderView::sectionClicked, this, &frm_Main::ColumnClick);
}

void frm_Main::CopyRows() {
    if (m_model->rowCount() == 0) return;  // the clipboard stays as it was
    CopyToClipboard(GetLvwText(m_lvMain, kCopyColumnWidth, false, false));
}

void frm_Main::CopyFileNames() {
    QString names;
    for (int row : GetLvwSelectedRows(m_lvMain)) names += m_model->CellText(row, ColName) + QStringLiteral("\r\n");
    CopyToClipboard(names);  // with nothing selected this empties the clipboard
}

void frm_Main::SelectAll() {
    m_lvMain->selectAll();
    m_lvMain->setFocus();
    SetAllMenuStatus();
}

void frm_Main::ClearList() {
    if (m_model->rowCount() == 0) return;
    QMessageBox box(QMessageBox::Information, T(text::kAppTitle), T(text::kAskClear),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setObjectName(QStringLiteral("msgClear"));
    if (box.exec() != QMessageBox::Yes) return;
    m_hooks.SetClearingList(true);
    ClearStatus();  // the scan's table stays: only the rows go
    m_hooks.SetClearingList(false);
}

void frm_Main::FitColumns() {
    if (m_model->rowCount() == 0) return;
    AutoSizeLvwColumns(m_lvMain);
}

void frm_Main::ColumnClick(int section) {
    // One order for the whole list, flipped by every click on any column.
    m_sortOrder = m_sortOrder == Qt::DescendingOrder ? Qt::AscendingOrder : Qt::DescendingOrder;
    m_model->sort(section, m_sortOrder);
}

void frm_Main::ClearLvwToolTip() {
    m_toolTip->Clear();
}

void frm_Main::LvMouseMove(QMouseEvent* event) {
    // A drag may have changed the selection.
    if (event->buttons() == Qt::LeftButton || event->buttons() == Qt::RightButton) SetAllMenuStatus();
    if (!m_lvMain->indexAt(event->position().toPoint()).isValid()) {
        ClearLvwToolTip();
        return;
    }
    m_toolTip->Show(event->globalPosition().toPoint());
}

}  // namespace salvora::ui
