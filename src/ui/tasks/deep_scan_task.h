// SPDX-License-Identifier: GPL-3.0-or-later
// The deep scan on a worker thread: the MFT walk for the clusters of the
// deleted files already listed, then the sweep of the free clusters. Finds
// are queued as list rows for the window to take, as the scan queues its.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <mutex>
#include <vector>

#include "ui/listview/info_table.h"

class QThread;

namespace salvora::ui {

class DeepScanTask : public QObject {
    Q_OBJECT
public:
    explicit DeepScanTask(QString source, QObject* parent = nullptr);
    // Stops the sweep and waits for the thread.
    ~DeepScanTask() override;

    void Start();
    void RequestStop() { m_stop.store(true); }

    std::vector<InfoTable::Part> TakePending();
    bool HasPending() const;
    // Free clusters dealt with, of the free clusters the bitmap marks (0
    // until the bitmap is read).
    uint64_t Done() const { return m_done.load(std::memory_order_relaxed); }
    uint64_t Total() const { return m_total.load(); }
    uint64_t Finds() const { return m_finds.load(); }

signals:
    // The free clusters are known: the sweep begins.
    void SweepStarted();
    void FilesQueued();
    // `failure` empty when the scan ran; else why it could not.
    void Finished(bool stopped, const QString& failure);

private:
    void Run();
    void Queue(InfoTable::Part&& rows);

    QString m_source;
    QThread* m_thread = nullptr;
    std::atomic<bool> m_stop{false};
    std::atomic<uint64_t> m_done{0};
    std::atomic<uint64_t> m_total{0};
    std::atomic<uint64_t> m_finds{0};
    mutable std::mutex m_mutex;
    std::vector<InfoTable::Part> m_pending;  // guarded by m_mutex
    bool m_notified = false;                 // guarded by m_mutex
};

}  // namespace salvora::ui
