// SPDX-License-Identifier: GPL-3.0-or-later
// One recovery command on a worker thread: the files are written while the
// window stays responsive. The source is prepared again on the worker (as
// the extraction reopens it), and each file goes to its own target.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <string>
#include <vector>

#include "core/recovery/recover.h"
#include "core/scan/deleted_file.h"

class QThread;

namespace salvora::ui {

// A file the user should hear about: it failed, or was saved under another
// name. Texts as the result window shows them.
struct RecoveryResultRow {
    QString name;    // the deleted file's name
    QString folder;  // its original folder
    QString result;  // the reason it failed, or "已另存为 ..."
    bool failed = false;
};

class RecoverTask : public QObject {
    Q_OBJECT
public:
    enum class Mode {
        ToPath,    // one file to the path the user chose (replacing it: the dialog asked)
        ToFolder,  // each file under its cleaned name in the folder, never replacing
    };

    // `source` and `target` in the file system's encoding, as the OS takes them.
    RecoverTask(std::string source, Mode mode, std::string target, std::vector<DeletedFileInfo> files,
                bool keepTimes, QObject* parent = nullptr);
    // ToFolder: each file into the target plus its original folder's path
    // below `base` (the root: the whole path), folders made as needed.
    void KeepFolders(FolderRef base) {
        m_keepFolders = true;
        m_base = std::move(base);
    }
    // Ends the file in hand (Cancelled) and waits for the thread.
    ~RecoverTask() override;

    void Start();
    // The file in hand is abandoned (its partial output removed) and no
    // further file begins; Finished follows.
    void Stop() { m_stop.store(true); }
    bool Running() const { return m_running; }

    // Progress, readable from any thread while the worker runs: files
    // handled, and bytes of them (the file in hand's share included).
    quint64 FilesDone() const { return m_filesDone.load(std::memory_order_relaxed); }
    quint64 BytesDone() const { return m_bytesDone.load(std::memory_order_relaxed); }
    // After Finished: the failed and renamed files, in the order handled.
    std::vector<RecoveryResultRow> TakeResults() { return std::move(m_results); }

signals:
    // The source could not be prepared: every file counts as failed.
    void PrepareFailed(const QString& userMessage, const QString& reason);
    // `stopped`: the user stopped it; the summary says so.
    void Finished(const QString& summary, quint64 handled, quint64 recovered, quint64 failed, bool stopped);

private:
    void Run();

    std::string m_source;
    Mode m_mode;
    std::string m_target;
    std::vector<DeletedFileInfo> m_files;
    bool m_keepTimes;
    bool m_keepFolders = false;
    FolderRef m_base;
    QThread* m_thread = nullptr;
    bool m_running = false;  // UI thread only: from Start to Finished
    std::atomic<bool> m_stop{false};
    std::atomic<quint64> m_filesDone{0};
    std::atomic<quint64> m_bytesDone{0};
    std::vector<RecoveryResultRow> m_results;  // the worker's until Finished
};

}  // namespace salvora::ui
