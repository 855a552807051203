// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main/find_panel.h"

#include <QFrame>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QShortcut>

#include "ui/design.h"
#include "ui/listview/find_name.h"
#include "ui/listview/lvw.h"
#include "ui/listview/result_list.h"
#include "ui/listview/result_model.h"
#include "ui/main/erase_hooks.h"
#include "ui/main/main_texts.h"

namespace salvora::ui {
namespace {

constexpr int kFindGap = 60;  // twips between the strip and the list
// Find next ran past the last match (panel 5).
constexpr const char* kNoMoreMatches = "已是最后一个匹配的文件, 再按\"下一个\"从头查找";
// The search box's background while its text matches no name.
const QColor kNoMatchColor(255, 204, 204);

}  // namespace

FindPanel::FindPanel(QFrame* fraFind, ResultList* list, ResultModel* model, EraseHooks& hooks, QObject* parent)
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
    // Enter finds the next match, Esc closes the bar (while the focus is in it).
    connect(m_find.txtFind, &QLineEdit::returnPressed, this, &FindPanel::FindNext);
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), m_fraFind);
    esc->setObjectName(QStringLiteral("scFindClose"));
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    connect(esc, &QShortcut::activated, this, &FindPanel::Close);
    // F3 anywhere in the window, the bar shown or not.
    if (QWidget* window = m_fraFind->window()) {
        auto* f3 = new QShortcut(QKeySequence(Qt::Key_F3), window);
        f3->setObjectName(QStringLiteral("scFindNext"));
        f3->setContext(Qt::WindowShortcut);
        connect(f3, &QShortcut::activated, this, [this] {
            if (m_find.txtFind->text().isEmpty() && !m_fraFind->isVisible()) Open();
            else FindNext();
        });
    }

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

void FindPanel::ShowNoMatch(bool on) {
    if (on == m_noMatch) return;
    m_noMatch = on;
    QPalette palette;  // the application's
    if (on) palette.setColor(QPalette::Base, kNoMatchColor);
    m_find.txtFind->setPalette(palette);
}

void FindPanel::Search() {
    const QString what = m_find.txtFind->text();
    if (!m_bFindNext) m_lFindStart = 0;
    const int row = FindNameRow(*m_model, what, m_lFindStart);
    if (m_bFindNext && row < 0 && m_lFindStart > 0 && FindNameRow(*m_model, what, 0) >= 0) {
        // Past the last match: the row in hand stays, the window says why
        // nothing moved, and the next press starts from the top.
        m_bFindNext = false;
        m_atEnd = true;
        emit NoMoreMatches(T(kNoMoreMatches));
        return;
    }
    m_atEnd = false;
    ShowNoMatch(row < 0 && !what.isEmpty());
    ClearLvwSelectedItem(m_lvMain);
    m_hooks.SetSuppressErase(true);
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
    m_lFindStart = current.isValid() && !m_atEnd ? current.row() + 1 : 0;
    Search();
}

}  // namespace salvora::ui
