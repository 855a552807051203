// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/listview/cell_tooltip.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QTextEdit>

#include <algorithm>

#include "ui/design.h"
#include "ui/listview/lvw.h"

namespace salvora::ui {
namespace {

// Distances of the design in twips, 15 to a pixel.
constexpr int kMargin = Px(120);       // box larger than its text; list width less this is W
constexpr int kBelowRow = Px(240);     // box top below the row's bottom edge; also right of the pointer
constexpr int kLeftmost = Px(60);      // the box never starts left of this
constexpr int kSpareInCell = 12;       // pixels a text must leave free in its cell to count as fitting

}  // namespace

CellToolTip::CellToolTip(QAbstractItemView* list, QWidget* host)
    : QObject(host), m_list(list), m_host(host) {
    m_lblTT = new QTextEdit(host);
    m_lblTT->setObjectName(QStringLiteral("lblTT"));
    m_lblTT->setReadOnly(true);
    m_lblTT->setFocusPolicy(Qt::NoFocus);
    m_lblTT->setTextInteractionFlags(Qt::NoTextInteraction);
    // The pointer passes through to the list, which goes on driving the box.
    m_lblTT->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_lblTT->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_lblTT->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_lblTT->setLineWrapMode(QTextEdit::WidgetWidth);
    m_lblTT->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_lblTT->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_lblTT->setLineWidth(1);
    m_lblTT->document()->setDocumentMargin(2);
    // The system's tooltip colours, as the box and its measuring label have.
    const QPalette app = QApplication::palette();
    QPalette pal = m_lblTT->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Base, app.color(QPalette::Inactive, QPalette::ToolTipBase));
        pal.setColor(group, QPalette::Window, app.color(QPalette::Inactive, QPalette::ToolTipBase));
        pal.setColor(group, QPalette::Text, app.color(QPalette::Inactive, QPalette::ToolTipText));
        pal.setColor(group, QPalette::WindowText, app.color(QPalette::Inactive, QPalette::ToolTipText));
    }
    m_lblTT->setPalette(pal);
    m_lblTT->hide();

    m_lblToolText = new QLabel(host);  // measures only, never shown
    m_lblToolText->setObjectName(QStringLiteral("lblToolText"));
    m_lblToolText->setTextFormat(Qt::PlainText);
    m_lblToolText->setPalette(pal);
    m_lblToolText->setAutoFillBackground(true);
    m_lblToolText->hide();
}

void CellToolTip::Clear() {
    m_lblTT->hide();
    m_lblTT->clear();
    m_lastTTCol = -1;
    m_lastTTRow = -1;
}

void CellToolTip::Show(QPoint globalPos) {
    const QPoint pos = m_list->viewport()->mapFromGlobal(globalPos);
    const QModelIndex hit = m_list->indexAt(pos);
    if (!hit.isValid()) return;
    const int column = LvwHeader(m_list)->logicalIndexAt(pos.x());
    const int row = hit.row();
    if (column < 0) return;
    if (m_havePointer && globalPos == m_lastPointer) return;

    if (column != m_lastTTCol || row != m_lastTTRow) {
        m_tipShow = Measure(row, column);
        m_lastTTCol = column;
        m_lastTTRow = row;
    }
    if (m_tipShow) {
        Place(globalPos);
    } else if (m_lblTT->isVisible()) {
        m_lblTT->hide();
        m_lblTT->clear();
    }
    m_lastPointer = globalPos;
    m_havePointer = true;
}

bool CellToolTip::Measure(int row, int column) {
    ++m_measurements;
    const QModelIndex index = m_list->model()->index(row, column);
    QRect r = m_list->visualRect(index);  // viewport pixels
    const QHeaderView* header = LvwHeader(m_list);
    if (column == header->logicalIndex(0)) {
        // The label of the first cell starts after the row's icon.
        const int margin = m_list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_list) + 1;
        if (!index.data(Qt::DecorationRole).isNull()) r.setLeft(r.left() + m_list->iconSize().width() + 2 * margin);
    }
    // The cell's right edge where its column ends, also when the list is
    // scrolled sideways.
    r.setRight(header->sectionViewportPosition(column) + header->sectionSize(column) - 1);

    const QString text = index.data(Qt::DisplayRole).toString();
    const int textWidth = QFontMetrics(m_list->font()).horizontalAdvance(text);
    const bool cut = r.left() < 0 || m_list->viewport()->width() < r.left() + textWidth ||
                     r.width() - kSpareInCell < textWidth;
    if (!cut) return false;

    m_lblToolText->setFont(m_list->font());
    m_lblToolText->setText(text);
    m_lblToolText->resize(m_lblToolText->sizeHint());  // sizes itself to its caption
    const QSize measured = m_lblToolText->size();
    m_lblToolText->clear();
    m_lblTT->setFont(m_list->font());
    m_lblTT->setPlainText(text);
    m_lblTT->resize(measured.width() + kMargin, measured.height() + kMargin);
    m_tipTop = m_list->viewport()->mapTo(m_host, r.bottomRight()).y() + 1 + kBelowRow;
    return true;
}

void CellToolTip::Place(QPoint globalPos) {
    const int W = m_list->width() - kMargin;
    const int w = m_lblTT->width();
    if (w == W) {
        m_lblTT->move(m_lblTT->x(), m_tipTop);
    } else if (W > w) {
        int left = m_host->mapFromGlobal(globalPos).x() + kBelowRow;
        if (left < kLeftmost) left = kLeftmost;
        else if (left > W - w) left = W - w;
        m_lblTT->move(left, m_tipTop);
    } else {
        const int lines = W > 0 ? (w + W - 1) / W : 1;
        int height = m_lblTT->height() * lines;
        m_lblTT->resize(W, height);
        // Words broken at the box's edge can need a line more than the
        // widths promise; the box grows to show the whole text.
        QTextDocument* doc = m_lblTT->document();
        doc->setTextWidth(m_lblTT->viewport()->width());
        const int needed = static_cast<int>(doc->size().height()) + 2 * m_lblTT->frameWidth();
        if (needed > height) m_lblTT->resize(W, needed);
        m_lblTT->move(kLeftmost, m_tipTop);
    }
    if (m_lblTT->isHidden()) {
        m_lblTT->show();
        m_lblTT->raise();
    }
}

}  // namespace salvora::ui
