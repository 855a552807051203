// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main/status_panels.h"

#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>

#include "ui/design.h"

namespace salvora::ui {
namespace {

constexpr int kStatusBarHeight = 330;
// Widths of panels 1 to 4; panel 5 stretches instead.
constexpr std::array<int, 4> kPanelWidths = {3000, 2000, 2500, 2500};
constexpr int kLastPanelMinWidth = 1440;

}  // namespace

StatusPanels::StatusPanels(QMainWindow* window) : QObject(window) {
    setObjectName(QStringLiteral("statusPanels"));
    m_sbMain = new QStatusBar(window);
    m_sbMain->setObjectName(QStringLiteral("sbMain"));
    // The bar is 2 pixels taller than the converted height.
    m_sbMain->setFixedHeight(Px(kStatusBarHeight) + 2);
    window->setStatusBar(m_sbMain);
    for (int i = 0; i < kPanels; ++i) {
        auto* label = new QLabel(m_sbMain);
        label->setObjectName(QStringLiteral("sbMainPanel%1").arg(i + 1));
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // Plain text, so a file name that looks like markup is shown as written.
        label->setTextFormat(Qt::PlainText);
        // kPanels - 1 is 4, the size of kPanelWidths, so the index below stays in range.
        if (i < kPanels - 1) {
            label->setFixedWidth(Px(kPanelWidths[static_cast<size_t>(i)]));
            m_sbMain->addWidget(label);
        } else {
            label->setMinimumWidth(Px(kLastPanelMinWidth));
            // Stretch factor 1: the last panel takes whatever width the fixed panels leave, but
            // never less than its minimum.
            m_sbMain->addWidget(label, 1);
        }
        m_panels[static_cast<size_t>(i)] = label;
    }
}

QString StatusPanels::Text(int panel) const {
    // Panel numbers are 1-based; Panel subtracts 1.
    return Panel(panel)->text();
}

void StatusPanels::Set(int panel, const QString& text) {
    QLabel* label = Panel(panel);
    label->setText(text);
    label->setToolTip(text);
}

void StatusPanels::ClearAll() {
    // Counts from 1 because Set is 1-based; the tooltips are emptied along with the texts.
    for (int p = 1; p <= kPanels; ++p) Set(p, {});
}

}  // namespace salvora::ui
