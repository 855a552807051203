// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main/find_panel.h"

#include <QFrame>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>

#include "ui/listview/find_name.h"
#include "ui/listview/lvw.h"
#include "ui/listview/result_model.h"
#include "ui/main/erase_hooks.h"
#include "ui/main/main_texts.h"

namespace salvora::ui {
namespace {

QString T(const char* s) { return QString::fromUtf8(s); }

constexpr int Px(int twips) { return twips / 15; }
constexpr int kFindGap = 60;  // twips between the strip and the list

}  // namespace

FindPanel::FindPanel(QFrame* fraFind, QTreeView* list, ResultModel* model, EraseHooks& hooks, QObject* parent)
    : QObject(parent), m_fraFind(fraFind), m_lvMain(list), m_model(model), m_hooks(hooks) {
    setObjectName(QStringLiteral("findPanel"));
    m_fraFind->hide();
    m_fraFind->setFrameShape(QFrame::NoFrame);
    m_find = BuildFindBar(m_fraFind, T(text::kFindLabel), T(text::kFindNext), T(text::kFindClose));
    connect(m_find.txtFind, &QLineEdit::textChanged, this, &FindPanel::Search);
    connect(m_find.txtFind, &FindTextBox::GotFocus, this, [this] { m_lvMain->selectionModel()->clearSelection(); });
    connect(m_find.txtFind, &FindTextBox::LostFocus, this, [this] { SetLvwHideSelection(m_lvMain, true); });
    connect(m_find.cmdFindNext, &QPushButton::clicked, this, &FindPanel::FindNext);
    connect(m_find.cmdCloseFind, &QPushButton::clicked, this, &FindPanel::Close);

    // A report list hides its selection while it lacks the focus, until the
    // find bar shows a found row.
    SetLvwHideSelection(m_lvMain, true);
}

int FindPanel::HeightAbove() const {
    return m_fraFind->isVisible() ? m_fraFind->height() + Px(kFindGap) : 0;
}

void FindPanel::Open() {
    m_fraFind->move(0, 0);  // directly below the toolbar
    m_fraFind->show();
    emit LayoutNeeded();  // the list moves down by the bar's height and a gap
    m_find.txtFind->setFocus();
    m_find.txtFind->selectAll();
}

void FindPanel::Close() {
    m_fraFind->hide();
    emit LayoutNeeded();
    SetLvwHideSelection(m_lvMain, true);
}

void FindPanel::Search() {
    ClearLvwSelectedItem(m_lvMain);
    m_hooks.SetSuppressErase(true);
    if (!m_bFindNext) m_lFindStart = 0;
    const int row = FindNameRow(*m_model, m_find.txtFind->text(), m_lFindStart);
    if (row < 0) {
        ClearLvwSelectedItem(m_lvMain);
        SetLvwHideSelection(m_lvMain, true);
    } else {
        const QModelIndex index = m_model->index(row, ColName);
        m_lvMain->selectionModel()->setCurrentIndex(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        m_lvMain->scrollTo(index);
        // The found row shows while the focus stays in the search box.
        SetLvwHideSelection(m_lvMain, false);
    }
    emit Found(row);
    m_bFindNext = false;
    m_hooks.SetSuppressErase(false);
}

void FindPanel::FindNext() {
    m_bFindNext = true;
    const QModelIndex current = m_lvMain->selectionModel()->currentIndex();
    m_lFindStart = current.isValid() ? current.row() + 1 : 0;
    Search();
}

}  // namespace salvora::ui
