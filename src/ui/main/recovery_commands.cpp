// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main/recovery_commands.h"

#include <QAbstractProxyModel>
#include <QFileDialog>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QMessageBox>

#include <algorithm>

#include "core/filter/file_filter.h"
#include "core/platform/target.h"
#include "core/recovery/file_names.h"
#include "core/recovery/recover.h"
#include "core/recovery/messages.h"
#include "core/scan/messages.h"
#include "core/text/progress_text.h"
#include "ui/design.h"
#include "ui/listview/lvw.h"
#include "ui/listview/result_list.h"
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

RecoveryCommands::RecoveryCommands(QWidget* owner, ResultList* list, ResultModel* model, ProgressDisplay& progress)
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

void RecoveryCommands::Recover(int index, const QString& source, bool keepTimes, bool keepFolders) {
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
        const QString folder = QFileInfo(path).absolutePath();
        if (!TargetAccepted(source, folder, path)) return;
        StartRecovery(kOneFile, source, path, folder, {m_model->InfoIndex(row)}, keepTimes);
        return;
    }
    const QString folder = m_chooseFolder(m_owner);
    if (folder.isEmpty()) {
        emit Abandoned();
        return;
    }
    if (!TargetAccepted(source, folder, {})) return;
    StartRecovery(kManyFiles, source, folder, folder, SelectedFiles(), keepTimes,
                  keepFolders ? std::optional<FolderRef>(FolderRef::Root()) : std::nullopt);
}

void RecoveryCommands::RecoverFolder(const FolderRef& chosen, const QString& source, bool keepTimes) {
    const QString folder = m_chooseFolder(m_owner);
    if (folder.isEmpty()) {
        emit Abandoned();
        return;
    }
    if (!TargetAccepted(source, folder, {})) return;
    // Every file of the list under the folder (shown or not), in the list's order.
    FileFilter under;
    under.under = chosen;
    const FilterMatcher within(under);
    std::vector<uint32_t> files;
    for (size_t i = 0; i < static_cast<size_t>(m_model->TotalRows()); ++i)
        if (within.Matches(m_model->ListedInfo(i))) files.push_back(m_model->ListedIndex(i));
    // The chosen folder itself is made in the target, with the tree below
    // it; the volume's root puts its folders straight into the target.
    const FolderRef base = chosen.IsRoot() || chosen.Parent().empty() ? chosen : chosen.Parent();
    StartRecovery(kManyFiles, source, folder, folder, std::move(files), keepTimes, base);
}

// Read from the selection's ranges, merged in the list's order: a million
// selected rows are one range. Only row indices are touched here; the
// files themselves are the worker's to read.
std::vector<uint32_t> RecoveryCommands::SelectedFiles() const {
    std::vector<std::pair<int, int>> spans;
    for (const QItemSelectionRange& range : m_lvMain->selectionModel()->selection())
        spans.emplace_back(range.top(), range.bottom());
    std::sort(spans.begin(), spans.end());
    const auto* proxy = qobject_cast<const QAbstractProxyModel*>(m_lvMain->model());
    const int rows = m_model->rowCount();
    std::vector<uint32_t> chosen;
    chosen.reserve(static_cast<size_t>(GetLvwSelCount(m_lvMain)));
    int next = 0;  // the first view row not taken yet
    for (const auto& [top, bottom] : spans) {
        for (int r = std::max(top, next); r <= bottom; ++r) {
            const int row = proxy ? proxy->mapToSource(proxy->index(r, 0)).row() : r;
            if (row >= 0 && row < rows) chosen.push_back(m_model->InfoIndex(row));
        }
        next = std::max(next, bottom + 1);
    }
    return chosen;
}

void RecoveryCommands::StartRecovery(int mode, const QString& source, const QString& target,
                                     const QString& roomFolder, std::vector<uint32_t> chosen, bool keepTimes,
                                     std::optional<FolderRef> keepFoldersBelow) {
    emit Started();
    m_source = source;
    m_panelBefore = m_progress.Text();
    const quint64 totalFiles = chosen.size();

    m_recoverTask.reset();
    m_recoverTask = std::make_unique<RecoverTask>(
        ToCorePath(source), mode == kOneFile ? RecoverTask::Mode::ToPath : RecoverTask::Mode::ToFolder,
        ToCorePath(target), m_model->Infos(), std::move(chosen), keepTimes, ToCorePath(roomFolder));
    RecoverTask* task = m_recoverTask.get();
    if (keepFoldersBelow) task->KeepFolders(*keepFoldersBelow);
    const auto poll = [task] { return ProgressDisplay::Sample{task->FilesDone(), task->BytesDone()}; };
    // The bytes are counted on the worker; the display starts over once
    // they are known, before the first file is written.
    m_progress.Begin(ProgressDisplay::Kind::Recovery, totalFiles, 0, poll);
    connect(task, &RecoverTask::Measured, this, [this, totalFiles, poll](quint64 totalBytes) {
        m_progress.Begin(ProgressDisplay::Kind::Recovery, totalFiles, totalBytes, poll);
    });
    connect(task, &RecoverTask::RoomShort, this, &RecoveryCommands::AskRoom);
    connect(task, &RecoverTask::Declined, this, &RecoveryCommands::OnDeclined);
    connect(task, &RecoverTask::PrepareFailed, this, [this](const QString& userMessage, const QString& reason) {
        ShowMessage(m_owner, true, reason.isEmpty() ? userMessage : userMessage + u'\n' + reason,
                    QStringLiteral("msgPrepare"));
    });
    connect(task, &RecoverTask::Finished, this, [this, mode](const QString& summary) { OnFinished(mode, summary); });
    task->Start();
}

// Asks before a recovery that cannot fit: the user may rather pick another
// target than find out after minutes of writing.
void RecoveryCommands::AskRoom(quint64 free, quint64 needed) {
    const QString question = T(msg::kSpaceBefore) + QString::fromStdString(FormatByteSize(free)) +
                             T(msg::kSpaceMiddle) + QString::fromStdString(FormatByteSize(needed)) +
                             T(msg::kSpaceAfter);
    const bool goOn = m_confirm(m_owner, question);
    if (m_recoverTask) m_recoverTask->AnswerRoom(goOn);
}

// Nothing was written: the window is as it was before the command.
void RecoveryCommands::OnDeclined() {
    m_progress.Idle(m_panelBefore);
    emit Ended();
    emit Abandoned();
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
