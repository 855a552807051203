// SPDX-License-Identifier: GPL-3.0-or-later
// frm_Main: the main window. Menus, toolbar, status bar and command state;
// it composes the parts it owns, each in its own file: the status panels
// and progress display, the list's look and commands, the find bar, the
// scan, the recovery commands and the tool windows.
#pragma once

#include <QIcon>
#include <QMainWindow>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

#include "core/settings/settings.h"
#include "ui/disk/disk_sources.h"
#include "ui/listview/file_types.h"
#include "ui/main/erase_hooks.h"
#include "ui/main/recovery_commands.h"

class QAction;
class QFrame;
class QMenu;
class QToolBar;

namespace salvora::ui {

class CellToolTip;
class ContentCheck;
class DeepScanTask;
class FilterBar;
class FindPanel;
class FolderPanel;
class ListCommands;
class ProgressDisplay;
class ResultList;
class ResultModel;
class ScanRunner;
class StatusPanels;
class ToolWindows;
class frm_Attr;
class frm_Format;
class frm_Help;
class frm_Image;

class frm_Main : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kPanels = 5;
    static constexpr int kButtons = 17;
    using SaveChooser = RecoveryCommands::SaveChooser;
    using FolderChooser = RecoveryCommands::FolderChooser;

    // `settings` as LoadConfig read them, before the window is built.
    explicit frm_Main(const Settings& settings, QWidget* parent = nullptr);
    ~frm_Main() override;

    // Scans a source (image path, "path#N", block device or drive) to its end
    // on the worker; Busy until then. False when a scan already runs.
    bool ShellScanMFT(const QString& strDisk);

    void InitSet();
    void SetAllMenuStatus();
    void SetStatus(bool bBegin);
    void ClearStatus();
    void SetFlatStyle(bool bFlat);
    void ClearLvwToolTip();
    void AddToList();
    void UpdateScanInfo();
    void ItemClick(int row);

    bool Busy() const { return m_busy; }
    const QString& TargetDrive() const { return m_targetDrive; }
    const QString& LastItemKey() const { return m_lastItemKey; }
    QString PanelText(int panel) const;  // 1..5
    ResultModel* Model() const { return m_model; }
    ResultList* List() const { return m_lvMain; }
    // Toolbar button 1..17 (separators included).
    QAction* Button(int number) const { return m_buttons[static_cast<size_t>(number - 1)]; }
    const Settings& CurrentSettings() const { return m_settings; }
    EraseHooks& Hooks() { return m_hooks; }
    // Partition dialog: where Start scan's dialog gets its drives and images.
    DiskSources& DiskChoices() { return m_diskSources; }
    // List tools: the cell tooltip, and the one sort order of the list.
    CellToolTip* ToolTip() const;
    Qt::SortOrder SortOrder() const;
    ProgressDisplay& Progress() const { return *m_progress; }
    RecoveryCommands& Recovery() const { return *m_recovery; }
    ContentCheck& Content() const { return *m_content; }

    // The save and folder dialogs of the recovery commands.
    void SetChoosers(SaveChooser chooseSaveFile, FolderChooser chooseFolder);
    void CreateImageFile(int row);
    bool Recovering() const;
    frm_Image* PreviewWindow() const;
    frm_Attr* AttrWindow() const;
    frm_Format* FormatWindow() const;
    frm_Help* HelpWindow() const;
    // The options as OK in the options window leaves them, applied to the list at once.
    void ApplyOptions(bool recoverFileTime, bool fullSelect, bool flatLvwHead);
    // A font from the font dialog: the list shows it at once, SaveConfig writes it.
    void ApplyListFont(const QFont& font);
    void SetKeepFolders(bool on) { m_settings.KeepFolders = on; }
    // The filter bar and the folder tree; the list shows what both let through.
    FilterBar* Filter() const { return m_filterBar; }
    FolderPanel* Folders() const { return m_folders; }
    void ApplyFilter();
    // "恢复此文件夹...".
    void RecoverFolder(const FolderRef& folder);

signals:
    // A recovery command has written its summary into panel 1.
    void RecoveryFinished();
    // The deep scan has ended (its last finds are in the list).
    void DeepScanFinished();
    // After SetStatus: a scan's rows may now arrive (true) or it has ended.
    void StatusChanged(bool bBegin);
    // ShellScanMFT is over: walked (true) or the source could not be prepared.
    void ScanFinished(bool walked);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Building (frm_main.cpp, frm_main_menus.cpp).
    void BuildMenus();
    void BuildToolBar();
    void BuildList();
    void BuildParts();
    void Layout();
    void SetPanel(int panel, const QString& text);

    // Command handlers (frm_main_commands.cpp).
    void StartScan();
    void StopScan();
    void StopRecovery();
    void Recover(int index);
    void Preview();
    void Properties();
    void Options();
    void ChooseFont();
    void OnRecoveryStarted();
    void OnRecoveryEnded();

    // The scan (frm_main_scan.cpp).
    void OnPrepared();
    void OnPrepareFailed(const QString& userMessage, const QString& reason);
    void OnFinished(bool stopped);
    void StartContentCheck();

    // The deep scan (frm_main_deep_scan.cpp).
    void DeepScan();
    void AddDeepRows();
    void OnDeepScanFinished(bool stopped, const QString& failure);
    bool DeepScanning() const;

    Settings m_settings;
    QIcon m_programIcon;
    FileTypeCache m_types;
    ResultModel* m_model = nullptr;
    EraseHooks m_hooks;
    DiskSources m_diskSources = SystemDiskSources();  // partition dialog

    // The window's state.
    QString m_caption;
    QString m_lastItemKey;  // LastItemKey
    bool m_busy = false;    // Busy: a scan or a recovery runs
    QString m_targetDrive;  // TargetDrive
    bool m_scanStopped = false;  // the last walk was cut short by Stop
    bool m_scanWalked = false;   // the last scan's walk has ended: a deep scan may follow
    bool m_deepScanned = false;  // the list already holds the deep scan's finds
    bool m_pressBesideRows = false;  // a press the list did not see (FullSelect off)

    // Controls.
    ResultList* m_lvMain = nullptr;
    QWidget* m_central = nullptr;
    QFrame* m_fraFind = nullptr;
    QToolBar* m_tbMain = nullptr;
    std::array<QAction*, kButtons> m_buttons{};
    QAction *mnuStartScan = nullptr, *mnuStopScan = nullptr, *mnuDeepScan = nullptr, *mnuExit = nullptr;
    QAction *mnuFind = nullptr, *mnuCopy = nullptr, *mnuClear = nullptr, *mnuSelectAll = nullptr;
    QAction *mnuAutoColumn = nullptr, *mnuFont = nullptr, *mnuFilter = nullptr, *mnuFolderTree = nullptr;
    std::array<QAction*, 2> mnuRecoveryTo{};
    QAction *mnuPreview = nullptr, *mnuAttr = nullptr, *mnuCopyFileName = nullptr;
    QAction *mnuSet = nullptr, *mnuFormatViewer = nullptr, *mnuHelpDoc = nullptr, *mnuAbout = nullptr;
    QMenu* mnuRecovery = nullptr;

    // Parts; each is a child of the window.
    StatusPanels* m_status = nullptr;
    ProgressDisplay* m_progress = nullptr;
    ContentCheck* m_content = nullptr;
    // The content check waits for a long list's states: due, and each row's first cluster.
    bool m_contentDue = false;
    std::vector<uint64_t> m_contentFirstLcn;
    ListCommands* m_list = nullptr;
    FindPanel* m_find = nullptr;
    FilterBar* m_filterBar = nullptr;
    FolderPanel* m_folders = nullptr;
    ScanRunner* m_scan = nullptr;
    RecoveryCommands* m_recovery = nullptr;
    ToolWindows* m_tools = nullptr;
    DeepScanTask* m_deep = nullptr;
};

}  // namespace salvora::ui
