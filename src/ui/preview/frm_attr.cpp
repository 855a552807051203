// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/preview/frm_attr.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "core/recoverability/content_check.h"
#include "core/text/file_time.h"
#include "ui/design.h"
#include "ui/listview/result_model.h"
#include "ui/preview/preview_texts.h"
#include "ui/preview/window_font.h"

namespace salvora::ui {
namespace {

constexpr int kWidth = 3360, kHeight = 3960;
constexpr int kLabelLeft = 120, kBoxLeft = 1260, kBoxWidth = 1935, kBoxHeight = 270;
// Lines below the last box (damage, where the name came from, other
// names); the window grows by one line's height for each shown.
constexpr int kDamagedTop = 3780, kDamagedGrowth = 300;
constexpr int kNoteWidth = kBoxLeft + kBoxWidth - kLabelLeft;
// The state box below everything else, as wide as label and box together.
constexpr int kStateHeight = 1500, kStateGap = 60;
// Top of each box by index; from top to bottom the order is 0, 10, 1, 2, ... 9,
// then the original folder (11).
constexpr std::array<int, frm_Attr::kBoxes> kTops = {180, 780, 1080, 1380, 1680, 1980,
                                                     2280, 2580, 2880, 3180, 480, 3480};

// Border, padding and Qt's own margin of a box, both sides together: what
// of its width the text cannot use.
constexpr int kBoxChrome = 8;

// Me_X, Me_Y: the place when last closed, for the rest of the run.
QPoint g_lastPlace;
bool g_placed = false;

QString Bytes(uint64_t n) { return QString::number(static_cast<qulonglong>(n)); }

QString StateLines(const ResultModel& model, int row) {
    const DeletedFileInfo& f = model.Info(row);
    QStringList lines;
    lines << T(text::kAttrState) + model.CellText(row, ColState);
    if (!model.StatesKnown()) return lines.join(u'\n');
    lines << T(text::kAttrIntact) + Bytes(f.IntactBytes) << T(text::kAttrOverwritten) + Bytes(f.OverwrittenBytes);
    if (const RecoverabilityDetail* d = model.Detail(model.InfoIndex(row))) {
        if (d->maybeBytes) lines << T(text::kAttrMaybe) + Bytes(d->maybeBytes);
        if (d->unknownBytes) lines << T(text::kAttrUnknown) + Bytes(d->unknownBytes);
        if (!d->owners.empty()) {
            lines << T(text::kAttrOwners);
            for (size_t i = 0; i < d->owners.size(); ++i) {
                const std::string& path = i < d->ownerPaths.size() ? d->ownerPaths[i] : std::string();
                lines << QStringLiteral("  #") + Bytes(d->owners[i]) + u' ' +
                             (path.empty() ? T(text::kAttrUnreadablePath) : QString::fromStdString(path));
            }
        }
        if (d->claimant != FileRecoverability::kNoRecord)
            lines << T(text::kAttrClaimant) + u'#' + Bytes(d->claimant) + u' ' +
                         T(model.Rule() == FreedRule::LogSequence ? text::kAttrRuleLog : text::kAttrRuleTime);
    }
    const std::string_view content = ContentText(f.Content);
    lines << T(text::kAttrContent) +
                 (content.empty() ? T(text::kAttrNotChecked) : QString::fromUtf8(content.data(), static_cast<qsizetype>(content.size())));
    return lines.join(u'\n');
}

}  // namespace

frm_Attr::frm_Attr(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frm_Attr"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(T(text::kAttrCaption));
    setFixedSize(Px(kWidth), Px(kHeight));
    setFont(WindowFont(9));
    for (int i = 0; i < kBoxes; ++i) {
        auto* box = new QLineEdit(this);
        box->setObjectName(QStringLiteral("txtAttr"));
        box->setProperty("Index", i);
        box->setReadOnly(true);
        box->setGeometry(Px(kBoxLeft), Px(kTops[static_cast<size_t>(i)]), Px(kBoxWidth), Px(kBoxHeight));
        // A thin single-line edge on the button face in place of the sunken
        // border of an editable box.
        box->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid palette(mid); background: palette(button);"
                                          " padding: 0px 1px; }"));
        auto* label = new QLabel(T(text::kAttrLabels[i]), this);
        label->setObjectName(QStringLiteral("lblMain"));
        label->setProperty("Index", i);
        label->adjustSize();
        label->move(Px(kLabelLeft), box->y() + (box->height() - label->height()) / 2);
        m_txtAttr[static_cast<size_t>(i)] = box;
        m_lblMain[static_cast<size_t>(i)] = label;
    }
    m_lblDamaged = new QLabel(T(text::kAttrDamaged), this);
    m_lblDamaged->setObjectName(QStringLiteral("lblDamaged"));
    m_lblDamaged->adjustSize();
    m_lblDamaged->move(Px(kLabelLeft), Px(kDamagedTop));
    m_lblDamaged->hide();
    m_lblNameSource = new QLabel(T(text::kAttrNameFromSlack), this);
    m_lblNameSource->setObjectName(QStringLiteral("lblNameSource"));
    m_lblNameSource->adjustSize();
    m_lblNameSource->hide();
    m_lblOtherNames = new QLabel(this);
    m_lblOtherNames->setObjectName(QStringLiteral("lblOtherNames"));
    m_lblOtherNames->hide();
    m_txtState = new QPlainTextEdit(this);
    m_txtState->setObjectName(QStringLiteral("txtState"));
    m_txtState->setReadOnly(true);
    m_txtState->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_txtState->setGeometry(Px(kLabelLeft), Px(kHeight), Px(kBoxLeft + kBoxWidth - kLabelLeft), Px(kStateHeight));
    if (g_placed) move(g_lastPlace);
}

bool frm_Attr::ShowsDamaged() const {
    return !m_lblDamaged->isHidden();
}

QStringList frm_Attr::NoteLines() const {
    QStringList lines;
    for (const QLabel* l : {m_lblDamaged, m_lblNameSource, m_lblOtherNames})
        if (!l->isHidden()) lines << l->text();
    return lines;
}

void frm_Attr::closeEvent(QCloseEvent* event) {
    g_lastPlace = pos();
    g_placed = true;
    QWidget::closeEvent(event);
    emit Closed();
}

QString frm_Attr::StateText() const {
    return m_txtState->toPlainText();
}

QString frm_Attr::BoxText(int index) const {
    return m_txtAttr[static_cast<size_t>(index)]->text();
}

void frm_Attr::ListAttr(const ResultModel& model, int row, const std::vector<std::string>& otherNames) {
    if (row < 0 || row >= model.rowCount()) return;  // every box keeps its text
    const DeletedFileInfo& f = model.Info(row);
    auto time = [](uint64_t ft) { return QString::fromStdString(FormatFileTime(ft)); };
    const QString name = model.CellText(row, ColName);
    const QString values[kBoxes] = {
        name,
        model.CellText(row, ColSize),
        model.CellText(row, ColType),
        T(f.Resident ? text::kYes : text::kNo),
        model.CellText(row, ColRecord),
        model.CellText(row, ColCluster),
        time(f.CreationTime),
        time(f.ModificationTime),
        time(f.MftChangeTime),
        time(f.AccessTime),
        f.ShortName.empty() ? name : QString::fromStdString(f.ShortName.str()),
        model.CellText(row, ColPath),
    };
    for (int i = 0; i < kBoxes; ++i) {
        QLineEdit* box = m_txtAttr[static_cast<size_t>(i)];
        box->setText(values[i]);
        box->setCursorPosition(0);  // a long name shows its start
        // The window keeps its fixed size; a value cut off at the box's edge
        // shows whole as the box's tooltip.
        const bool cut = box->fontMetrics().horizontalAdvance(values[i]) > box->width() - kBoxChrome;
        box->setToolTip(cut ? values[i] : QString());
    }
    QStringList others;
    for (const auto& n : otherNames) others << QString::fromStdString(n);
    const QString otherText = T(text::kAttrOtherNames) + others.join(QStringLiteral("; "));
    // A line too long for the window is cut at its edge and shows whole as its tooltip.
    const int noteWidth = Px(kNoteWidth);
    m_lblOtherNames->setText(m_lblOtherNames->fontMetrics().elidedText(otherText, Qt::ElideRight, noteWidth));
    m_lblOtherNames->setToolTip(m_lblOtherNames->text() == otherText ? QString() : otherText);
    m_lblOtherNames->adjustSize();
    int lines = 0;
    const std::array<std::pair<QLabel*, bool>, 3> notes = {{{m_lblDamaged, f.Damaged},
                                                            {m_lblNameSource, f.NameFrom == NameSource::Slack},
                                                            {m_lblOtherNames, !otherNames.empty()}}};
    for (const auto& [label, shown] : notes) {
        label->setVisible(shown);
        if (!shown) continue;
        label->move(Px(kLabelLeft), Px(kDamagedTop + lines * kDamagedGrowth));
        ++lines;
    }
    const int top = Px(kHeight) + lines * Px(kDamagedGrowth);
    m_txtState->move(m_txtState->x(), top);
    m_txtState->setPlainText(StateLines(model, row));
    setFixedSize(Px(kWidth), top + Px(kStateHeight) + Px(kStateGap));
}

}  // namespace salvora::ui
