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
    // Ends the file in hand (Cancelled) and waits for the thread.
    ~RecoverTask() override;

    void Start();
    bool Running() const { return m_running; }

signals:
    // After each file: the counts so far.
    void FileDone(quint64 handled);
    // The source could not be prepared: every file counts as failed.
    void PrepareFailed(const QString& userMessage, const QString& reason);
    void Finished(const QString& summary, quint64 handled, quint64 recovered, quint64 failed);

private:
    void Run();

    std::string m_source;
    Mode m_mode;
    std::string m_target;
    std::vector<DeletedFileInfo> m_files;
    bool m_keepTimes;
    QThread* m_thread = nullptr;
    bool m_running = false;  // UI thread only: from Start to Finished
    std::atomic<bool> m_stop{false};
};

}  // namespace salvora::ui
