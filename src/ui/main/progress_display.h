// SPDX-License-Identifier: GPL-3.0-or-later
// The progress of a long operation (scan, recovery, any later pass over the
// volume): its text in status panel 1 and a progress bar beside it, which
// shows only while a measured operation runs.
#pragma once

#include <QObject>
#include <QString>

class QLabel;
class QProgressBar;
class QStatusBar;

namespace salvora::ui {

class StatusPanels;

class ProgressDisplay : public QObject {
    Q_OBJECT
public:
    // Puts its (hidden) bar into the status bar right after panel 1.
    explicit ProgressDisplay(StatusPanels& panels, QObject* parent = nullptr);

    // What the operation does now, in panel 1. The bar stays as it is.
    void SetText(const QString& text);
    // `done` of `total` units (records, bytes): the bar shows that share.
    // A total of 0 means the operation cannot be measured: no bar.
    void SetProgress(quint64 done, quint64 total);
    // The operation is over: panel 1 says how it ended and the bar goes.
    void Idle(const QString& text);

    QProgressBar* Bar() const { return m_bar; }

private:
    StatusPanels& m_panels;
    QProgressBar* m_bar = nullptr;
};

}  // namespace salvora::ui
