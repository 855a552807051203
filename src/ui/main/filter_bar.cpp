// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main/filter_bar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>

#include "ui/design.h"
#include "ui/main/main_texts.h"

#include <algorithm>

namespace salvora::ui {
namespace {

// Typing waits this long for the next key before the list is filtered again.
constexpr int kTypingPauseMs = 150;
// FILETIME of a local date's first moment, or of its last with `end`.
uint64_t DayBound(const QDate& day, bool end) {
    // For an end bound the next day's first moment is taken and one tick is subtracted below, so
    // the bound is the last 100-nanosecond tick of the given day and a range of one date covers
    // that whole local day.
    const QDateTime t = end ? day.addDays(1).startOfDay() : day.startOfDay();
    constexpr qint64 kUnixEpochMs = 11644473600000;  // 1601-01-01 to 1970-01-01
    const qint64 ms = t.toMSecsSinceEpoch() + kUnixEpochMs;
    // FILETIME counts 100-nanosecond ticks, hence milliseconds times 10000. For 1970-01-01 00:00
    // UTC, ms is 11644473600000 and ticks are 116444736000000000. A moment before 1601 gives 0.
    const uint64_t ticks = ms > 0 ? static_cast<uint64_t>(ms) * 10000 : 0;
    // Zero ticks are returned as they are, so the subtraction never wraps below zero.
    return end && ticks > 0 ? ticks - 1 : ticks;
}

// Decides whether a pattern part is used as typed or is widened with "*" by ParsePattern.
bool HasWildcard(const QString& s) {
    return s.contains(u'*') || s.contains(u'?');
}

}  // namespace

// The bar starts hidden, and CurrentFilter returns an empty filter while it is hidden.
FilterBar::FilterBar(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("FraFilter"));
    setFrameShape(QFrame::NoFrame);
    hide();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 1, 8, 1);
    row->setSpacing(6);
    // Adds a label to the row and returns it, so a caller can still name it.
    auto label = [&](const char* text) {
        auto* l = new QLabel(T(text), this);
        row->addWidget(l);
        return l;
    };
    label(text::kFilterLabel)->setObjectName(QStringLiteral("lblFilter"));

    m_txtName = new QLineEdit(this);
    m_txtName->setObjectName(QStringLiteral("txtFilterName"));
    m_txtName->setPlaceholderText(T(text::kFilterNameHint));
    m_txtName->setToolTip(T(text::kFilterNameTip));
    m_txtName->setClearButtonEnabled(true);
    m_txtName->setMinimumWidth(160);
    row->addWidget(m_txtName, 2);

    m_cboType = new QComboBox(this);
    m_cboType->setObjectName(QStringLiteral("cboFilterType"));
    m_cboType->addItem(T(text::kFilterAll));
    // Item 0 carries no data. The others carry their group as an int, which CurrentFilter reads
    // back.
    for (const TypeGroupSpec& g : kTypeGroups) m_cboType->addItem(T(g.text), static_cast<int>(g.group));
    row->addWidget(m_cboType);

    label(text::kFilterSize);
    m_txtMinSize = new QLineEdit(this);
    m_txtMinSize->setObjectName(QStringLiteral("txtMinSize"));
    m_txtMaxSize = new QLineEdit(this);
    m_txtMaxSize->setObjectName(QStringLiteral("txtMaxSize"));
    for (QLineEdit* box : {m_txtMinSize, m_txtMaxSize}) {
        box->setToolTip(T(text::kFilterSizeTip));
        box->setFixedWidth(64);
    }
    row->addWidget(m_txtMinSize);
    label(text::kFilterTo);
    row->addWidget(m_txtMaxSize);

    m_chkDate = new QCheckBox(T(text::kFilterDate), this);
    m_chkDate->setObjectName(QStringLiteral("chkFilterDate"));
    row->addWidget(m_chkDate);
    // The date range defaults to the last seven days up to today. Both fields stay disabled until
    // the check box is ticked.
    m_dtpSince = new QDateEdit(QDate::currentDate().addDays(-7), this);
    m_dtpSince->setObjectName(QStringLiteral("dtpSince"));
    m_dtpUntil = new QDateEdit(QDate::currentDate(), this);
    m_dtpUntil->setObjectName(QStringLiteral("dtpUntil"));
    for (QDateEdit* d : {m_dtpSince, m_dtpUntil}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setEnabled(false);
    }
    row->addWidget(m_dtpSince);
    label(text::kFilterTo);
    row->addWidget(m_dtpUntil);

    label(text::kFilterState);
    m_cboState = new QComboBox(this);
    m_cboState->setObjectName(QStringLiteral("cboFilterState"));
    for (const char* s : {text::kFilterAll, text::kFilterRecoverable, text::kFilterIntact}) m_cboState->addItem(T(s));
    row->addWidget(m_cboState);

    m_cmdClose = new QPushButton(T(text::kFindClose), this);
    m_cmdClose->setObjectName(QStringLiteral("cmdCloseFilter"));
    row->addWidget(m_cmdClose);

    // Each text change restarts this single-shot timer, so the filter runs once, 150 ms after the
    // last key.
    m_typing = new QTimer(this);
    m_typing->setSingleShot(true);
    m_typing->setInterval(kTypingPauseMs);
    connect(m_typing, &QTimer::timeout, this, &FilterBar::Changed);
    for (QLineEdit* box : {m_txtName, m_txtMinSize, m_txtMaxSize}) {
        connect(box, &QLineEdit::textChanged, m_typing, qOverload<>(&QTimer::start));
        // Enter does not wait.
        connect(box, &QLineEdit::returnPressed, this, &FilterBar::Changed);
    }
    connect(m_cboType, &QComboBox::currentIndexChanged, this, &FilterBar::Changed);
    connect(m_cboState, &QComboBox::currentIndexChanged, this, &FilterBar::Changed);
    connect(m_chkDate, &QCheckBox::toggled, this, [this](bool on) {
        m_dtpSince->setEnabled(on);
        m_dtpUntil->setEnabled(on);
        Changed();
    });
    connect(m_dtpSince, &QDateEdit::dateChanged, this, &FilterBar::Changed);
    connect(m_dtpUntil, &QDateEdit::dateChanged, this, &FilterBar::Changed);
    connect(m_cmdClose, &QPushButton::clicked, this, &FilterBar::Close);
    // Scoped to the bar and its children, so Esc elsewhere in the window does not close it.
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setObjectName(QStringLiteral("scFilterClose"));
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    connect(esc, &QShortcut::activated, this, &FilterBar::Close);
    // Fixes the strip at its natural height, so the layout cannot stretch it.
    setFixedHeight(sizeHint().height());
}

// Emits at once: the bar is now shown, so CurrentFilter no longer returns the empty filter, and
// the list must take it.
void FilterBar::Open() {
    show();
    m_txtName->setFocus();
    m_txtName->selectAll();
    Changed();
}

// A hidden bar returns early, so Closed is not sent twice. Once hidden, CurrentFilter gives the
// empty filter.
void FilterBar::Close() {
    if (isHidden()) return;
    hide();
    emit Closed();
}

// Stopping the timer keeps a pending typing pause from sending a second FilterChanged, for example
// after Enter.
void FilterBar::Changed() {
    m_typing->stop();
    emit FilterChanged();
}

void FilterBar::ParsePattern(const QString& text, FileFilter& into) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return;
    // Whichever separator comes last wins. The result is -1 when there is neither.
    const qsizetype sep = std::max(t.lastIndexOf(u'/'), t.lastIndexOf(u'\\'));
    QString name = sep < 0 ? t : t.mid(sep + 1);
    if (sep >= 0) {
        QString folder = t.left(sep);
        if (folder.isEmpty()) folder = QStringLiteral("/");
        // A folder without wildcards: that folder and every one below it.
        if (!HasWildcard(folder)) folder += QLatin1Char('*');
        into.path = folder.toStdString();
    }
    // A text ending in a separator leaves the name unset, so only the folder filters.
    if (!name.isEmpty())
        into.name = (HasWildcard(name) ? name : QStringLiteral("*") + name + QStringLiteral("*")).toStdString();
}

// An empty box leaves `into` unset and returns true. A text that does not parse also leaves it
// unset, but returns false and colours the box.
bool FilterBar::SizeField(QLineEdit* box, std::optional<uint64_t>& into) const {
    const QString t = box->text().trimmed();
    bool ok = true;
    if (!t.isEmpty()) {
        const auto n = ParseSizeArg(t.toStdString());
        ok = n.ok();
        if (ok) into = *n;
    }
    // A size that reads as none is marked and left out of the filter.
    box->setStyleSheet(ok ? QString() : QStringLiteral("QLineEdit { background: rgb(255, 204, 204); }"));
    return ok;
}

FileFilter FilterBar::CurrentFilter() const {
    FileFilter f;
    if (isHidden()) return f;
    ParsePattern(m_txtName->text(), f);
    // Index 0 is "all", so the type stays unset.
    if (m_cboType->currentIndex() > 0) f.type = static_cast<TypeGroup>(m_cboType->currentData().toInt());
    SizeField(m_txtMinSize, f.minSize);
    SizeField(m_txtMaxSize, f.maxSize);
    if (m_chkDate->isChecked()) {
        f.since = DayBound(m_dtpSince->date(), false);
        f.until = DayBound(m_dtpUntil->date(), true);
    }
    // Index 0 keeps the filter's default states, while 1 and 2 narrow them to the recoverable
    // states or to intact only.
    switch (m_cboState->currentIndex()) {
    case 1: f.states = kRecoverableStates; break;
    case 2: f.states = StateBit(FileState::Intact); break;
    default: break;
    }
    return f;
}

}  // namespace salvora::ui
