// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main/progress_display.h"

#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>

#include <algorithm>

#include "ui/main/status_panels.h"

namespace salvora::ui {
namespace {

constexpr int kBarWidth = 120;  // pixels; the panels keep their widths
// QProgressBar counts in int: a share in ten-thousandths is fine enough
// for a bar and never overflows.
constexpr int kSteps = 10000;

}  // namespace

ProgressDisplay::ProgressDisplay(StatusPanels& panels, QObject* parent) : QObject(parent), m_panels(panels) {
    setObjectName(QStringLiteral("progressDisplay"));
    m_bar = new QProgressBar(panels.Bar());
    m_bar->setObjectName(QStringLiteral("pbMain"));
    m_bar->setRange(0, kSteps);
    m_bar->setTextVisible(false);
    m_bar->setFixedWidth(kBarWidth);
    m_bar->hide();
    panels.Bar()->insertWidget(1, m_bar);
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
    m_bar->setValue(static_cast<int>(std::min<quint64>(step, kSteps)));
    m_bar->show();
}

void ProgressDisplay::Idle(const QString& text) {
    m_bar->hide();
    m_bar->reset();
    m_panels.Set(1, text);
}

}  // namespace salvora::ui
