// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/tasks/recover_task.h"

#include <QThread>

#include <optional>

#include "core/common/checked.h"
#include "core/platform/target.h"
#include "core/recovery/messages.h"
#include "core/scan/volume.h"

namespace salvora::ui {

RecoverTask::RecoverTask(std::string source, Mode mode, std::string target, InfoTable files,
                         std::vector<uint32_t> chosen, bool keepTimes, std::string roomFolder, QObject* parent)
    : QObject(parent),
      m_source(std::move(source)),
      m_mode(mode),
      m_target(std::move(target)),
      m_files(std::move(files)),
      m_chosen(std::move(chosen)),
      m_keepTimes(keepTimes),
      m_roomFolder(std::move(roomFolder)) {
    // Both signals are emitted on the worker. With the task on the UI thread these auto
    // connections run queued, so m_running is written only on the UI thread. PrepareFailed does
    // not clear it, because Finished still follows.
    connect(this, &RecoverTask::Finished, this, [this] { m_running = false; });
    connect(this, &RecoverTask::Declined, this, [this] { m_running = false; });
}

// Stop also wakes a worker parked in RoomAgreed; without it the wait below would never return.
RecoverTask::~RecoverTask() {
    if (!m_thread) return;
    Stop();
    m_thread->wait();
    delete m_thread;
}

void RecoverTask::Start() {
    if (m_thread) return;
    m_running = true;
    m_thread = QThread::create([this] { Run(); });
    m_thread->setObjectName(QStringLiteral("recover"));
    m_thread->start();
}

void RecoverTask::Stop() {
    {
        std::lock_guard lock(m_answerMutex);
        m_stop.store(true);
    }
    m_answered.notify_all();
}

void RecoverTask::AnswerRoom(bool goOn) {
    {
        std::lock_guard lock(m_answerMutex);
        // Any value of 0 or more ends the wait in RoomAgreed.
        m_answer = goOn ? 1 : 0;
    }
    m_answered.notify_all();
}

// Asks (through RoomShort) when the target has less room than the files
// need. What a file needs is read from its record only for sparse and
// compressed files, and only when the plain sizes do not fit already.
bool RecoverTask::RoomAgreed(const Volume& volume) {
    // An empty folder means no check.
    if (m_roomFolder.empty()) return true;
    const std::optional<uint64_t> free = platform::FreeSpace(m_roomFolder);
    if (!free) return true;  // the system will not say: nothing to ask
    uint64_t sizes = 0;
    // The sum saturates at UINT64_MAX on overflow, so a wrapped total can never look small enough
    // to pass.
    for (const uint32_t i : m_chosen) sizes = CheckedAdd(sizes, m_files[i].Size).value_or(UINT64_MAX);
    // With 10 GB free and 8 GB of plain sizes, no record is read.
    if (sizes <= *free) return true;
    uint64_t needed = 0;
    for (const uint32_t i : m_chosen) {
        // Returning true on stop skips the question. Run's loop then breaks at once, and Finished
        // reports stopped.
        if (m_stop.load(std::memory_order_relaxed)) return true;  // the run ends as stopped
        needed = CheckedAdd(needed, BytesToWrite(volume, m_files[i])).value_or(UINT64_MAX);
    }
    // `needed` can be below the plain sizes: 12 GB of sizes, 10 GB free and 9 GB needed asks
    // nothing.
    if (needed <= *free) return true;
    emit RoomShort(*free, needed);
    std::unique_lock lock(m_answerMutex);
    // Woken by AnswerRoom or Stop. m_answer is never reset, so this wait happens at most once per
    // task.
    m_answered.wait(lock, [this] { return m_answer >= 0 || m_stop.load(); });
    // A stop counts as agreement, so the run ends through Finished with stopped rather than
    // Declined.
    return m_answer == 1 || m_stop.load();
}

void RecoverTask::Run() {
    RecoveryCounts counts;
    const auto fail = [](const DeletedFileInfo& f, const QString& why) {
        return RecoveryResultRow{QString::fromStdString(f.FileName.str()), QString::fromStdString(f.Folder.Text()), why, true};
    };
    {
        quint64 totalBytes = 0;
        // Emitted even for an empty choice, with 0.
        for (const uint32_t i : m_chosen) totalBytes += m_files[i].Size;
        emit Measured(totalBytes);
    }
    // An empty choice opens nothing and goes straight to Finished with zero counts.
    if (!m_chosen.empty()) {
        PrepareResult prepared = PrepareVolume(m_source);
        if (!prepared.ok()) {
            // Every chosen file is then counted failed with the user message, and Finished still
            // follows.
            emit PrepareFailed(QString::fromStdString(prepared.failure.userMessage),
                               QString::fromStdString(prepared.failure.reason));
            const QString why = QString::fromStdString(prepared.failure.userMessage);
            for (const uint32_t i : m_chosen) {
                counts.Add(false);
                m_results.push_back(fail(m_files[i], why));
            }
            // Set once, to the whole choice.
            m_filesDone.store(counts.handled);
        } else if (!RoomAgreed(*prepared.volume)) {
            // The return skips the release of m_files below and skips Finished. The Declined
            // connection clears m_running.
            emit Declined();
            return;
        } else {
            RecoverOptions options;
            options.keepTimes = m_keepTimes;
            options.extract.stop = &m_stop;
            // Held open for the run: a folder swapped for a link meanwhile
            // is not followed. When it cannot be opened every file fails.
            auto folder = m_mode == Mode::ToFolder ? platform::TargetFolder::Open(m_target)
                                                   : Result<platform::TargetFolder>(Error::Make(ErrorCode::OpenFailed, ""));
            // The folder tree is used only when KeepFolders was called and the target folder
            // opened.
            std::optional<TargetTree> tree;
            if (folder && m_keepFolders) tree.emplace(*folder, m_base);
            quint64 bytesBefore = 0;  // of the files already handled
            // The extraction reports bytes of the file in hand, offset by the files before it.
            // With files of 100 and 50 bytes, 20 bytes into the second reads as 120.
            options.extract.progress = [&](uint64_t done, uint64_t) {
                m_bytesDone.store(bytesBefore + done, std::memory_order_relaxed);
            };
            for (const uint32_t i : m_chosen) {
                if (m_stop.load()) break;
                const DeletedFileInfo& file = m_files[i];
                RecoverOutcome r;
                // In ToPath mode `folder` holds an error that is never used. In ToFolder mode, a
                // folder that failed to open gives each file that error.
                if (m_mode == Mode::ToPath) r = RecoverToPath(*prepared.volume, file, m_target, options);
                else if (tree) r = RecoverToFolder(*prepared.volume, file, *tree, options);
                else if (folder) r = RecoverToFolder(*prepared.volume, file, *folder, options);
                else r.error = folder.error();
                counts.Add(r.ok);
                if (!r.ok) {
                    m_results.push_back(fail(file, QString::fromStdString(FailureReason(r))));
                } else if (r.renamed) {
                    m_results.push_back({QString::fromStdString(file.FileName.str()), QString::fromStdString(file.Folder.Text()),
                                         QString::fromUtf8(msg::kSavedAs) + QString::fromStdString(FileNameOf(r.path)),
                                         false});
                }
                // Advanced by the listed size whether the file succeeded or failed, so BytesDone
                // ends at the measured total unless stopped.
                bytesBefore += file.Size;
                m_bytesDone.store(bytesBefore, std::memory_order_relaxed);
                m_filesDone.store(counts.handled, std::memory_order_relaxed);
            }
        }
    }
    // The shared batches are let go here, on the worker: should the window's
    // table have been reset meanwhile, this copy is the last and frees them.
    m_files.clear();
    // Swapping with an empty vector releases its capacity too.
    std::vector<uint32_t>().swap(m_chosen);
    // Read after the loop, so a Stop that lands after the last file still reports stopped.
    const bool stopped = m_stop.load();
    emit Finished(QString::fromStdString(RecoverySummary(counts, stopped)), counts.handled, counts.recovered,
                  counts.failed, stopped);
}

}  // namespace salvora::ui
