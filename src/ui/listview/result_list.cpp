// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/listview/result_list.h"

#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionFocusRect>
#include <QStyleOptionViewItem>

#include <algorithm>

namespace salvora::ui {

// Rows are the hidden vertical header's sections, fixed at the one height UpdateRowHeight
// computes; the minimum of 1 matches the floor that method applies. A new icon size changes that
// height, so it is computed again.
ResultList::ResultList(QWidget* parent) : QTableView(parent) {
    QHeaderView* rows = verticalHeader();
    rows->hide();
    rows->setMinimumSectionSize(1);
    rows->setSectionResizeMode(QHeaderView::Fixed);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setTabKeyNavigation(false);  // Tab leaves the list, as from any control
    setHorizontalScrollMode(ScrollPerPixel);  // sideways by pixels, not by whole columns
    QHeaderView* columns = horizontalHeader();
    columns->setHighlightSections(false);
    columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(this, &QAbstractItemView::iconSizeChanged, this, [this] { UpdateRowHeight(); });
    UpdateRowHeight();
}

// paintEvent reads m_rowFocus; repainting the viewport makes the row frame appear or vanish at
// once.
void ResultList::setAllColumnsShowFocus(bool on) {
    m_rowFocus = on;
    viewport()->update();
}

// Both headers share one selection model of their own, made again only when the view's model
// changes; it is a child of the view, and nothing selects into it.
void ResultList::setSelectionModel(QItemSelectionModel* selectionModel) {
    QTableView::setSelectionModel(selectionModel);
    if (!model()) return;
    if (!m_headerSelection || m_headerSelection->model() != model()) {
        delete m_headerSelection;
        m_headerSelection = new QItemSelectionModel(model(), this);
    }
    horizontalHeader()->setSelectionModel(m_headerSelection);
    verticalHeader()->setSelectionModel(m_headerSelection);
}

// Without a current cell or with no rows, the base class decides.
QModelIndex ResultList::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
    const QModelIndex current = currentIndex();
    const int rowCount = model() ? model()->rowCount(rootIndex()) : 0;
    if (!current.isValid() || rowCount == 0) return QTableView::moveCursor(cursorAction, modifiers);
    switch (cursorAction) {
    case MoveHome:
        return model()->index(0, current.column(), rootIndex());
    case MoveEnd:
        return model()->index(rowCount - 1, current.column(), rootIndex());
    case MoveLeft:
    case MoveRight: {
        // Left in a left-to-right list scrolls back by one step; in a right-to-left list Left
        // scrolls forward. Returning the current index leaves both the current row and the
        // selection where they are.
        const bool back = (cursorAction == MoveLeft) != isRightToLeft();
        QScrollBar* bar = horizontalScrollBar();
        bar->setValue(bar->value() + (back ? -bar->singleStep() : bar->singleStep()));
        return current;
    }
    // Next and Previous step a whole row down or up rather than to the next cell.
    case MoveNext:
        return QTableView::moveCursor(MoveDown, modifiers);
    case MovePrevious:
        return QTableView::moveCursor(MoveUp, modifiers);
    default:
        return QTableView::moveCursor(cursorAction, modifiers);
    }
}

// The base class paints the cells first; the frame is drawn over them and spans every column of
// the current row.
void ResultList::paintEvent(QPaintEvent* event) {
    QTableView::paintEvent(event);
    if (!m_rowFocus || !hasFocus()) return;
    const QModelIndex current = currentIndex();
    if (!current.isValid()) return;
    const int y = rowViewportPosition(current.row());
    // A row wholly above the viewport gets no frame.
    if (y < 0 && y + rowHeight(current.row()) <= 0) return;
    QStyleOptionViewItem item;
    initViewItemOption(&item);
    QStyleOptionFocusRect frame;
    // Copies the view's palette, state and font into the frame option.
    frame.QStyleOption::operator=(item);
    frame.state |= QStyle::State_KeyboardFocusChange;
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Normal : QPalette::Disabled;
    // The colour under the frame: the highlight for a selected row, otherwise the window colour.
    frame.backgroundColor = palette().color(
        group, selectionModel()->isSelected(current) ? QPalette::Highlight : QPalette::Window);
    const QHeaderView* columns = horizontalHeader();
    // Starts at minus the header's offset, so the frame scrolls sideways with the columns.
    frame.rect = QRect(-columns->offset(), y, columns->length(), rowHeight(current.row()));
    QPainter painter(viewport());
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, &painter, this);
}

// A new font or style changes the item height the style reports.
void ResultList::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) UpdateRowHeight();
}

void ResultList::UpdateRowHeight() {
    // What the item delegate asks of the style for a cell with an icon and
    // one line of text.
    QStyleOptionViewItem item;
    initViewItemOption(&item);
    item.features |= QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
    // "Ag" gives the line a letter with an ascender and one with a descender.
    item.text = QStringLiteral("Ag");
    // Until an icon size is set the view's is invalid, and 16 by 16 is assumed.
    item.decorationSize = iconSize().isValid() ? iconSize() : QSize(16, 16);
    const int height = style()->sizeFromContents(QStyle::CT_ItemViewItem, &item, QSize(), this).height();
    verticalHeader()->setDefaultSectionSize(std::max(height, 1));
}

}  // namespace salvora::ui
