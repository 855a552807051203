// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main/list_look.h"

#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>

#include "core/settings/settings.h"
#include "ui/design.h"
#include "ui/listview/columns.h"
#include "ui/listview/lvw.h"
#include "ui/listview/result_list.h"

namespace salvora::ui {
namespace {

// Paints each cell with its selection state adjusted: without full-row select only column 0 shows
// as selected, and with hidden selection an unfocused list shows none. Where it drops the selected
// state, it repaints the background first.
class RowSelectDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Set only by SetFullSelect; until then a list shows only its first cell as selected.
    bool fullRow = false;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem o(option);
        // A selected row's later cells paint as unselected, leaving the highlight on column 0
        // alone.
        if (!fullRow && index.column() > 0) o.state &= ~QStyle::State_Selected;
        // With full-row select the list frames the whole current row itself.
        if (fullRow) o.state &= ~QStyle::State_HasFocus;
        // When LvwHideSelection is true, the selection shows only while the list has focus.
        if (LvwHideSelection(option.widget) && !option.widget->hasFocus()) o.state &= ~QStyle::State_Selected;
        // This runs only when the selection was stripped above, not for cells that were never
        // selected.
        if ((option.state & QStyle::State_Selected) && !(o.state & QStyle::State_Selected)) {
            // The table has already filled the cell as a selected one.
            const QPalette::ColorGroup group = !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
                                               : (option.state & QStyle::State_Active) ? QPalette::Normal
                                                                                       : QPalette::Inactive;
            // Alternate rows keep their stripe; painting plain Base there would break the banding
            // under a stripped selection.
            const bool alternate = option.features & QStyleOptionViewItem::Alternate;
            p->fillRect(option.rect, option.palette.brush(group, alternate ? QPalette::AlternateBase : QPalette::Base));
        }
        // The base class paints with the adjusted option, so the text gets the normal colour
        // instead of the highlight colour.
        QStyledItemDelegate::paint(p, o, index);
    }
};

}  // namespace

// The settings' face comes first and the fallbacks follow in order. A size of 0 or below keeps the
// default point size.
QFont NamedFont(const std::string& name, double points) {
    QFont f;
    f.setFamilies({QString::fromStdString(name), QStringLiteral("SimSun"), QStringLiteral("Noto Sans CJK SC"),
                   QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Droid Sans Fallback")});
    if (points > 0) f.setPointSizeF(points);
    return f;
}

// The delegate goes in before SetFullSelect, which finds it by dynamic_cast; in the other order
// fullRow would stay false.
void SetUpMainList(ResultList* list, const Settings& settings) {
    list->setItemDelegate(new RowSelectDelegate(list));
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setFrameShape(QFrame::NoFrame);
    list->setIconSize(QSize(16, 16));
    SetFullSelect(list, settings.FullSelect);

    QFont listFont = NamedFont(settings.Font.Name, settings.Font.Size);
    listFont.setBold(settings.Font.Bold);
    listFont.setItalic(settings.Font.Italic);
    list->setFont(listFont);

    QHeaderView* header = list->header();
    header->setStretchLastSection(false);
    header->setSectionsMovable(false);
    for (int c = 0; c < ColumnCount; ++c) {
        // Widths are kept in twips and turned into pixels by Px.
        header->resizeSection(c, Px(ColumnAt(c).widthTwips));
        header->setSectionHidden(c, !ColumnShownAtStart(c, settings));
    }
    list->setBackgroundRole(QPalette::Base);
    SetLvwHeadFlat(list, settings.FlatLvwHead);
}

// For example, a non-original column whose key the settings store as false stays hidden even if
// the table shows it by default; with no stored key, the table decides.
bool ColumnShownAtStart(int column, const Settings& settings) {
    const ColumnSpec& spec = ColumnAt(column);
    if (spec.original) return true;
    const auto it = settings.ColumnShown.find(spec.key);
    return it != settings.ColumnShown.end() ? it->second : spec.shownByDefault;
}

// This only ever shows a column. A missing key or a true entry shows it; an entry of false leaves
// it hidden.
void ShowColumnForNewRows(ResultList* list, int column, const Settings& settings) {
    const auto it = settings.ColumnShown.find(ColumnAt(column).key);
    if (it == settings.ColumnShown.end() || it->second) list->header()->setSectionHidden(column, false);
}

QMenu* InstallColumnMenu(ResultList* list, Settings& settings) {
    QHeaderView* header = list->header();
    auto* menu = new QMenu(header);
    menu->setObjectName(QStringLiteral("mnuColumns"));
    for (int c = 0; c < ColumnCount; ++c) {
        const ColumnSpec& spec = ColumnAt(c);
        if (spec.original) continue;
        QAction* a = menu->addAction(QString::fromUtf8(spec.header));
        // ColumnByKey in the popup handler reads the key back by dropping this 10-character
        // prefix, so both must change together.
        a->setObjectName(QStringLiteral("mnuColumn_") + QString::fromLatin1(spec.key));
        a->setCheckable(true);
        a->setChecked(!header->isSectionHidden(c));
        // The lambda holds `settings` by reference, so the settings must outlive the header.
        QObject::connect(a, &QAction::toggled, header, [list, &settings, c](bool on) {
            list->header()->setSectionHidden(c, !on);
            settings.ColumnShown[ColumnAt(c).key] = on;
        });
    }
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(header, &QWidget::customContextMenuRequested, menu, [menu, header](const QPoint& at) {
        // Ticks as the columns are now.
        for (QAction* a : menu->actions()) {
            const int c = ColumnByKey(a->objectName().mid(10).toStdString());
            // The blocker keeps setChecked from firing toggled, which would otherwise write each
            // column's state back into settings.ColumnShown.
            const QSignalBlocker quiet(a);
            a->setChecked(c >= 0 && !header->isSectionHidden(c));
        }
        menu->popup(header->mapToGlobal(at));
    });
    return menu;
}

// The flag is plain delegate state, not a view property, so the viewport is repainted by hand.
void SetFullSelect(ResultList* list, bool on) {
    list->setAllColumnsShowFocus(on);
    if (auto* delegate = dynamic_cast<RowSelectDelegate*>(list->itemDelegate())) delegate->fullRow = on;
    list->viewport()->update();
}

void ApplyListFont(ResultList* list, Settings& settings, const QFont& font) {
    QFont listFont = list->font();
    // The chosen face first; the CJK faces behind it stay for the characters it lacks.
    QStringList families = listFont.families();
    // Only the first face is replaced, so the CJK fallbacks that NamedFont set stay behind it.
    if (families.isEmpty()) families.append(font.family());
    else families[0] = font.family();
    listFont.setFamilies(families);
    // A font sized in pixels has no point size; the list keeps its own then.
    const double points = font.pointSizeF() > 0 ? font.pointSizeF() : listFont.pointSizeF();
    if (points > 0) listFont.setPointSizeF(points);
    listFont.setWeight(font.weight());
    listFont.setItalic(font.italic());
    // Columns grow with a larger font so their numbers and dates still fit
    // rather than end in "…"; a smaller font leaves them as they are.
    const int before = list->fontMetrics().horizontalAdvance(QStringLiteral("0123456789"));
    list->setFont(listFont);
    const int after = list->fontMetrics().horizontalAdvance(QStringLiteral("0123456789"));
    // The check on `before` guards the division.
    if (before > 0 && after > before)
        for (int c = 0; c < list->header()->count(); ++c)
            list->header()->resizeSection(c, list->header()->sectionSize(c) * after / before);

    // What SaveConfig writes at exit. The character set has no Qt
    // counterpart and keeps the value read.
    settings.Font.Name = font.family().toStdString();
    if (points > 0) settings.Font.Size = static_cast<float>(points);
    // DemiBold or heavier is saved as bold.
    settings.Font.Bold = font.weight() >= QFont::DemiBold;
    settings.Font.Italic = font.italic();
}

}  // namespace salvora::ui
