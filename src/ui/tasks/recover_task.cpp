// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/tasks/recover_task.h"

#include <QThread>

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
    if (!m_files.empty()) {
        PrepareResult prepared = PrepareVolume(m_source);
        if (!prepared.ok()) {
            emit PrepareFailed(QString::fromStdString(prepared.failure.userMessage),
                               QString::fromStdString(prepared.failure.reason));
            for (size_t i = 0; i < m_files.size(); ++i) counts.Add(false);
        } else {
            RecoverOptions options;
            options.keepTimes = m_keepTimes;
            options.extract.stop = &m_stop;
            // Held open for the run: a folder swapped for a link meanwhile
            // is not followed. When it cannot be opened every file fails.
            auto folder = m_mode == Mode::ToFolder ? platform::TargetFolder::Open(m_target)
                                                   : Result<platform::TargetFolder>(Error::Make(ErrorCode::OpenFailed, ""));
            for (const DeletedFileInfo& file : m_files) {
                if (m_stop.load()) break;
                RecoverOutcome r;
                if (m_mode == Mode::ToPath) r = RecoverToPath(*prepared.volume, file, m_target, options);
                else if (folder) r = RecoverToFolder(*prepared.volume, file, *folder, options);
                else r.error = folder.error();
                counts.Add(r.ok);
                emit FileDone(counts.handled);
            }
        }
    }
    emit Finished(QString::fromStdString(RecoverySummary(counts)), counts.handled, counts.recovered,
                  counts.failed);
}

}  // namespace salvora::ui
