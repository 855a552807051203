// SPDX-License-Identifier: GPL-3.0-or-later
// frm_Main: the recovery commands, the preview and the properties window.
#include <QAbstractProxyModel>
#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QTreeView>

#include <algorithm>

#include "core/platform/target.h"
#include "core/recovery/file_names.h"
#include "core/recovery/messages.h"
#include "core/scan/messages.h"
#include "ui/listview/result_model.h"
#include "ui/main/frm_main.h"
#include "ui/main/main_texts.h"
#include "ui/preview/frm_attr.h"
#include "ui/preview/frm_image.h"
#include "ui/tasks/preview_task.h"
#include "ui/tasks/recover_task.h"
#include "ui/main/core_path.h"

namespace salvora::ui {
namespace {

QString T(const char* s) { return QString::fromUtf8(s); }
// Paths and source names as the OS takes them.
std::string Native(const QString& path) { return ToCorePath(path); }

enum RecoverMode { kOneFile = 0, kManyFiles = 1 };

// ChooseSaveFile: asks before replacing an existing file.
QString ChooseSaveFile(QWidget* owner, const QString& title, const QString& name) {
    return QFileDialog::getSaveFileName(owner, title, name, T(msg::kAllFilesFilter));
}

QString ChooseFolder(QWidget* owner) {
    return QFileDialog::getExistingDirectory(owner, QString(), QString(), QFileDialog::ShowDirsOnly);
}

}  // namespace

void frm_Main::InitRecovery() {
    m_chooseSaveFile = ChooseSaveFile;
    m_chooseFolder = ChooseFolder;
    // The end of a scan clears Busy: the recovery commands follow the list again.
    connect(this, &frm_Main::ScanFinished, this, &frm_Main::SetAllMenuStatus);
}

void frm_Main::SetChoosers(SaveChooser chooseSaveFile, FolderChooser chooseFolder) {
    m_chooseSaveFile = std::move(chooseSaveFile);
    m_chooseFolder = std::move(chooseFolder);
}

frm_Image* frm_Main::PreviewWindow() const {
    return m_frmImage;
}

frm_Attr* frm_Main::AttrWindow() const {
    return m_frmAttr;
}

bool frm_Main::Recovering() const {
    return m_recoverTask && m_recoverTask->Running();
}

// Part of SetAllMenuStatus. While a scan runs no recovery may start (both
// hold Busy, and the end of one must not clear it under the other); while a
// recovery runs Clear stays disabled too.
void frm_Main::RecoveryMenuStatus() {
    if (!m_busy) return;
    for (QAction* a : mnuRecoveryTo) a->setEnabled(false);
    if (Recovering()) mnuClear->setEnabled(false);
}

int frm_Main::CurrentModelRow() const {
    QModelIndex current = m_lvMain->selectionModel()->currentIndex();
    if (const auto* proxy = qobject_cast<const QAbstractProxyModel*>(m_lvMain->model()))
        current = proxy->mapToSource(current);
    return current.isValid() && current.row() < m_model->rowCount() ? current.row() : -1;
}

void frm_Main::ShowMessage(bool warning, const QString& text, const QString& name) {
    auto* box = new QMessageBox(warning ? QMessageBox::Warning : QMessageBox::Information, T(text::kAppTitle), text,
                                QMessageBox::Ok, this);
    box->setObjectName(name);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// A target on the scanned source is refused, and so is one that cannot be
// checked: writing there could overwrite the very data being recovered.
bool frm_Main::TargetAccepted(const QString& folder, const QString& file) {
    const auto checked = platform::CheckTargetOffSource(Native(folder), Native(file), Native(m_targetDrive));
    if (checked) return true;
    // A folder that does not exist holds no file system at all, on the source
    // or elsewhere: the file fails to be created and the summary counts it.
    if (checked.error().code == ErrorCode::NotFound) return true;
    if (checked.error().code == ErrorCode::OpenFailed) {
        // The source itself is gone (an image moved, a disk unplugged):
        // nothing could be read from it either.
        ShowMessage(true, T(msg::kCannotOpenDisk) + u'\n' + QString::fromStdString(checked.error().message),
                    QStringLiteral("msgPrepare"));
    } else {
        ShowMessage(true, T(msg::kTargetOnSource), QStringLiteral("msgTargetRefused"));
    }
    return false;
}

void frm_Main::Recover(int index) {
    if (m_busy) return;  // a scan or a recovery runs
    if (index == kOneFile) {
        const int row = CurrentModelRow();
        if (row < 0) {
            ShowMessage(false, T(msg::kNothingSelected), QStringLiteral("msgNothingSelected"));
            return;
        }
        const QString name = QString::fromStdString(CleanFileName(m_model->Info(row).FileName));
        const QString path = m_chooseSaveFile(this, T(msg::kSaveTitle), name);
        if (path.isEmpty()) {
            SetAllMenuStatus();
            return;
        }
        if (!TargetAccepted(QFileInfo(path).absolutePath(), path)) return;
        StartRecovery(kOneFile, path, {m_model->Info(row)});
        return;
    }
    const QString folder = m_chooseFolder(this);
    if (folder.isEmpty()) {
        SetAllMenuStatus();
        return;
    }
    if (!TargetAccepted(folder, {})) return;
    // The selected rows from the first to the last as the list shows them.
    QModelIndexList selected = m_lvMain->selectionModel()->selectedRows();
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    const auto* proxy = qobject_cast<const QAbstractProxyModel*>(m_lvMain->model());
    std::vector<DeletedFileInfo> files;
    files.reserve(static_cast<size_t>(selected.size()));
    for (const QModelIndex& index : selected) {
        const QModelIndex source = proxy ? proxy->mapToSource(index) : index;
        if (source.isValid()) files.push_back(m_model->Info(source.row()));
    }
    StartRecovery(kManyFiles, folder, std::move(files));
}

void frm_Main::StartRecovery(int mode, const QString& target, std::vector<DeletedFileInfo> files) {
    m_busy = true;
    for (QAction* a : {mnuClear, mnuRecoveryTo[0], mnuRecoveryTo[1], mnuStartScan}) a->setEnabled(false);
    m_lvMain->viewport()->update();
    const QString recovering = T(msg::kRecovering);
    SetPanel(1, mode == kManyFiles ? recovering + u'0' : recovering);

    m_recoverTask.reset();
    m_recoverTask = std::make_unique<RecoverTask>(
        Native(m_targetDrive), mode == kOneFile ? RecoverTask::Mode::ToPath : RecoverTask::Mode::ToFolder,
        Native(target), std::move(files), m_settings.RecoverFileTime);
    if (mode == kManyFiles)
        connect(m_recoverTask.get(), &RecoverTask::FileDone, this,
                [this, recovering](quint64 handled) { SetPanel(1, recovering + QString::number(handled)); });
    connect(m_recoverTask.get(), &RecoverTask::PrepareFailed, this,
            [this](const QString& userMessage, const QString& reason) {
                ShowMessage(true, reason.isEmpty() ? userMessage : userMessage + u'\n' + reason,
                            QStringLiteral("msgPrepare"));
            });
    connect(m_recoverTask.get(), &RecoverTask::Finished, this,
            [this, mode](const QString& summary) { OnRecoveryFinished(mode, summary); });
    m_recoverTask->Start();
}

void frm_Main::OnRecoveryFinished(int mode, const QString& summary) {
    m_busy = false;
    mnuStartScan->setEnabled(true);  // and toolbar button 1
    SetAllMenuStatus();
    SetPanel(1, summary);
    if (mode == kManyFiles) ShowMessage(false, T(msg::kRecoveryDone), QStringLiteral("msgRecoveryDone"));
    emit RecoveryFinished();
}

void frm_Main::Preview() {
    const int row = CurrentModelRow();
    if (row < 0) return;
    if (!m_frmImage) {
        m_frmImage = new frm_Image(this);
        m_previewOpen = true;
        connect(m_frmImage, &frm_Image::Closed, this, [this] { m_previewOpen = false; });
        m_frmImage->show();
    }
    CreateImageFile(row);
}

void frm_Main::CreateImageFile(int row) {
    if (!m_frmImage || row < 0 || row >= m_model->rowCount()) return;
    if (!m_previewTask) {
        m_previewTask = std::make_unique<PreviewTask>();
        connect(m_previewTask.get(), &PreviewTask::Loaded, this,
                [this](const QString& title, int type, const QImage& image) {
                    if (m_frmImage) m_frmImage->PreviewImage(image, type, title);
                });
    }
    m_frmImage->ShowLoading();
    m_previewTask->Request(Native(m_targetDrive), m_model->Info(row), m_model->CellText(row, ColName));
}

void frm_Main::Properties() {
    const int row = CurrentModelRow();
    if (row < 0) return;
    if (!m_frmAttr) {
        m_frmAttr = new frm_Attr(this);
        m_attrOpen = true;
        connect(m_frmAttr, &frm_Attr::Closed, this, [this] { m_attrOpen = false; });
        m_frmAttr->show();
    }
    m_frmAttr->ListAttr(*m_model, row);
}

}  // namespace salvora::ui
