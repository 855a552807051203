// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main/scan_runner.h"

#include <QTimer>

#include <algorithm>

#include "ui/tasks/scan_task.h"

namespace salvora::ui {
namespace {

// Rows found within these 100 ms go into the list together on one tick, not one at a time.
constexpr int kAddInterval = 100;  // ms between batches of rows

}  // namespace

ScanRunner::ScanRunner(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("scanRunner"));
    m_timAdd = new QTimer(this);
    m_timAdd->setObjectName(QStringLiteral("timAdd"));
    // Single-shot: the timer is armed only when it is idle, so the tick comes 100 ms after the
    // first queued batch and later batches do not push it back.
    m_timAdd->setSingleShot(true);  // a tick disables it again after AddToList
    m_timAdd->setInterval(kAddInterval);
    connect(m_timAdd, &QTimer::timeout, this, &ScanRunner::AddDue);
}

ScanRunner::~ScanRunner() = default;

void ScanRunner::Start(const QString& source, const ScanOptions& options, bool includeSnapshots) {
    // The previous scan's task is destroyed before the new one is built, so only one task exists
    // and its connections end with it.
    m_task.reset();
    m_task = std::make_unique<ScanTask>(source, options, includeSnapshots);
    connect(m_task.get(), &ScanTask::SnapshotsFound, this, &ScanRunner::SnapshotsFound);
    connect(m_task.get(), &ScanTask::Prepared, this, &ScanRunner::Prepared);
    connect(m_task.get(), &ScanTask::PrepareFailed, this, &ScanRunner::PrepareFailed);
    connect(m_task.get(), &ScanTask::FilesQueued, this, [this] {
        // An already running timer is left alone: restarting it on every batch could hold the rows
        // back for as long as files keep coming.
        if (!m_timAdd->isActive()) m_timAdd->start();
    });
    connect(m_task.get(), &ScanTask::Finished, this, &ScanRunner::Finished);
    // All connections are made before the task starts, so signals it emits right away still reach
    // this runner.
    m_task->Start();
}

void ScanRunner::BeginWalk(InfoTable&& previous) {
    // Before the first Start there is no task, and the call does nothing.
    if (m_task) m_task->BeginWalk(std::move(previous));
}

void ScanRunner::Stop() {
    if (m_task) m_task->RequestStop();
}

std::vector<InfoTable::Part> ScanRunner::TakePending() {
    // The rows are taken now, so a tick still pending would announce rows already taken; after
    // this RowsDue reads false.
    m_timAdd->stop();
    return m_task ? m_task->TakePending() : std::vector<InfoTable::Part>{};
}

bool ScanRunner::HasPending() const {
    return m_task && m_task->HasPending();
}

bool ScanRunner::RowsDue() const {
    // True from the first FilesQueued until the tick or a TakePending.
    return m_timAdd->isActive();
}

uint64_t ScanRunner::ScannedRecords() const {
    // Each count reads 0 before the first Start.
    return m_task ? m_task->ScannedRecords() : 0;
}

uint64_t ScanRunner::UnreadableRecords() const {
    return m_task ? m_task->UnreadableRecords() : 0;
}

uint64_t ScanRunner::FilesFound() const {
    return m_task ? m_task->FilesFound() : 0;
}

uint64_t ScanRunner::WalkedRecords() const {
    return m_task ? m_task->WalkedRecords() : 0;
}

uint64_t ScanRunner::TotalRecords() const {
    return m_task ? m_task->TotalRecords() : 0;
}

RecoverabilityReport ScanRunner::TakeRecoverability() {
    return m_task ? m_task->TakeRecoverability() : RecoverabilityReport{};
}

std::vector<uint64_t> ScanRunner::TakeFirstLcn() {
    return m_task ? m_task->TakeFirstLcn() : std::vector<uint64_t>{};
}

QString ScanRunner::Source() const {
    return m_task ? m_task->Source() : QString();
}

std::vector<SnapshotInfo> ScanRunner::Snapshots() const {
    return m_task ? m_task->Snapshots() : std::vector<SnapshotInfo>{};
}

int32_t ScanRunner::ElapsedSeconds() const {
    // Before StartClock the timer is invalid and the result is 0.
    const qint64 ms = m_scanTicks.isValid() ? m_scanTicks.elapsed() : 0;
    // Whole seconds, truncated: 2999 ms gives 2; the clamp keeps a huge value inside int32 before
    // the cast.
    return static_cast<int32_t>(std::min<qint64>(ms / 1000, INT32_MAX));
}

}  // namespace salvora::ui
