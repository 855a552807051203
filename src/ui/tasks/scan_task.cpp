// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/tasks/scan_task.h"

#include <QFile>
#include <QThread>

#include "core/scan/scanner.h"
#include "core/scan/volume.h"
#include "core/snapshot/snapshot_files.h"
#include "ui/main/core_path.h"

namespace salvora::ui {

// Called by ScanMFT and ScanSnapshotFiles on the worker thread. It turns their callbacks into the
// task's shared state.
class ScanTask::Sink final : public ScanSink {
public:
    explicit Sink(ScanTask& task) : m_task(task) {}
    void OnFiles(std::vector<DeletedFileInfo>&& batch) override { m_task.Queue(std::move(batch)); }
    // The engine's total is ignored: TotalRecords comes from the prepared volume.
    void OnProgress(uint64_t walked, uint64_t /*total*/, uint64_t scanned) override {
        m_task.m_scanned.store(scanned);
        m_task.m_walked.store(walked, std::memory_order_relaxed);
    }
    void OnRecoverability(RecoverabilityReport&& report) override {
        // The first clusters are drawn out before taking the lock, so the lock is held only for
        // the two moves.
        std::vector<uint64_t> firstLcn;
        firstLcn.reserve(report.rows.size());
        for (const RowRecoverability& r : report.rows) firstLcn.push_back(r.firstLcn);
        std::lock_guard lock(m_task.m_mutex);
        m_task.m_report = std::move(report);
        m_task.m_firstLcn = std::move(firstLcn);
    }

private:
    ScanTask& m_task;
};

ScanTask::ScanTask(QString source, ScanOptions options, bool includeSnapshots, QObject* parent)
    : QObject(parent), m_source(std::move(source)), m_options(std::move(options)), m_includeSnapshots(includeSnapshots) {}

std::vector<SnapshotInfo> ScanTask::Snapshots() const {
    std::lock_guard lock(m_mutex);
    return m_snapshots;
}

// Two flags are needed here. m_stopRequested ends a running walk. m_abort, set under the lock with
// the notify, wakes a worker still in WaitForWalk when BeginWalk never came.
ScanTask::~ScanTask() {
    if (!m_thread) return;
    m_stopRequested.store(true);
    {
        std::lock_guard lock(m_mutex);
        m_abort = true;
    }
    m_gate.notify_all();
    m_thread->wait();
    delete m_thread;
}

void ScanTask::Start() {
    if (m_thread) return;
    m_thread = QThread::create([this] { Run(); });
    m_thread->setObjectName(QStringLiteral("scan"));
    m_thread->start();
}

void ScanTask::BeginWalk(InfoTable&& previous) {
    {
        std::lock_guard lock(m_mutex);
        // Only moved here, on the UI thread; WaitForWalk frees it on the worker.
        m_previous = std::move(previous);
        m_walkAllowed = true;
    }
    m_gate.notify_all();
}

bool ScanTask::WaitForWalk() {
    std::unique_lock lock(m_mutex);
    // Waits for BeginWalk or the destructor.
    m_gate.wait(lock, [this] { return m_walkAllowed || m_abort; });
    // Moved out and unlocked before the clear, so freeing a large table does not hold m_mutex,
    // which TakePending and the Sink need.
    InfoTable previous = std::move(m_previous);
    lock.unlock();
    previous.clear();
    // Abort wins even if the walk was also allowed. Run then returns without Finished.
    return !m_abort;
}

void ScanTask::Run() {
    // The name in the file system's own encoding, as the OS takes it.
    PrepareResult prepared = PrepareVolume(ToCorePath(m_source));
    if (!prepared.ok()) {
        emit PrepareFailed(QString::fromStdString(prepared.failure.userMessage),
                           QString::fromStdString(prepared.failure.reason));
        return;
    }
    // Stored before Prepared, so the window can read the total when the signal arrives.
    m_totalRecords.store(prepared.volume->mftRecordCount);
    emit Prepared();
    if (!WaitForWalk()) return;
    Sink sink(*this);
    const ScanStats stats = ScanMFT(*prepared.volume, sink, &m_stopRequested, m_options);
    // Overwrites the progress value with the final count.
    m_scanned.store(stats.ScannedRecords);
    m_unreadable.store(stats.UnreadableRecords);
    bool stopped = stats.Stopped;
    // Skipped after a stopped walk. A failed or empty listing sends no SnapshotsFound.
    if (m_includeSnapshots && !stopped) {
        // A store that cannot be read leaves the volume's own list as it is.
        auto list = ListSnapshots(prepared.volume->source);
        if (list && !list->empty()) {
            {
                std::lock_guard lock(m_mutex);
                m_snapshots = *list;
            }
            emit SnapshotsFound();
            // The snapshot files go through the same sink and queue like the walk's. The pass's
            // own stop result replaces `stopped`.
            stopped = ScanSnapshotFiles(*prepared.volume, *list, sink, &m_stopRequested).Stopped;
        }
    }
    emit Finished(stopped);
}

void ScanTask::Queue(std::vector<DeletedFileInfo>&& files) {
    const size_t n = files.size();
    // An empty batch is neither counted nor signalled.
    if (n == 0) return;
    m_found.fetch_add(n);
    bool notify = false;
    {
        std::lock_guard lock(m_mutex);
        m_pending.push_back(std::move(files));
        // Same coalescing as in the deep scan: one FilesQueued until the window calls TakePending.
        notify = !m_notified;
        m_notified = true;
    }
    if (notify) emit FilesQueued();
}

RecoverabilityReport ScanTask::TakeRecoverability() {
    std::lock_guard lock(m_mutex);
    // Leaves an empty report behind, so a second call returns a default one.
    return std::exchange(m_report, {});
}

std::vector<uint64_t> ScanTask::TakeFirstLcn() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_firstLcn, {});
}

std::vector<InfoTable::Part> ScanTask::TakePending() {
    std::lock_guard lock(m_mutex);
    m_notified = false;
    return std::exchange(m_pending, {});
}

bool ScanTask::HasPending() const {
    std::lock_guard lock(m_mutex);
    return !m_pending.empty();
}

}  // namespace salvora::ui
