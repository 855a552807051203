// SPDX-License-Identifier: GPL-3.0-or-later
// The content check after a scan, on a worker thread: each file's first
// bytes against the signatures of its extension, in the order of the files'
// first clusters (one sweep across the disk).
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "core/recoverability/file_state.h"
#include "core/scan/deleted_file.h"

class QThread;

namespace salvora::ui {

class ContentTask : public QObject {
    Q_OBJECT
public:
    // `files`: (InfoTable index, the file) in the order to check.
    ContentTask(QString source, std::vector<std::pair<uint32_t, DeletedFileInfo>> files, QObject* parent = nullptr);
    // Stops after the file in hand and waits for the thread.
    ~ContentTask() override;

    void Start();
    void RequestStop() { m_stop.store(true); }
    uint64_t Done() const { return m_done.load(std::memory_order_relaxed); }
    uint64_t Total() const { return m_files.size(); }
    // Verdicts found since the last call: (InfoTable index, verdict).
    std::vector<std::pair<uint32_t, ContentVerdict>> TakeResults();

signals:
    // The pass ended; `stopped`: cut short.
    void Finished(bool stopped);

private:
    void Run();

    QString m_source;
    std::vector<std::pair<uint32_t, DeletedFileInfo>> m_files;
    QThread* m_thread = nullptr;
    std::atomic<bool> m_stop{false};
    std::atomic<uint64_t> m_done{0};
    std::mutex m_mutex;
    std::vector<std::pair<uint32_t, ContentVerdict>> m_results;  // guarded by m_mutex
};

}  // namespace salvora::ui
