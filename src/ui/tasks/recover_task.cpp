// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/tasks/recover_task.h"

#include <QThread>

#include <optional>

#include "core/recovery/messages.h"
#include "core/scan/volume.h"

namespace salvora::ui {

RecoverTask::RecoverTask(std::string source, Mode mode, std::string target, std::vector<DeletedFileInfo> files,
                         bool keepTimes, QObject* parent)
    : QObject(parent),
      m_source(std::move(source)),
      m_mode(mode),
      m_target(std::move(target)),
      m_files(std::move(files)),
      m_keepTimes(keepTimes) {
    connect(this, &RecoverTask::Finished, this, [this] { m_running = false; });
}

RecoverTask::~RecoverTask() {
    if (!m_thread) return;
    m_stop.store(true);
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

void RecoverTask::Run() {
    RecoveryCounts counts;
    const auto fail = [](const DeletedFileInfo& f, const QString& why) {
        return RecoveryResultRow{QString::fromStdString(f.FileName), QString::fromStdString(f.Folder.Text()), why, true};
    };
    if (!m_files.empty()) {
        PrepareResult prepared = PrepareVolume(m_source);
        if (!prepared.ok()) {
            emit PrepareFailed(QString::fromStdString(prepared.failure.userMessage),
                               QString::fromStdString(prepared.failure.reason));
            const QString why = QString::fromStdString(prepared.failure.userMessage);
            for (const DeletedFileInfo& file : m_files) {
                counts.Add(false);
                m_results.push_back(fail(file, why));
            }
            m_filesDone.store(counts.handled);
        } else {
            RecoverOptions options;
            options.keepTimes = m_keepTimes;
            options.extract.stop = &m_stop;
            // Held open for the run: a folder swapped for a link meanwhile
            // is not followed. When it cannot be opened every file fails.
            auto folder = m_mode == Mode::ToFolder ? platform::TargetFolder::Open(m_target)
                                                   : Result<platform::TargetFolder>(Error::Make(ErrorCode::OpenFailed, ""));
            std::optional<TargetTree> tree;
            if (folder && m_keepFolders) tree.emplace(*folder, m_base);
            quint64 bytesBefore = 0;  // of the files already handled
            options.extract.progress = [&](uint64_t done, uint64_t) {
                m_bytesDone.store(bytesBefore + done, std::memory_order_relaxed);
            };
            for (const DeletedFileInfo& file : m_files) {
                if (m_stop.load()) break;
                RecoverOutcome r;
                if (m_mode == Mode::ToPath) r = RecoverToPath(*prepared.volume, file, m_target, options);
                else if (tree) r = RecoverToFolder(*prepared.volume, file, *tree, options);
                else if (folder) r = RecoverToFolder(*prepared.volume, file, *folder, options);
                else r.error = folder.error();
                counts.Add(r.ok);
                if (!r.ok) {
                    m_results.push_back(fail(file, QString::fromStdString(FailureReason(r))));
                } else if (r.renamed) {
                    m_results.push_back({QString::fromStdString(file.FileName), QString::fromStdString(file.Folder.Text()),
                                         QString::fromUtf8(msg::kSavedAs) + QString::fromStdString(FileNameOf(r.path)),
                                         false});
                }
                bytesBefore += file.Size;
                m_bytesDone.store(bytesBefore, std::memory_order_relaxed);
                m_filesDone.store(counts.handled, std::memory_order_relaxed);
            }
        }
    }
    const bool stopped = m_stop.load();
    emit Finished(QString::fromStdString(RecoverySummary(counts, stopped)), counts.handled, counts.recovered,
                  counts.failed, stopped);
}

}  // namespace salvora::ui
