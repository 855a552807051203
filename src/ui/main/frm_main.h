// SPDX-License-Identifier: GPL-3.0-or-later
// frm_Main: the main window. Menus, toolbar, status bar and command state;
// the result list, the scan task and the later tool windows are composed in.
#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/scan/deleted_file.h"
#include "core/settings/settings.h"
#include "ui/disk/disk_sources.h"
#include "ui/listview/file_types.h"
#include "ui/listview/find_bar.h"
#include "ui/main/erase_hooks.h"

class QAction;
class QFrame;
class QLabel;
class QMouseEvent;
class QMenu;
class QStatusBar;
class QTimer;
class QToolBar;
class QTreeView;

namespace salvora::ui {

class CellToolTip;
class ResultModel;
class ScanTask;
class frm_Format;
class frm_Help;
class RecoverTask;
class PreviewTask;
class frm_Image;
class frm_Attr;

class frm_Main : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kPanels = 5;
    static constexpr int kButtons = 16;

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
    QTreeView* List() const { return m_lvMain; }
    // Toolbar button 1..16 (separators included).
    QAction* Button(int number) const { return m_buttons[static_cast<size_t>(number - 1)]; }
    const Settings& CurrentSettings() const { return m_settings; }
    EraseHooks& Hooks() { return m_hooks; }
    // Partition dialog: where Start scan's dialog gets its drives and images.
    DiskSources& DiskChoices() { return m_diskSources; }
    // List tools: the cell tooltip, and the one sort order of the list.
    CellToolTip* ToolTip() const { return m_toolTip; }
    Qt::SortOrder SortOrder() const { return m_sortOrder; }

    // Recovery, preview and properties (frm_main_recover.cpp).
    // The save and folder dialogs; tests put their own choosers here.
    using SaveChooser = std::function<QString(QWidget* owner, const QString& title, const QString& name)>;
    using FolderChooser = std::function<QString(QWidget* owner)>;
    void SetChoosers(SaveChooser chooseSaveFile, FolderChooser chooseFolder);
    void CreateImageFile(int row);
    frm_Image* PreviewWindow() const;
    frm_Attr* AttrWindow() const;
    bool Recovering() const;

signals:
    // A recovery command has written its summary into panel 1.
    void RecoveryFinished();
    // After SetStatus: a scan's rows may now arrive (true) or it has ended.
    void StatusChanged(bool bBegin);
    // ShellScanMFT is over: walked (true) or the source could not be prepared.
    void ScanFinished(bool walked);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildMenus();
    void BuildToolBar();
    void BuildStatusBar();
    void BuildList();
    void Layout();
    void SetPanel(int panel, const QString& text);

    // Command handlers; the windows behind several come with later work.
    void StartScan();
    void StopScan();
    void Find();
    void CopyRows();
    void ClearList();
    void SelectAll();
    void FitColumns();
    void ChooseFont();
    void Recover(int index);
    void Preview();
    void Properties();
    void CopyFileNames();
    void Options();
    void FormatViewer();
    void HelpDoc();
    void About();

    void OnPrepared();
    void OnPrepareFailed(const QString& userMessage, const QString& reason);
    void OnFinished();

    Settings m_settings;
    QIcon m_programIcon;
    FileTypeCache m_types;
    ResultModel* m_model = nullptr;
    EraseHooks m_hooks;
    std::unique_ptr<ScanTask> m_task;
    DiskSources m_diskSources = SystemDiskSources();  // partition dialog

    // Members of the window's state.
    QElapsedTimer m_scanTicks;  // ScanTicks
    QString m_caption;
    QString m_lastItemKey;      // LastItemKey
    bool m_busy = false;        // Busy
    QString m_targetDrive;      // TargetDrive
    bool m_previewOpen = false, m_attrOpen = false;

    QTreeView* m_lvMain = nullptr;
    QWidget* m_central = nullptr;
    QFrame* m_fraFind = nullptr;
    QToolBar* m_tbMain = nullptr;
    QStatusBar* m_sbMain = nullptr;
    std::array<QLabel*, kPanels> m_panels{};
    QTimer* m_timAdd = nullptr;
    std::array<QAction*, kButtons> m_buttons{};

    QAction *mnuStartScan = nullptr, *mnuStopScan = nullptr, *mnuExit = nullptr;
    QAction *mnuFind = nullptr, *mnuCopy = nullptr, *mnuClear = nullptr, *mnuSelectAll = nullptr;
    QAction *mnuAutoColumn = nullptr, *mnuFont = nullptr;
    std::array<QAction*, 2> mnuRecoveryTo{};
    QAction *mnuPreview = nullptr, *mnuAttr = nullptr, *mnuCopyFileName = nullptr;
    QAction *mnuSet = nullptr, *mnuFormatViewer = nullptr, *mnuHelpDoc = nullptr, *mnuAbout = nullptr;
    QMenu* mnuRecovery = nullptr;

    // Format parser, options, font, help and About (frm_main_tools.cpp).
public:
    frm_Format* FormatWindow() const;
    frm_Help* HelpWindow() const;
    // The options as OK in the options window leaves them, applied to the list at once.
    void ApplyOptions(bool recoverFileTime, bool fullSelect, bool flatLvwHead);
    // A font from the font dialog: the list shows it at once, SaveConfig writes it.
    void ApplyListFont(const QFont& font);

private:
    void SetFullSelect(bool on);
    void CloseToolWindows();
    QPointer<frm_Format> m_frmFormat;
    std::optional<QRect> m_formatPlace;  // kept for the run, never written
    QPointer<frm_Help> m_frmHelp;

    // Recovery, preview and properties (frm_main_recover.cpp).
    void InitRecovery();
    void RecoveryMenuStatus();
    int CurrentModelRow() const;
    bool TargetAccepted(const QString& folder, const QString& file);
    void StartRecovery(int mode, const QString& target, std::vector<DeletedFileInfo> files);
    void OnRecoveryFinished(int mode, const QString& summary);
    void ShowMessage(bool warning, const QString& text, const QString& name);
    SaveChooser m_chooseSaveFile;
    FolderChooser m_chooseFolder;
    std::unique_ptr<RecoverTask> m_recoverTask;
    std::unique_ptr<PreviewTask> m_previewTask;
    QPointer<frm_Image> m_frmImage;
    QPointer<frm_Attr> m_frmAttr;

private:
    // List tools: find bar, cell tooltip, sorting (frm_main_find.cpp,
    // frm_main_listtools.cpp).
    void BuildListTools();
    void ColumnClick(int section);
    void LvMouseMove(QMouseEvent* event);
    void CloseFind();
    void FindGotFocus();
    void FindLostFocus();
    void Search();
    void FindNext();
    FindBarControls m_find;
    CellToolTip* m_toolTip = nullptr;
    bool m_bFindNext = false;  // bFindNext
    int m_lFindStart = 0;      // lFindStart, as a 0-based row
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;  // the first click sorts descending
};

}  // namespace salvora::ui
