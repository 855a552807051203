// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/listview/lvw.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>
#include <QTreeView>

#include <algorithm>
#include <numeric>

#include "core/text/list_text.h"
#include "ui/listview/result_model.h"

namespace salvora::ui {

// Works for tree and table views only; for any other view the functions below return empty or do
// nothing.
QHeaderView* LvwHeader(const QAbstractItemView* lv) {
    if (const auto* tree = qobject_cast<const QTreeView*>(lv)) return tree->header();
    if (const auto* table = qobject_cast<const QTableView*>(lv)) return table->horizontalHeader();
    return nullptr;
}

QString GetLvwText(const QAbstractItemView* lv, int width, bool allRows, bool noHeader) {
    const QAbstractItemModel* model = lv->model();
    const QHeaderView* columns = LvwHeader(lv);
    if (!model || !columns) return {};
    // The columns the list shows: a hidden one is not copied.
    std::vector<int> shown;
    for (int c = 0; c < model->columnCount(); ++c)
        if (!columns->isSectionHidden(c)) shown.push_back(c);
    std::vector<std::string> header;
    for (int c : shown) header.push_back(model->headerData(c, Qt::Horizontal).toString().toStdString());
    std::string text = noHeader ? std::string() : salvora::GetLvwText(header, {}, width, false);
    // With allRows the selection is not read; the rows are 0 up to the model's row count.
    const std::vector<int> selected = allRows ? std::vector<int>() : GetLvwSelectedRows(lv);
    const size_t count = allRows ? static_cast<size_t>(model->rowCount()) : selected.size();
    // The result model writes its own rows from its table, never through data() cell by cell.
    if (const auto* results = qobject_cast<const ResultModel*>(model)) {
        QString out = QString::fromStdString(text);
        std::vector<int> all;
        if (allRows) {
            all.resize(count);
            std::iota(all.begin(), all.end(), 0);
        }
        results->AppendRowsText(out, allRows ? all : selected, shown, width);
        return out;
    }
    // Line by line in the view's order, so that rows never stand as cell
    // strings all at once.
    std::vector<LvwRow> one(1);
    LvwRow& row = one.front();
    for (size_t i = 0; i < count; ++i) {
        const int r = allRows ? static_cast<int>(i) : selected[i];
        row.clear();
        for (int c : shown) row.push_back(model->index(r, c).data().toString().toStdString());
        text += salvora::GetLvwText(header, one, width, true);
    }
    return QString::fromStdString(text);
}

void AutoSizeLvwColumns(QAbstractItemView* lv) {
    QHeaderView* header = LvwHeader(lv);
    if (!header) return;
    const int columns = header->count();
    // Qt sizes a column to its widest text exactly; a small gap keeps the
    // right-aligned numbers and dates of neighbouring columns apart.
    const int gap = lv->fontMetrics().horizontalAdvance(QLatin1Char('0')) + 4;
    int last = -1;  // the last column shown takes the rest of the width
    for (int c = 0; c < columns; ++c) {
        if (header->isSectionHidden(c)) continue;
        if (auto* tree = qobject_cast<QTreeView*>(lv)) tree->resizeColumnToContents(c);
        else if (auto* table = qobject_cast<QTableView*>(lv)) table->resizeColumnToContents(c);
        header->resizeSection(c, header->sectionSize(c) + gap);
        // Picked by visual index, so it is the rightmost shown column even after the user moves
        // columns.
        if (last < 0 || header->visualIndex(c) > header->visualIndex(last)) last = c;
    }
    if (last < 0) return;
    // With a viewport 800 pixels wide and the last column ending at 650, it grows by 150; when the
    // columns already overflow, rest is not positive and nothing changes.
    const int rest = lv->viewport()->width() - (header->sectionViewportPosition(last) + header->sectionSize(last));
    if (rest > 0) header->resizeSection(last, header->sectionSize(last) + rest);
}

void SetLvwHeadFlat(QAbstractItemView* lv, bool bFlat) {
    QHeaderView* header = LvwHeader(lv);
    if (!header) return;
    // Qt's styles have no header without button bevels; a flat look is drawn
    // with plain sections divided by thin lines.
    header->setStyleSheet(
        bFlat ? QStringLiteral("QHeaderView::section { background: palette(window); border: none;"
                               " border-right: 1px solid palette(mid); border-bottom: 1px solid palette(mid);"
                               " padding: 2px 4px; }")
              : QString());
    // Plain sections measure their captions differently from the style's
    // bevelled ones: a caption wider than its column would lose its start.
    for (int c = 0; c < header->count(); ++c)
        if (header->sectionSize(c) < header->sectionSizeHint(c)) header->resizeSection(c, header->sectionSizeHint(c));
}

int GetLvwSelCount(const QAbstractItemView* lv) {
    const QItemSelectionModel* sel = lv->selectionModel();
    if (!sel) return 0;
    // Counted over the selection ranges: a million selected rows stay cheap.
    qsizetype rows = 0;
    int lastBottom = -1;
    QItemSelection ranges = sel->selection();
    std::sort(ranges.begin(), ranges.end(),
              [](const QItemSelectionRange& a, const QItemSelectionRange& b) { return a.top() < b.top(); });
    for (const QItemSelectionRange& r : ranges) {
        const int top = std::max(r.top(), lastBottom + 1);
        if (r.bottom() >= top) rows += r.bottom() - top + 1;
        lastBottom = std::max(lastBottom, r.bottom());
    }
    return static_cast<int>(rows);
}

void ClearLvwSelectedItem(QAbstractItemView* lv) {
    QItemSelectionModel* sel = lv->selectionModel();
    if (!sel) return;
    // With no current index nothing is deselected.
    const QModelIndex current = sel->currentIndex();
    if (!current.isValid()) return;
    // Deselects the current index's whole row, then drops the current index without touching the
    // selection again.
    sel->select(current, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    sel->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
}

std::vector<int> GetLvwSelectedRows(const QAbstractItemView* lv) {
    std::vector<int> rows;
    const QItemSelectionModel* sel = lv->selectionModel();
    if (!sel) return rows;
    QItemSelection ranges = sel->selection();
    std::sort(ranges.begin(), ranges.end(),
              [](const QItemSelectionRange& a, const QItemSelectionRange& b) { return a.top() < b.top(); });
    int lastBottom = -1;
    for (const QItemSelectionRange& r : ranges) {
        // Rows come out ascending and each once, even when ranges overlap.
        for (int row = std::max(r.top(), lastBottom + 1); row <= r.bottom(); ++row) rows.push_back(row);
        lastBottom = std::max(lastBottom, r.bottom());
    }
    return rows;
}

namespace {
// Name of the dynamic property on the view that carries the hide-selection flag.
constexpr const char* kHideSelection = "HideSelection";
}

void SetLvwHideSelection(QAbstractItemView* lv, bool hide) {
    // Nothing happens when the flag does not change; the viewport is repainted only while the view
    // lacks focus.
    if (LvwHideSelection(lv) == hide) return;
    lv->setProperty(kHideSelection, hide);
    if (!lv->hasFocus()) lv->viewport()->update();
}

bool LvwHideSelection(const QWidget* lv) {
    // A null widget or an unset property reads as false.
    return lv && lv->property(kHideSelection).toBool();
}

void CopyToClipboard(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Without a clipboard nothing is copied; otherwise it is cleared before the text is set.
    if (!clipboard) return;
    clipboard->clear();
    clipboard->setText(text);
}

}  // namespace salvora::ui
