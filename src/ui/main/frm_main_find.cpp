// SPDX-License-Identifier: GPL-3.0-or-later
// frm_Main: the find bar. Typing searches the names from the first row;
// Find next searches on from the row after the current one, without
// wrapping. The names are read from the scan's table, not from the view.
#include <QFrame>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTreeView>

#include "ui/listview/find_name.h"
#include "ui/listview/lvw.h"
#include "ui/listview/result_model.h"
#include "ui/main/frm_main.h"

namespace salvora::ui {

void frm_Main::Find() {
    m_fraFind->move(0, 0);  // directly below the toolbar
    m_fraFind->show();
    Layout();  // the list moves down by the bar's height and a gap
    m_find.txtFind->setFocus();
    m_find.txtFind->selectAll();  // typing replaces the last search
}

void frm_Main::CloseFind() {
    m_fraFind->hide();
    Layout();
    SetLvwHideSelection(m_lvMain, true);
}

void frm_Main::FindGotFocus() {
    m_lvMain->selectionModel()->clearSelection();
}

void frm_Main::FindLostFocus() {
    SetLvwHideSelection(m_lvMain, true);
}

void frm_Main::Search() {
    ClearLvwSelectedItem(m_lvMain);
    m_hooks.SetSuppressErase(true);
    if (!m_bFindNext) m_lFindStart = 0;
    const int row = FindNameRow(*m_model, m_find.txtFind->text(), m_lFindStart);
    if (row < 0) {
        ClearLvwSelectedItem(m_lvMain);
        SetLvwHideSelection(m_lvMain, true);
        SetPanel(5, {});
    } else {
        const QModelIndex index = m_model->index(row, ColName);
        m_lvMain->selectionModel()->setCurrentIndex(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        m_lvMain->scrollTo(index);
        // The found row shows while the focus stays in the search box.
        SetLvwHideSelection(m_lvMain, false);
        ItemClick(row);
    }
    m_bFindNext = false;
    m_hooks.SetSuppressErase(false);
}

void frm_Main::FindNext() {
    m_bFindNext = true;
    const QModelIndex current = m_lvMain->selectionModel()->currentIndex();
    m_lFindStart = current.isValid() ? current.row() + 1 : 0;
    Search();
}

}  // namespace salvora::ui
