// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main/recovery_commands.h"

#include <QAbstractProxyModel>
#include <QFileDialog>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QTreeView>

#include <algorithm>

#include "core/platform/target.h"
#include "core/recovery/file_names.h"
#include "core/recovery/recover.h"
#include "core/recovery/messages.h"
#include "core/scan/messages.h"
#include "core/text/progress_text.h"
#include "ui/listview/result_model.h"
#include "ui/main/core_path.h"
#include "ui/main/frm_result.h"
#include "ui/main/main_texts.h"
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

bool AskYesNo(QWidget* owner, const QString& question) {
    return QMessageBox::question(owner, T(text::kAppTitle), question, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace

RecoveryCommands::RecoveryCommands(QWidget* owner, QTreeView* list, ResultModel* model, ProgressDisplay& progress)
    : QObject(owner),
      m_owner(owner),
      m_lvMain(list),
      m_model(model),
      m_progress(progress),
      m_chooseSaveFile(ChooseSaveFile),
      m_chooseFolder(ChooseFolder),
      m_confirm(AskYesNo) {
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

void RecoveryCommands::Stop() {
    if (Running()) m_recoverTask->Stop();
}

// Asks before a recovery that cannot fit: the user may rather pick another
// target than find out after minutes of writing. A target whose free space
// is unknown is not asked about.
bool RecoveryCommands::EnoughRoom(const QString& folder, const std::vector<DeletedFileInfo>& files) {
    uint64_t needed = 0;
    for (const DeletedFileInfo& f : files) needed += f.Size;
    const std::optional<uint64_t> free = platform::FreeSpace(ToCorePath(folder));
    if (!free || *free >= needed) return true;
    const QString question = T(msg::kSpaceBefore) + QString::fromStdString(FormatByteSize(*free)) +
                             T(msg::kSpaceMiddle) + QString::fromStdString(FormatByteSize(needed)) +
                             T(msg::kSpaceAfter);
    return m_confirm(m_owner, question);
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
        const QString name = QString::fromStdString(TargetName(m_model->Info(row)));
        const QString path = m_chooseSaveFile(m_owner, T(msg::kSaveTitle), name);
        if (path.isEmpty()) {
            emit Abandoned();
            return;
        }
        if (!TargetAccepted(source, QFileInfo(path).absolutePath(), path)) return;
        std::vector<DeletedFileInfo> one{m_model->Info(row)};
        if (!EnoughRoom(QFileInfo(path).absolutePath(), one)) {
            emit Abandoned();
            return;
        }
        StartRecovery(kOneFile, source, path, std::move(one), keepTimes);
        return;
    }
    const QString folder = m_chooseFolder(m_owner);
    if (folder.isEmpty()) {
        emit Abandoned();
        return;
    }
    if (!TargetAccepted(source, folder, {})) return;
    // The selected rows from the first to the last as the list shows them.
    // Read from the selection's ranges: a million selected rows are one
    // range, where a list of a million indexes, sorted, held the window up.
    std::vector<int> rows;
    for (const QItemSelectionRange& range : m_lvMain->selectionModel()->selection())
        for (int r = range.top(); r <= range.bottom(); ++r) rows.push_back(r);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    const auto* proxy = qobject_cast<const QAbstractProxyModel*>(m_lvMain->model());
    std::vector<DeletedFileInfo> files;
    files.reserve(rows.size());
    for (const int r : rows) {
        const int source = proxy ? proxy->mapToSource(proxy->index(r, 0)).row() : r;
        if (source >= 0 && source < m_model->rowCount()) files.push_back(m_model->Info(source));
    }
    if (!EnoughRoom(folder, files)) {
        emit Abandoned();
        return;
    }
    StartRecovery(kManyFiles, source, folder, std::move(files), keepTimes);
}

void RecoveryCommands::StartRecovery(int mode, const QString& source, const QString& target,
                                     std::vector<DeletedFileInfo> files, bool keepTimes) {
    emit Started();
    m_source = source;
    uint64_t totalBytes = 0;
    for (const DeletedFileInfo& f : files) totalBytes += f.Size;
    const quint64 totalFiles = files.size();

    m_recoverTask.reset();
    m_recoverTask = std::make_unique<RecoverTask>(
        ToCorePath(source), mode == kOneFile ? RecoverTask::Mode::ToPath : RecoverTask::Mode::ToFolder,
        ToCorePath(target), std::move(files), keepTimes);
    RecoverTask* task = m_recoverTask.get();
    m_progress.Begin(ProgressDisplay::Kind::Recovery, totalFiles, totalBytes, [task] {
        return ProgressDisplay::Sample{task->FilesDone(), task->BytesDone()};
    });
    connect(task, &RecoverTask::PrepareFailed, this, [this](const QString& userMessage, const QString& reason) {
        ShowMessage(m_owner, true, reason.isEmpty() ? userMessage : userMessage + u'\n' + reason,
                    QStringLiteral("msgPrepare"));
    });
    connect(task, &RecoverTask::Finished, this, [this, mode](const QString& summary) { OnFinished(mode, summary); });
    task->Start();
}

void RecoveryCommands::OnFinished(int mode, const QString& summary) {
    emit Ended();
    m_progress.End(summary);
    std::vector<RecoveryResultRow> rows = m_recoverTask->TakeResults();
    if (!rows.empty()) {
        // Failures and renamed files are listed one by one; the summary
        // alone would leave the user guessing which files and why.
        auto* window = new frm_Result(m_owner, summary, std::move(rows), m_source);
        window->show();
    } else if (mode == kManyFiles) {
        ShowMessage(m_owner, false, T(msg::kRecoveryDone), QStringLiteral("msgRecoveryDone"));
    }
    emit Finished();
}

}  // namespace salvora::ui
