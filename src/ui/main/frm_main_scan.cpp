// SPDX-License-Identifier: GPL-3.0-or-later
// frm_Main: the scan, moving its results into the list, and the list's events.
#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTimer>
#include <QTreeView>

#include "core/text/elapsed.h"
#include "ui/disk/frm_disk.h"
#include "ui/listview/lvw.h"
#include "ui/listview/result_model.h"
#include "ui/main/frm_main.h"
#include "ui/main/main_texts.h"
#include "ui/tasks/scan_task.h"

namespace salvora::ui {
namespace {

QString T(const char* s) { return QString::fromUtf8(s); }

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
    if (m_task && m_task->HasPending()) AddToList();
    m_busy = true;
    m_task.reset();
    m_task = std::make_unique<ScanTask>(strDisk);
    connect(m_task.get(), &ScanTask::Prepared, this, &frm_Main::OnPrepared);
    connect(m_task.get(), &ScanTask::PrepareFailed, this, &frm_Main::OnPrepareFailed);
    connect(m_task.get(), &ScanTask::FilesQueued, this, [this] {
        if (!m_timAdd->isActive()) m_timAdd->start();
    });
    connect(m_task.get(), &ScanTask::Finished, this, &frm_Main::OnFinished);
    m_task->Start();
    return true;
}

void frm_Main::OnPrepared() {
    m_targetDrive = DriveText(m_task->Source());
    SetStatus(true);
    // A new walk: the last scan's table and extension pictures go.
    m_task->BeginWalk(m_model->Reset());
}

void frm_Main::OnPrepareFailed(const QString& userMessage, const QString& reason) {
    // Nothing of an earlier scan is touched.
    m_busy = false;
    auto* box = new QMessageBox(QMessageBox::Warning, T(text::kAppTitle),
                                reason.isEmpty() ? userMessage : userMessage + u'\n' + reason, QMessageBox::Ok,
                                this);
    box->setObjectName(QStringLiteral("msgPrepare"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    emit ScanFinished(false);
}

void frm_Main::OnFinished() {
    SetStatus(false);
    m_busy = false;
    // Rows still queued arrive with the armed timer; otherwise the counters
    // are brought to the walk's final figures now.
    if (m_task->FilesFound() > 0 && !m_timAdd->isActive()) UpdateScanInfo();
    emit ScanFinished(true);
}

void frm_Main::SetStatus(bool bBegin) {
    if (bBegin) {
        ClearStatus();
        SetPanel(2, T(text::kTargetBefore) + m_targetDrive + T(text::kTargetAfter));
        SetPanel(1, T(text::kScanning));
        mnuStartScan->setEnabled(false);  // and toolbar button 1
        mnuStopScan->setEnabled(true);    // and toolbar button 2
        m_scanTicks.start();
    } else {
        mnuStartScan->setEnabled(true);
        mnuStopScan->setEnabled(false);
        const qint64 ms = m_scanTicks.isValid() ? m_scanTicks.elapsed() : 0;
        const auto seconds = static_cast<int32_t>(std::min<qint64>(ms / 1000, INT32_MAX));
        SetPanel(1, m_targetDrive + T(text::kScanDone) + QString::fromStdString(FormatElapsed(seconds)));
        Layout();
    }
    emit StatusChanged(bBegin);
}

void frm_Main::ClearStatus() {
    ClearLvwToolTip();
    m_model->ClearRows();
    for (int p = 1; p <= kPanels; ++p) SetPanel(p, {});
    SetAllMenuStatus();
}

void frm_Main::AddToList() {
    m_timAdd->stop();
    if (!m_task) return;
    std::vector<InfoTable::Part> batch = m_task->TakePending();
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
    SetPanel(3, T(text::kScannedRecords) + QString::number(m_task ? m_task->ScannedRecords() : 0));
    SetPanel(4, T(text::kFoundFiles) + QString::number(m_model->rowCount()));
}

void frm_Main::ItemClick(int row) {
    const QModelIndex current = m_lvMain->selectionModel()->currentIndex();
    if (current.isValid() && current.row() == row && row < m_model->rowCount()) {
        QString text = T(text::kDetailId) + QString::number(row + 1) + T(text::kDetailFile) +
                       m_model->CellText(row, ColName) + QStringLiteral("  ");
        for (int c = 1; c < ColumnCount; ++c)
            text += m_model->headerData(c, Qt::Horizontal).toString() + u':' + m_model->CellText(row, c) +
                    QStringLiteral("  ");
        text += T(text::kDetailFolder) + QString::fromStdString(m_model->Info(row).Folder) + QStringLiteral("  ");
        SetPanel(5, text);
        const QString key = m_model->Key(row);
        if (key != m_lastItemKey) {
            if (m_attrOpen) Properties();
            if (m_previewOpen) Preview();
            m_lastItemKey = key;
        }
    }
    SetAllMenuStatus();
}

bool frm_Main::eventFilter(QObject* watched, QEvent* event) {
    if (!m_lvMain) return QMainWindow::eventFilter(watched, event);
    if (watched == m_central && event->type() == QEvent::Resize) {
        Layout();
    } else if (watched == m_lvMain->viewport() && event->type() == QEvent::MouseButtonPress) {
        const auto* me = static_cast<QMouseEvent*>(event);
        if (!m_lvMain->indexAt(me->position().toPoint()).isValid()) {
            m_lvMain->selectionModel()->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
            SetPanel(5, {});
        }
        SetAllMenuStatus();
    } else if (watched == m_lvMain->viewport() && event->type() == QEvent::MouseButtonRelease) {
        if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
            SetAllMenuStatus();
            mnuRecovery->popup(QCursor::pos());
        }
    } else if (watched == m_lvMain && event->type() == QEvent::KeyPress) {
        SetAllMenuStatus();
    }
    return QMainWindow::eventFilter(watched, event);
}

void frm_Main::StartScan() {
    if (m_busy) return;
    // The dialog is gone before the scan begins.
    frm_Disk dialog(this, m_diskSources);
    if (dialog.exec() == QDialog::Accepted) ShellScanMFT(dialog.ChosenSource());
}

void frm_Main::StopScan() {
    if (m_task) m_task->RequestStop();
}

}  // namespace salvora::ui
