// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main/progress_display.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <memory>

#include "ui/main/status_panels.h"

namespace salvora::ui {
namespace {

constexpr int kBarWidth = 120;  // pixels; the panels keep their widths
// QProgressBar counts in int: a share in ten-thousandths is fine enough
// for a bar and never overflows.
constexpr int kSteps = 10000;
constexpr const char* kChecking = "正在检查...";

}  // namespace

// The poll timer starts only from Begin when given a poll. The default clock counts from
// construction.
ProgressDisplay::ProgressDisplay(StatusPanels& panels, QObject* parent) : QObject(parent), m_panels(panels) {
    setObjectName(QStringLiteral("progressDisplay"));
    m_bar = new QProgressBar(panels.Bar());
    m_bar->setObjectName(QStringLiteral("pbMain"));
    m_bar->setRange(0, kSteps);
    m_bar->setTextVisible(false);
    m_bar->setFixedWidth(kBarWidth);
    m_bar->hide();
    panels.Bar()->insertWidget(1, m_bar);
    m_poll = new QTimer(this);
    m_poll->setObjectName(QStringLiteral("timProgress"));
    m_poll->setInterval(kPollMs);
    connect(m_poll, &QTimer::timeout, this, [this] {
        if (!m_pollFn) return;
        const Sample s = m_pollFn();
        // A total learned late replaces Begin's and restarts the time left, but only when counting
        // units, not bytes. A sample total of 0 or the same total changes nothing.
        if (s.total != 0 && s.total != m_total && m_totalBytes == 0) {
            m_total = s.total;
            m_left.Start(m_total, m_clock());
        }
        Advance(s.done, s.bytes);
    });
    // The shared pointer keeps the timer alive in every copy of the clock.
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    m_clock = [elapsed] { return elapsed->elapsed(); };
}

void ProgressDisplay::SetClock(Clock clock) {
    m_clock = std::move(clock);
}

void ProgressDisplay::Begin(Kind kind, quint64 total, quint64 totalBytes, Poll poll) {
    m_kind = kind;
    m_total = total;
    // Only a recovery measures bytes; for other kinds a byte total is ignored.
    m_totalBytes = kind == Kind::Recovery ? totalBytes : 0;
    m_left.Start(m_totalBytes ? m_totalBytes : m_total, m_clock());
    m_pollFn = std::move(poll);
    if (m_pollFn) m_poll->start();
    else m_poll->stop();
    // The start text and an empty bar show at once instead of after the first poll.
    Advance(0, 0);
}

void ProgressDisplay::Advance(quint64 done, quint64 bytes) {
    const quint64 measured = m_totalBytes ? bytes : done;
    m_left.Update(measured, m_clock());
    const std::optional<uint64_t> left = m_left.SecondsLeft();
    std::string text;
    switch (m_kind) {
    case Kind::Scan: text = ScanProgressText(done, m_total, left); break;
    case Kind::Recovery: text = RecoveryProgressText(done, m_total, bytes, m_totalBytes, left); break;
    case Kind::Check: text = PassProgressText(kChecking, done, m_total, left); break;
    }
    m_panels.Set(1, QString::fromStdString(text));
    SetProgress(measured, m_totalBytes ? m_totalBytes : m_total);
}

void ProgressDisplay::SetText(const QString& text) {
    m_panels.Set(1, text);
}

void ProgressDisplay::SetProgress(quint64 done, quint64 total) {
    if (total == 0) {
        m_bar->hide();
        return;
    }
    done = std::min(done, total);
    // done * kSteps would overflow near 2^64 / kSteps; divide first there.
    const quint64 step = total > UINT64_MAX / kSteps ? done / (total / kSteps) : done * kSteps / total;
    // Truncating total/kSteps can push the step past kSteps, so the value is clamped.
    m_bar->setValue(static_cast<int>(std::min<quint64>(step, kSteps)));
    m_bar->show();
}

QString ProgressDisplay::Text() const {
    return m_panels.Text(1);
}

void ProgressDisplay::Idle(const QString& text) {
    m_poll->stop();
    m_pollFn = {};
    m_bar->hide();
    // reset() empties the bar, so the next operation does not flash the old share.
    m_bar->reset();
    m_panels.Set(1, text);
}

}  // namespace salvora::ui
