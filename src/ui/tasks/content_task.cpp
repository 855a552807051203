// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/tasks/content_task.h"

#include <QThread>

#include "core/recoverability/content_check.h"
#include "core/scan/volume.h"
#include "ui/main/core_path.h"

namespace salvora::ui {

ContentTask::ContentTask(QString source, InfoTable files, std::vector<uint64_t> firstLcn, QObject* parent)
    : QObject(parent), m_source(std::move(source)), m_files(std::move(files)), m_firstLcn(std::move(firstLcn)) {}

// Setting m_stop makes ContentCheckOrder give up or the loop in Run break before the next file, so
// wait returns after the file in hand. Without a thread, Start was never called and there is
// nothing to join.
ContentTask::~ContentTask() {
    if (!m_thread) return;
    m_stop.store(true);
    m_thread->wait();
    delete m_thread;
}

void ContentTask::Start() {
    if (m_thread) return;
    m_thread = QThread::create([this] { Run(); });
    m_thread->setObjectName(QStringLiteral("content"));
    m_thread->start();
}

std::vector<std::pair<uint32_t, ContentVerdict>> ContentTask::TakeResults() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_results, {});
}

void ContentTask::Run() {
    const SignatureLines lines = LoadSignatureTable();
    const std::vector<uint32_t> order = ContentCheckOrder(
        m_files.size(), [this](uint32_t i) -> const DeletedFileInfo& { return m_files[i]; }, m_firstLcn, lines,
        &m_stop);
    std::vector<uint64_t>().swap(m_firstLcn);  // its room too (assigning {} keeps it)
    // Total stays 0 while the order is being built, so the window reads 0 of 0 until this store.
    m_total.store(order.size(), std::memory_order_relaxed);
    bool stopped = m_stop.load();  // the order may have been given up
    // Its own read-only handle: the scan's is gone, and a recovery may read alongside.
    PrepareResult prepared = order.empty() ? PrepareResult{} : PrepareVolume(ToCorePath(m_source));
    if (prepared.ok()) {
        for (uint32_t info : order) {
            if (m_stop.load()) {
                stopped = true;
                break;
            }
            // The check runs outside the lock, so TakeResults on the UI thread never waits on a
            // disk read.
            const ContentVerdict v = CheckContent(*prepared.volume, m_files[info], lines);
            {
                std::lock_guard lock(m_mutex);
                m_results.emplace_back(info, v);
            }
            // Counted only after the verdict is stored, so Done never includes a verdict that
            // TakeResults cannot yet return.
            m_done.fetch_add(1, std::memory_order_relaxed);
        }
    }
    // Emitted from the worker thread. `stopped` is true if the stop was seen while ordering or
    // between files.
    emit Finished(stopped);
}

}  // namespace salvora::ui
