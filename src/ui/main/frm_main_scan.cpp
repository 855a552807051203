// SPDX-License-Identifier: GPL-3.0-or-later
// frm_Main: the scan's course in the window: status, counters and moving
// its results into the list. The worker and the add timer are ScanRunner's.
#include <QAction>
#include <QDialog>
#include <QRegularExpression>

#include "core/text/elapsed.h"
#include "ui/disk/frm_disk.h"
#include "ui/design.h"
#include "ui/listview/lvw.h"
#include "ui/listview/result_list.h"
#include "ui/listview/result_model.h"
#include "ui/main/content_check.h"
#include "ui/main/frm_main.h"
#include "ui/main/main_texts.h"
#include "ui/main/message_box.h"
#include "ui/main/progress_display.h"
#include "ui/main/scan_runner.h"
#include "ui/tasks/deep_scan_task.h"

namespace salvora::ui {
namespace {

// A drive is shown in upper case ("c:" reads "C:"); a path keeps its case,
// since on this platform it names a different file otherwise.
QString DriveText(const QString& source) {
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:$"));
    return drive.match(source).hasMatch() ? source.toUpper() : source;
}

}  // namespace

bool frm_Main::ShellScanMFT(const QString& strDisk) {
    if (m_busy) return false;
    // Rows of the last scan still waiting for the timer go in first.
    if (m_scan->HasPending()) AddToList();
    m_content->Abandon();  // its verdicts belong to the list that goes now
    m_contentDue = false;
    std::vector<uint64_t>().swap(m_contentFirstLcn);  // {} would keep its room
    m_busy = true;
    ScanOptions options;
    options.streams = m_settings.ShowStreams;
    m_scan->Start(strDisk, options, m_settings.IncludeSnapshots);
    return true;
}

void frm_Main::StartScan() {
    if (m_busy) return;
    // The dialog is gone before the scan begins.
    frm_Disk dialog(this, m_diskSources);
    if (dialog.exec() == QDialog::Accepted) ShellScanMFT(dialog.ChosenSource());
}

void frm_Main::StopScan() {
    // The one Stop command (F2, button 2) ends whichever operation runs.
    if (Recovering()) StopRecovery();
    else if (DeepScanning()) m_deep->RequestStop();
    else if (m_busy) m_scan->Stop();
    else m_content->Stop();
}

void frm_Main::OnPrepared() {
    m_targetDrive = DriveText(m_scan->Source());
    SetStatus(true);
    // A new walk: the last scan's table and extension pictures go.
    m_scan->BeginWalk(m_model->Reset());
    m_model->ReserveRows(m_scan->TotalRecords());
}

void frm_Main::OnPrepareFailed(const QString& userMessage, const QString& reason) {
    // Nothing of an earlier scan is touched.
    m_busy = false;
    ShowMessage(this, true, reason.isEmpty() ? userMessage : userMessage + u'\n' + reason,
                QStringLiteral("msgPrepare"));
    emit ScanFinished(false);
}

void frm_Main::OnFinished(bool stopped) {
    m_scanStopped = stopped;
    // The states come with the whole walk: every row must be in the list first.
    if (!stopped && m_scan->HasPending()) AddToList();
    RecoverabilityReport report = m_scan->TakeRecoverability();
    std::vector<uint64_t> firstLcn = m_scan->TakeFirstLcn();
    if (!stopped) m_model->ApplyRecoverability(std::move(report));
    else firstLcn = std::vector<uint64_t>();
    m_model->FitRows();
    m_scanWalked = true;
    SetStatus(false);
    m_busy = false;
    // In the background: the list is usable meanwhile, Stop ends it. It
    // skips overwritten files, so it waits for a long list's states.
    m_contentFirstLcn = std::move(firstLcn);
    m_contentDue = !stopped;
    if (m_contentDue && !m_model->ApplyingStates()) StartContentCheck();
    // Rows still queued arrive with the armed timer; otherwise the counters
    // are brought to the walk's final figures now (0 found is a figure too).
    if (!m_scan->RowsDue()) UpdateScanInfo();
    emit ScanFinished(true);
}

void frm_Main::StartContentCheck() {
    if (!m_contentDue || m_busy) return;
    m_contentDue = false;
    m_content->Start(m_scan->Source(), std::exchange(m_contentFirstLcn, {}), PanelText(1));
    if (m_content->Running()) mnuStopScan->setEnabled(true);
}

void frm_Main::SetStatus(bool bBegin) {
    if (bBegin) {
        ClearStatus();
        SetPanel(2, T(text::kTargetBefore) + m_targetDrive + T(text::kTargetAfter));
        m_progress->Begin(ProgressDisplay::Kind::Scan, m_scan->TotalRecords(), 0,
                          [this] { return ProgressDisplay::Sample{m_scan->WalkedRecords()}; });
        mnuStartScan->setEnabled(false);  // and toolbar button 1
        mnuStopScan->setEnabled(true);    // and toolbar button 2
        m_scanWalked = false;
        m_deepScanned = false;
        m_scan->StartClock();
    } else {
        mnuStartScan->setEnabled(true);
        mnuStopScan->setEnabled(false);
        // A stopped walk left the list incomplete: it must not read as done.
        m_progress->Idle(m_targetDrive + T(m_scanStopped ? text::kScanStopped : text::kScanDone) +
                         QString::fromStdString(FormatElapsed(m_scan->ElapsedSeconds())));
        Layout();
    }
    emit StatusChanged(bBegin);
}

void frm_Main::ClearStatus() {
    ClearLvwToolTip();
    m_model->ClearRows();
    // Keys restart at k_1 with the next scan: a row of another volume under
    // the same key must still reach the open preview and properties.
    m_lastItemKey.clear();
    for (int p = 1; p <= kPanels; ++p) SetPanel(p, {});
    SetAllMenuStatus();
}

void frm_Main::AddToList() {
    if (!m_scan->Started()) return;
    std::vector<InfoTable::Part> batch = m_scan->TakePending();
    m_hooks.SetSuppressErase(true);
    const bool wasEmpty = m_model->rowCount() == 0;
    m_model->Append(std::move(batch));
    if (wasEmpty && m_model->rowCount() > 0) {
        // The first row must not come up selected.
        ClearLvwSelectedItem(m_lvMain);
        SetAllMenuStatus();
    }
    UpdateScanInfo();
    m_hooks.SetSuppressErase(false);
}

void frm_Main::UpdateScanInfo() {
    QString scanned = T(text::kScannedRecords) + QString::number(m_scan->ScannedRecords());
    if (const uint64_t lost = m_scan->UnreadableRecords()) scanned += T(text::kUnreadableRecords) + QString::number(lost);
    SetPanel(3, scanned);
    if (m_model->Filtered())
        SetPanel(4, T(text::kShownBefore) + QString::number(m_model->rowCount()) + T(text::kShownMiddle) +
                        QString::number(m_model->TotalRows()));
    else
        SetPanel(4, T(text::kFoundFiles) + QString::number(m_model->TotalRows()));
}

}  // namespace salvora::ui
