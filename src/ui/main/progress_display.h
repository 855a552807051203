// SPDX-License-Identifier: GPL-3.0-or-later
// The progress of a long operation (scan, recovery, any later pass over the
// volume): its text in status panel 1 and a progress bar beside it, which
// shows only while a measured operation runs. A measured operation reads
// "正在扫描... 37%, 剩余约 1 分钟"; the time left comes from a moving
// average of the rate and shows once it is stable.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

#include "core/text/progress_text.h"

class QLabel;
class QProgressBar;
class QStatusBar;
class QTimer;

namespace salvora::ui {

class StatusPanels;

class ProgressDisplay : public QObject {
    Q_OBJECT
public:
    enum class Kind {
        Scan,      // records walked of the MFT's records: "正在扫描... 37%"
        Recovery,  // files and bytes: "正在恢复... 3 / 10 个文件, 1.2 GB / 3.2 GB"
        Check,     // any other pass over files: "正在检查... 37%"
    };
    // Where an operation stands; `bytes` only where the kind counts them.
    struct Sample {
        quint64 done = 0;
        quint64 bytes = 0;
        // Units in all when the work learns it only once begun (the content
        // check orders its files first); 0 keeps Begin's total.
        quint64 total = 0;
    };
    using Poll = std::function<Sample()>;
    using Clock = std::function<qint64()>;  // milliseconds from any fixed point

    // Puts its (hidden) bar into the status bar right after panel 1.
    explicit ProgressDisplay(StatusPanels& panels, QObject* parent = nullptr);

    // A measured operation begins: `total` units (records, files) and, for
    // a recovery, `totalBytes`; the bar and the time left follow the bytes
    // where there are any, else the units. With `poll` the display asks
    // the worker for its position a few times a second itself.
    void Begin(Kind kind, quint64 total, quint64 totalBytes = 0, Poll poll = {});
    // The operation got this far.
    void Advance(quint64 done, quint64 bytes = 0);
    // The operation is over: panel 1 says how it ended and the bar goes.
    void End(const QString& text) { Idle(text); }

    // What the operation does now, in panel 1. The bar stays as it is.
    void SetText(const QString& text);
    // `done` of `total` units (records, bytes): the bar shows that share.
    // A total of 0 means the operation cannot be measured: no bar.
    void SetProgress(quint64 done, quint64 total);
    void Idle(const QString& text);
    // Panel 1 as it reads now.
    QString Text() const;

    // Tests drive the time left with their own clock.
    void SetClock(Clock clock);
    QProgressBar* Bar() const { return m_bar; }

    static constexpr int kPollMs = 250;

private:
    StatusPanels& m_panels;
    QProgressBar* m_bar = nullptr;
    QTimer* m_poll = nullptr;
    Poll m_pollFn;
    Clock m_clock;
    Kind m_kind = Kind::Scan;
    quint64 m_total = 0;
    quint64 m_totalBytes = 0;
    RemainingTime m_left;
};

}  // namespace salvora::ui
