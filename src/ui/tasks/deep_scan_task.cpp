// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/tasks/deep_scan_task.h"

#include <QThread>

#include <chrono>

#include "core/carve/sweep.h"
#include "core/scan/volume.h"
#include "ui/main/core_path.h"
#include "ui/main/main_texts.h"

namespace salvora::ui {

DeepScanTask::DeepScanTask(QString source, QObject* parent) : QObject(parent), m_source(std::move(source)) {}

// m_stop reaches both DeletedFilesClusters and the sweep, so either phase ends early and wait
// returns.
DeepScanTask::~DeepScanTask() {
    if (!m_thread) return;
    m_stop.store(true);
    m_thread->wait();
    delete m_thread;
}

void DeepScanTask::Start() {
    if (m_thread) return;
    m_thread = QThread::create([this] { Run(); });
    m_thread->setObjectName(QStringLiteral("deepscan"));
    m_thread->start();
}

void DeepScanTask::Run() {
    PrepareResult prepared = PrepareVolume(ToCorePath(m_source));
    if (!prepared.ok()) {
        // The two texts are joined as "message (reason)".
        emit Finished(false, QString::fromStdString(prepared.failure.userMessage + " (" + prepared.failure.reason + ")"));
        return;
    }
    const Volume& volume = *prepared.volume;
    // The clusters of the files already listed are handed to the sweep as `skip`, next to the
    // free-space bitmap.
    const carve::ClusterSet skip = carve::DeletedFilesClusters(volume, &m_stop);
    const auto bitmap = carve::LoadFreeSpaceMap(volume);
    if (!bitmap) {
        emit Finished(false, QString::fromUtf8(text::kDeepScanNoBitmap));
        return;
    }
    // The total is the bitmap's free count over the whole range, 0 to VolumeClusters. It is stored
    // before SweepStarted, so the window reads a nonzero total when the signal arrives.
    m_total.store(bitmap->Count(0, bitmap->VolumeClusters()).free);
    emit SweepStarted();
    // Finds go to the window in batches, at most a few times a second.
    InfoTable::Part batch;
    auto last = std::chrono::steady_clock::now();
    carve::SweepOptions o;
    o.stop = &m_stop;
    // Only a store: the window polls Done.
    o.progress = [this](uint64_t done) { m_done.store(done, std::memory_order_relaxed); };
    const carve::SweepStats stats = carve::SweepFreeClusters(volume, *bitmap, skip, [&](const carve::CarvedFile& f) {
        batch.push_back(carve::MakeCarvedRow(volume, f));
        const auto now = std::chrono::steady_clock::now();
        // Say `last` is t0 and finds come at t0+150, t0+250 and t0+300 ms. The first stays in the
        // batch. The second queues both. The third waits, since `last` is now t0+250.
        if (now - last > std::chrono::milliseconds(200)) {
            Queue(std::move(batch));
            batch = {};
            last = now;
        }
    }, o);
    // Flushes what is left, even after a stop. Queue ignores an empty batch.
    Queue(std::move(batch));
    emit Finished(stats.stopped, {});
}

void DeepScanTask::Queue(InfoTable::Part&& rows) {
    if (rows.empty()) return;
    m_finds.fetch_add(rows.size());
    bool notify = false;
    {
        std::lock_guard lock(m_mutex);
        m_pending.push_back(std::move(rows));
        // Only the first batch after a TakePending emits FilesQueued. Later batches pile up in
        // m_pending until the window takes them, so signals never flood the event queue.
        notify = !m_notified;
        m_notified = true;
    }
    if (notify) emit FilesQueued();
}

std::vector<InfoTable::Part> DeepScanTask::TakePending() {
    std::lock_guard lock(m_mutex);
    // Cleared under the same lock as the swap, so the next Queue signals again.
    m_notified = false;
    return std::exchange(m_pending, {});
}

bool DeepScanTask::HasPending() const {
    std::lock_guard lock(m_mutex);
    return !m_pending.empty();
}

}  // namespace salvora::ui
