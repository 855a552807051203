// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's scan: the worker of the scan in hand, the add timer
// timAdd that paces the rows into the list, and the scan's clock.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/recoverability/report.h"
#include "core/scan/scanner.h"
#include "core/snapshot/shadow_copy.h"
#include "ui/listview/info_table.h"

class QTimer;

namespace salvora::ui {

class ScanTask;

class ScanRunner : public QObject {
    Q_OBJECT
public:
    explicit ScanRunner(QObject* parent);
    // Stops a running walk and waits for its thread.
    ~ScanRunner() override;

    // A new worker for `source` prepares the volume; then Prepared or
    // PrepareFailed. The last scan's worker goes first. `options.streams`:
    // named data streams get rows of their own; `includeSnapshots`: the
    // files only the volume's shadow copies still hold are listed too.
    void Start(const QString& source, const ScanOptions& options = {}, bool includeSnapshots = false);
    // After Prepared: the walk begins; the last scan's table is freed on the
    // worker.
    void BeginWalk(InfoTable&& previous);
    void Stop();
    // A scan was started since the window opened.
    bool Started() const { return m_task != nullptr; }

    // Everything found since the last call; the add timer stops.
    std::vector<InfoTable::Part> TakePending();
    bool HasPending() const;
    // Rows wait for the add timer's tick.
    bool RowsDue() const;
    uint64_t ScannedRecords() const;
    uint64_t UnreadableRecords() const;
    uint64_t FilesFound() const;
    uint64_t WalkedRecords() const;
    uint64_t TotalRecords() const;
    // Each file's state, once Finished came after a whole walk.
    RecoverabilityReport TakeRecoverability();
    // Where each file's data starts, in the report's order (ScanTask::TakeFirstLcn).
    std::vector<uint64_t> TakeFirstLcn();
    // The source as the user gave it; empty before the first scan.
    QString Source() const;
    std::vector<SnapshotInfo> Snapshots() const;

    // ScanTicks: started when the walk's status is set, read at its end.
    void StartClock() { m_scanTicks.start(); }
    int32_t ElapsedSeconds() const;

signals:
    void Prepared();
    void PrepareFailed(const QString& userMessage, const QString& reason);
    // The add timer ticked: the rows found are to go into the list.
    void AddDue();
    // The volume's shadow copies were listed; rows of their files follow.
    void SnapshotsFound();
    // The walk ended; `stopped`: cut short by Stop, so the list is incomplete.
    void Finished(bool stopped);

private:
    std::unique_ptr<ScanTask> m_task;
    QTimer* m_timAdd = nullptr;
    QElapsedTimer m_scanTicks;
};

}  // namespace salvora::ui
