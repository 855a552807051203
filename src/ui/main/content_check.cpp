// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main/content_check.h"

#include "core/filetype/signature_table.h"
#include "core/recoverability/content_check.h"
#include "ui/listview/result_model.h"
#include "ui/main/progress_display.h"
#include "ui/tasks/content_task.h"

namespace salvora::ui {

ContentCheck::ContentCheck(ResultModel& model, ProgressDisplay& progress, QObject* parent)
    : QObject(parent), m_model(model), m_progress(progress) {
    setObjectName(QStringLiteral("contentCheck"));
}

ContentCheck::~ContentCheck() = default;

void ContentCheck::Start(const QString& source, std::vector<uint64_t> firstLcn, const QString& doneText) {
    Abandon();
    // The worker reads a copy of the table that shares its batches: no file
    // is copied here, on the UI thread, and the order is made there too.
    m_doneText = doneText;
    m_task = std::make_unique<ContentTask>(source, m_model.Infos(), std::move(firstLcn));
    connect(m_task.get(), &ContentTask::Finished, this, &ContentCheck::OnFinished, Qt::QueuedConnection);
    ContentTask* task = m_task.get();
    m_progress.Begin(ProgressDisplay::Kind::Check, 0, 0,
                     [task] { return ProgressDisplay::Sample{task->Done(), 0, task->Total()}; });
    m_task->Start();
}

void ContentCheck::Stop() {
    if (m_task) m_task->RequestStop();
}

void ContentCheck::Abandon() {
    if (!m_task) return;
    m_task.reset();  // stops and waits
    m_progress.End(m_doneText);
}

void ContentCheck::Apply() {
    for (const auto& [info, verdict] : m_task->TakeResults()) m_model.SetContent(info, verdict);
}

void ContentCheck::OnFinished(bool stopped) {
    if (!m_task) return;
    Apply();
    m_task.reset();
    m_progress.End(m_doneText);
    emit Ended(stopped);
}

}  // namespace salvora::ui
