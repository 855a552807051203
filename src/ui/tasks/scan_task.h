// SPDX-License-Identifier: GPL-3.0-or-later
// One scan on a worker thread. The walk queues deleted files in a pending
// table that the window empties on its add timer; the window never waits on
// the disk, so a slow or stalling source cannot freeze it.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "core/recoverability/report.h"
#include "core/scan/scanner.h"
#include "core/snapshot/shadow_copy.h"
#include "ui/listview/info_table.h"

class QThread;

namespace salvora::ui {

class ScanTask : public QObject {
    Q_OBJECT
public:
    // `includeSnapshots`: after the walk, the files the volume's shadow
    // copies hold that it has no more are queued too.
    explicit ScanTask(QString source, ScanOptions options = {}, bool includeSnapshots = false,
                      QObject* parent = nullptr);
    // Stops the walk after the record in hand and waits for the thread.
    ~ScanTask() override;

    // Prepares the volume on the worker; then Prepared or PrepareFailed.
    void Start();
    // After Prepared: the window has reset its list, the walk may begin. The
    // last scan's table is freed on the worker first: a million entries
    // take longer to free than a batch may hold up the window.
    void BeginWalk(InfoTable&& previous = {});
    // The walk ends after the record in hand.
    void RequestStop() { m_stopRequested.store(true); }

    // Everything queued since the last call, in the order found: the
    // engine's batches as they came.
    std::vector<InfoTable::Part> TakePending();
    bool HasPending() const;
    // Records with the FILE signature examined: progress while walking, the
    // exact count once Finished was sent.
    uint64_t ScannedRecords() const { return m_scanned.load(); }
    // MFT records lost to read errors, known once Finished was sent.
    uint64_t UnreadableRecords() const { return m_unreadable.load(); }
    uint64_t FilesFound() const { return m_found.load(); }
    // Records walked of the MFT's records (known from Prepared on).
    uint64_t WalkedRecords() const { return m_walked.load(std::memory_order_relaxed); }
    uint64_t TotalRecords() const { return m_totalRecords.load(); }
    const QString& Source() const { return m_source; }
    // The volume's shadow copies, known once SnapshotsFound was sent.
    std::vector<SnapshotInfo> Snapshots() const;
    // Once Finished was sent after a whole walk: each file's state (empty
    // rows after a stop). Taken once.
    RecoverabilityReport TakeRecoverability();
    // With the report: where each file's data starts (its rows' firstLcn),
    // drawn out on the worker. A million of them are fresh pages that take
    // the UI thread tens of milliseconds to fill. Taken once.
    std::vector<uint64_t> TakeFirstLcn();

signals:
    void Prepared();
    void PrepareFailed(const QString& userMessage, const QString& reason);
    // Files were queued while nothing was waiting to be taken.
    void FilesQueued();
    // The shadow copies were listed; their files follow.
    void SnapshotsFound();
    void Finished(bool stopped);

private:
    class Sink;
    void Run();
    void Queue(std::vector<DeletedFileInfo>&& files);
    bool WaitForWalk();

    QString m_source;
    ScanOptions m_options;
    bool m_includeSnapshots = false;
    std::vector<SnapshotInfo> m_snapshots;  // guarded by m_mutex
    QThread* m_thread = nullptr;
    std::atomic<bool> m_stopRequested{false};  // StopRequested
    std::atomic<uint64_t> m_scanned{0};
    std::atomic<uint64_t> m_unreadable{0};
    std::atomic<uint64_t> m_found{0};
    std::atomic<uint64_t> m_walked{0};
    std::atomic<uint64_t> m_totalRecords{0};

    mutable std::mutex m_mutex;
    std::condition_variable m_gate;
    bool m_walkAllowed = false;  // guarded by m_mutex
    bool m_abort = false;        // guarded by m_mutex
    std::vector<InfoTable::Part> m_pending;  // PendingItems, guarded by m_mutex
    bool m_notified = false;     // a FilesQueued is on its way; guarded by m_mutex
    InfoTable m_previous;        // guarded by m_mutex until the walk begins
    RecoverabilityReport m_report;  // guarded by m_mutex
    std::vector<uint64_t> m_firstLcn;  // guarded by m_mutex
};

}  // namespace salvora::ui
