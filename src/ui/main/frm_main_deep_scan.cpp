// SPDX-License-Identifier: GPL-3.0-or-later
// frm_Main: the deep scan. After a scan of a volume has ended, its free
// clusters are searched for files by their contents; the finds join the
// list as rows of the folder "(深度扫描)".
#include <QAction>

#include "ui/listview/result_model.h"
#include "ui/main/frm_main.h"
#include "ui/main/main_texts.h"
#include "ui/main/message_box.h"
#include "ui/main/progress_display.h"
#include "ui/main/scan_runner.h"
#include "ui/tasks/deep_scan_task.h"

namespace salvora::ui {

bool frm_Main::DeepScanning() const { return m_deep != nullptr; }

void frm_Main::DeepScan() {
    if (m_busy || !m_scanWalked || m_deepScanned) return;
    if (m_scan->HasPending()) AddToList();  // the scan's own rows first
    m_busy = true;
    m_deepScanned = true;
    m_deep = new DeepScanTask(m_scan->Source(), this);
    connect(m_deep, &DeepScanTask::FilesQueued, this, &frm_Main::AddDeepRows, Qt::QueuedConnection);
    connect(m_deep, &DeepScanTask::SweepStarted, this, [this] {
        m_progress->Begin(ProgressDisplay::Kind::Scan, m_deep->Total(), 0,
                          [this] { return ProgressDisplay::Sample{m_deep->Done()}; });
    }, Qt::QueuedConnection);
    connect(m_deep, &DeepScanTask::Finished, this, &frm_Main::OnDeepScanFinished, Qt::QueuedConnection);
    mnuStartScan->setEnabled(false);
    mnuStopScan->setEnabled(true);
    SetAllMenuStatus();
    m_progress->SetText(QString::fromUtf8(text::kDeepScanning));
    m_deep->Start();
}

void frm_Main::AddDeepRows() {
    if (!m_deep) return;
    std::vector<InfoTable::Part> parts = m_deep->TakePending();
    if (parts.empty()) return;
    m_hooks.SetSuppressErase(true);
    m_model->Append(std::move(parts));
    UpdateScanInfo();
    m_hooks.SetSuppressErase(false);
}

void frm_Main::OnDeepScanFinished(bool stopped, const QString& failure) {
    AddDeepRows();
    m_busy = false;
    mnuStartScan->setEnabled(true);
    mnuStopScan->setEnabled(false);
    if (!failure.isEmpty()) {
        m_deepScanned = false;  // nothing was added: it may be tried again
        m_progress->Idle({});
        ShowMessage(this, true, failure, QStringLiteral("msgDeepScan"));
    } else {
        m_progress->Idle(m_targetDrive + QString::fromUtf8(stopped ? text::kDeepScanStopped : text::kDeepScanDone) +
                         QString::number(m_deep->Finds()) + QString::fromUtf8(text::kDeepScanFilesUnit));
    }
    // The worker's thread ends right after its last signal.
    m_deep->deleteLater();
    m_deep = nullptr;
    SetAllMenuStatus();
    emit DeepScanFinished();
}

}  // namespace salvora::ui
