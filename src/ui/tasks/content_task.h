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

#include "core/filetype/signature_table.h"
#include "core/recoverability/file_state.h"
#include "ui/listview/info_table.h"

class QThread;

namespace salvora::ui {

class ContentTask : public QObject {
    Q_OBJECT
public:
    // `files`: a copy of the scan's table (it shares the table's batches);
    // `firstLcn`: each row's first cluster. The signature table is loaded and
    // the rows put in disk order on the worker: on a million rows that is
    // half a second the window must not wait for.
    ContentTask(QString source, InfoTable files, std::vector<uint64_t> firstLcn, QObject* parent = nullptr);
    // Stops after the file in hand and waits for the thread.
    ~ContentTask() override;

    void Start();
    void RequestStop() { m_stop.store(true); }
    uint64_t Done() const { return m_done.load(std::memory_order_relaxed); }
    // Files to check; 0 until the worker has put them in order.
    uint64_t Total() const { return m_total.load(std::memory_order_relaxed); }
    // Verdicts found since the last call: (InfoTable index, verdict).
    std::vector<std::pair<uint32_t, ContentVerdict>> TakeResults();

signals:
    // The pass ended; `stopped`: cut short.
    void Finished(bool stopped);

private:
    void Run();

    QString m_source;
    InfoTable m_files;
    std::vector<uint64_t> m_firstLcn;
    QThread* m_thread = nullptr;
    std::atomic<bool> m_stop{false};
    std::atomic<uint64_t> m_done{0};
    std::atomic<uint64_t> m_total{0};
    std::mutex m_mutex;
    std::vector<std::pair<uint32_t, ContentVerdict>> m_results;  // guarded by m_mutex
};

}  // namespace salvora::ui
