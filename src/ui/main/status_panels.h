// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's status bar sbMain: five sunken panels, the last one
// taking the rest of the width.
#pragma once

#include <QObject>
#include <QString>

#include <array>

class QLabel;
class QMainWindow;
class QStatusBar;

namespace salvora::ui {

class StatusPanels : public QObject {
    Q_OBJECT
public:
    static constexpr int kPanels = 5;

    // Builds sbMain and sets it as `window`'s status bar.
    explicit StatusPanels(QMainWindow* window);

    QStatusBar* Bar() const { return m_sbMain; }
    QLabel* Panel(int panel) const { return m_panels[static_cast<size_t>(panel - 1)]; }  // 1..5
    QString Text(int panel) const;
    // The text also goes into the panel's tooltip: a long path or row
    // outgrows its panel.
    void Set(int panel, const QString& text);
    void ClearAll();

private:
    QStatusBar* m_sbMain = nullptr;
    std::array<QLabel*, kPanels> m_panels{};
};

}  // namespace salvora::ui
