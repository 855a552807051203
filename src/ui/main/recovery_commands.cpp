// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main/recovery_commands.h"

#include <QAbstractProxyModel>
#include <QFileDialog>
#include <QFileInfo>
#include <QTreeView>

#include <algorithm>

#include "core/platform/target.h"
#include "core/recovery/file_names.h"
#include "core/recovery/messages.h"
#include "core/scan/messages.h"
#include "ui/listview/result_model.h"
#include "ui/main/core_path.h"
#include "ui/main/list_commands.h"
#include "ui/main/message_box.h"
#include "ui/main/progress_display.h"
#include "ui/tasks/recover_task.h"

namespace salvora::ui {
namespace {

QString T(const char* s) { return QString::fromUtf8(s); }

// ChooseSaveFile: asks before replacing an existing file.
QString ChooseSaveFile(QWidget* owner, const QString& title, const QString& name) {
    return QFileDialog::getSaveFileName(owner, title, name, T(msg::kAllFilesFilter));
}

QString ChooseFolder(QWidget* owner) {
    return QFileDialog::getExistingDirectory(owner, QString(), QString(), QFileDialog::ShowDirsOnly);
}

}  // namespace

RecoveryCommands::RecoveryCommands(QWidget* owner, QTreeView* list, ResultModel* model, ProgressDisplay& progress)
    : QObject(owner),
      m_owner(owner),
      m_lvMain(list),
      m_model(model),
      m_progress(progress),
      m_chooseSaveFile(ChooseSaveFile),
      m_chooseFolder(ChooseFolder) {
    setObjectName(QStringLiteral("recoveryCommands"));
}

RecoveryCommands::~RecoveryCommands() = default;

void RecoveryCommands::SetChoosers(SaveChooser chooseSaveFile, FolderChooser chooseFolder) {
    m_chooseSaveFile = std::move(chooseSaveFile);
    m_chooseFolder = std::move(chooseFolder);
}

bool RecoveryCommands::Running() const {
    return m_recoverTask && m_recoverTask->Running();
}

// A target on the scanned source is refused, and so is one that cannot be
// checked: writing there could overwrite the very data being recovered.
bool RecoveryCommands::TargetAccepted(const QString& source, const QString& folder, const QString& file) {
    const auto checked = platform::CheckTargetOffSource(ToCorePath(folder), ToCorePath(file), ToCorePath(source));
    if (checked) return true;
    // A folder that does not exist holds no file system at all, on the source
    // or elsewhere: the file fails to be created and the summary counts it.
    if (checked.error().code == ErrorCode::NotFound) return true;
    if (checked.error().code == ErrorCode::OpenFailed) {
        // The source itself is gone (an image moved, a disk unplugged):
        // nothing could be read from it either.
        // The second line names the source, as a failed scan does.
        ShowMessage(m_owner, true,
                    T(msg::kCannotOpenDisk) + u'\n' + source + QStringLiteral(": ") +
                        QString::fromStdString(checked.error().message),
                    QStringLiteral("msgPrepare"));
    } else {
        ShowMessage(m_owner, true, T(msg::kTargetOnSource), QStringLiteral("msgTargetRefused"));
    }
    return false;
}

void RecoveryCommands::Recover(int index, const QString& source, bool keepTimes) {
    if (index == kOneFile) {
        const int row = CurrentModelRow(m_lvMain, *m_model);
        if (row < 0) {
            ShowMessage(m_owner, false, T(msg::kNothingSelected), QStringLiteral("msgNothingSelected"));
            return;
        }
        const QString name = QString::fromStdString(CleanFileName(m_model->Info(row).FileName));
        const QString path = m_chooseSaveFile(m_owner, T(msg::kSaveTitle), name);
        if (path.isEmpty()) {
            emit Abandoned();
            return;
        }
        if (!TargetAccepted(source, QFileInfo(path).absolutePath(), path)) return;
        StartRecovery(kOneFile, source, path, {m_model->Info(row)}, keepTimes);
        return;
    }
    const QString folder = m_chooseFolder(m_owner);
    if (folder.isEmpty()) {
        emit Abandoned();
        return;
    }
    if (!TargetAccepted(source, folder, {})) return;
    // The selected rows from the first to the last as the list shows them.
    QModelIndexList selected = m_lvMain->selectionModel()->selectedRows();
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    const auto* proxy = qobject_cast<const QAbstractProxyModel*>(m_lvMain->model());
    std::vector<DeletedFileInfo> files;
    files.reserve(static_cast<size_t>(selected.size()));
    for (const QModelIndex& index : selected) {
        const QModelIndex sourceIndex = proxy ? proxy->mapToSource(index) : index;
        if (sourceIndex.isValid()) files.push_back(m_model->Info(sourceIndex.row()));
    }
    StartRecovery(kManyFiles, source, folder, std::move(files), keepTimes);
}

void RecoveryCommands::StartRecovery(int mode, const QString& source, const QString& target,
                                     std::vector<DeletedFileInfo> files, bool keepTimes) {
    emit Started();
    const QString recovering = T(msg::kRecovering);
    m_progress.SetText(mode == kManyFiles ? recovering + u'0' : recovering);

    m_recoverTask.reset();
    m_recoverTask = std::make_unique<RecoverTask>(
        ToCorePath(source), mode == kOneFile ? RecoverTask::Mode::ToPath : RecoverTask::Mode::ToFolder,
        ToCorePath(target), std::move(files), keepTimes);
    if (mode == kManyFiles)
        connect(m_recoverTask.get(), &RecoverTask::FileDone, this,
                [this, recovering](quint64 handled) { m_progress.SetText(recovering + QString::number(handled)); });
    connect(m_recoverTask.get(), &RecoverTask::PrepareFailed, this,
            [this](const QString& userMessage, const QString& reason) {
                ShowMessage(m_owner, true, reason.isEmpty() ? userMessage : userMessage + u'\n' + reason,
                            QStringLiteral("msgPrepare"));
            });
    connect(m_recoverTask.get(), &RecoverTask::Finished, this,
            [this, mode](const QString& summary) { OnFinished(mode, summary); });
    m_recoverTask->Start();
}

void RecoveryCommands::OnFinished(int mode, const QString& summary) {
    emit Ended();
    m_progress.Idle(summary);
    if (mode == kManyFiles) ShowMessage(m_owner, false, T(msg::kRecoveryDone), QStringLiteral("msgRecoveryDone"));
    emit Finished();
}

}  // namespace salvora::ui
