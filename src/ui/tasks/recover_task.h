// SPDX-License-Identifier: GPL-3.0-or-later
// One recovery command on a worker thread: the files are written while the
// window stays responsive. The source is prepared again on the worker (as
// the extraction reopens it), and each file goes to its own target. The
// worker reads the files from the scan's table (a copy that shares its
// batches) by index: a million files are handed over as a million indices,
// and everything that touches the files themselves (their sizes, the room
// they need) happens on the worker.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "core/recovery/recover.h"
#include "core/scan/deleted_file.h"
#include "ui/listview/info_table.h"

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
    // `chosen`: indices into `files`, in the order to recover. `roomFolder`:
    // the folder whose free space is checked first ("" checks none).
    RecoverTask(std::string source, Mode mode, std::string target, InfoTable files, std::vector<uint32_t> chosen,
                bool keepTimes, std::string roomFolder = {}, QObject* parent = nullptr);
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
    void Stop();
    // The answer to RoomShort: go on, or recover nothing (Declined follows).
    void AnswerRoom(bool goOn);
    bool Running() const { return m_running; }

    // Progress, readable from any thread while the worker runs: files
    // handled, and bytes of them (the file in hand's share included).
    quint64 FilesDone() const { return m_filesDone.load(std::memory_order_relaxed); }
    quint64 BytesDone() const { return m_bytesDone.load(std::memory_order_relaxed); }
    // After Finished: the failed and renamed files, in the order handled.
    std::vector<RecoveryResultRow> TakeResults() { return std::move(m_results); }

signals:
    // The chosen files' sizes added up, before the first is written.
    void Measured(quint64 totalBytes);
    // The target holds less than the files need: the worker waits for
    // AnswerRoom. `needed` counts what is written (not a sparse file's holes).
    void RoomShort(quint64 free, quint64 needed);
    // The user would not go on: nothing was written; no Finished follows.
    void Declined();
    // The source could not be prepared: every file counts as failed.
    void PrepareFailed(const QString& userMessage, const QString& reason);
    // `stopped`: the user stopped it; the summary says so.
    void Finished(const QString& summary, quint64 handled, quint64 recovered, quint64 failed, bool stopped);

private:
    void Run();
    bool RoomAgreed(const Volume& volume);

    std::string m_source;
    Mode m_mode;
    std::string m_target;
    InfoTable m_files;
    std::vector<uint32_t> m_chosen;
    bool m_keepTimes;
    std::string m_roomFolder;
    std::mutex m_answerMutex;
    std::condition_variable m_answered;
    int m_answer = -1;  // guarded by m_answerMutex: -1 none yet, 0 no, 1 yes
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
