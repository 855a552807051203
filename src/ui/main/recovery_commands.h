// SPDX-License-Identifier: GPL-3.0-or-later
// The recovery commands: "恢复文件" writes the current row's file to a path
// the user picks, "恢复多个文件" the selected rows' files into a folder. Each
// checks the target against the scanned source and runs on its own worker.
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/scan/folder.h"

class QWidget;

namespace salvora::ui {

class ProgressDisplay;
class RecoverTask;
class ResultList;
class ResultModel;

class RecoveryCommands : public QObject {
    Q_OBJECT
public:
    enum Mode { kOneFile = 0, kManyFiles = 1 };  // the index of mnuRecoveryTo

    // The save and folder dialogs; tests put their own choosers here.
    using SaveChooser = std::function<QString(QWidget* owner, const QString& title, const QString& name)>;
    using FolderChooser = std::function<QString(QWidget* owner)>;
    // Asks a yes/no question (the space check); true to go on.
    using Confirm = std::function<bool(QWidget* owner, const QString& question)>;

    RecoveryCommands(QWidget* owner, ResultList* list, ResultModel* model, ProgressDisplay& progress);
    // Ends the file in hand and waits for the worker.
    ~RecoveryCommands() override;

    void SetChoosers(SaveChooser chooseSaveFile, FolderChooser chooseFolder);
    void SetConfirm(Confirm confirm) { m_confirm = std::move(confirm); }
    // mnuRecoveryTo(index): asks for the target, checks it, starts the
    // worker. `source` is the scanned source, as TargetDrive shows it.
    void Recover(int index, const QString& source, bool keepTimes, bool keepFolders = false);
    // "恢复此文件夹...": every deleted file of the list in `folder` and below
    // it into a folder the user picks, as `folder` itself with the folders
    // below it.
    void RecoverFolder(const FolderRef& folder, const QString& source, bool keepTimes);
    bool Running() const;
    // Stop: the file in hand is abandoned, no further file begins; the
    // summary then reads "已停止。" first.
    void Stop();

signals:
    // Nothing was started: the dialog was cancelled.
    void Abandoned();
    // The worker is about to start: the window is busy from now on.
    void Started();
    // The worker is done: the window is no longer busy.
    void Ended();
    // Panel 1 holds the summary (and for many files the message is open).
    void Finished();

private:
    bool TargetAccepted(const QString& source, const QString& folder, const QString& file);
    // The InfoTable indices of the selected rows, from the first to the
    // last as the list shows them.
    std::vector<uint32_t> SelectedFiles() const;
    // With `keepFoldersBelow`, files keep their folders below that one.
    void StartRecovery(int mode, const QString& source, const QString& target, const QString& roomFolder,
                       std::vector<uint32_t> chosen, bool keepTimes,
                       std::optional<FolderRef> keepFoldersBelow = std::nullopt);
    void AskRoom(quint64 free, quint64 needed);
    void OnDeclined();
    void OnFinished(int mode, const QString& summary);

    QWidget* m_owner;
    ResultList* m_lvMain;
    ResultModel* m_model;
    ProgressDisplay& m_progress;
    SaveChooser m_chooseSaveFile;
    FolderChooser m_chooseFolder;
    Confirm m_confirm;
    QString m_source;  // of the recovery in hand
    QString m_panelBefore;  // panel 1 before it began: shown again when it is declined
    std::unique_ptr<RecoverTask> m_recoverTask;
};

}  // namespace salvora::ui
