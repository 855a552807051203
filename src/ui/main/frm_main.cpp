// SPDX-License-Identifier: GPL-3.0-or-later
// frm_Main: building the window and its parts, command state, layout,
// the list's events and closing.
#include "ui/main/frm_main.h"

#include <QAction>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeView>  // the folder tree

#include <algorithm>
#include <utility>

#include "ui/design.h"
#include "ui/listview/lvw.h"
#include "ui/listview/result_list.h"
#include "ui/listview/result_model.h"
#include "ui/main/content_check.h"
#include "ui/main/filter_bar.h"
#include "ui/main/find_panel.h"
#include "ui/main/folder_panel.h"
#include "ui/main/list_commands.h"
#include "ui/main/list_look.h"
#include "ui/main/main_texts.h"
#include "ui/main/progress_display.h"
#include "ui/main/scan_runner.h"
#include "ui/main/status_panels.h"
#include "ui/main/tool_windows.h"
#include "ui/resources/artwork.h"

namespace salvora::ui {
namespace {

constexpr int kDesignWidth = 14685, kDesignHeight = 8790;
// The folder tree's width, and the gap that parts it and the filter bar from the list.
constexpr int kFolderTreeWidth = 3600, kBarGap = 60;

}  // namespace

frm_Main::frm_Main(const Settings& settings, QWidget* parent)
    : QMainWindow(parent), m_settings(settings), m_programIcon(ProgramIcon()), m_types(m_programIcon) {
    setObjectName(QStringLiteral("frm_Main"));
    setWindowIcon(m_programIcon);
    m_scan = new ScanRunner(this);
    connect(m_scan, &ScanRunner::AddDue, this, &frm_Main::AddToList);
    connect(m_scan, &ScanRunner::Prepared, this, &frm_Main::OnPrepared);
    connect(m_scan, &ScanRunner::PrepareFailed, this, &frm_Main::OnPrepareFailed);
    connect(m_scan, &ScanRunner::Finished, this, &frm_Main::OnFinished);
    // Rows of files only a shadow copy holds follow: their column shows
    // (unless hidden with the column menu).
    connect(m_scan, &ScanRunner::SnapshotsFound, this, [this] {
        m_model->SetSnapshots(m_scan->Snapshots());
        ShowColumnForNewRows(m_lvMain, ColSnapshot, m_settings);
    });
    BuildMenus();
    BuildToolBar();
    BuildList();
    BuildParts();
    InitSet();
}

frm_Main::~frm_Main() {
    // Hidden while every part still stands: hiding lays out a list with a
    // layout pending (after a sort), which asks the model for cell texts
    // that need the type cache, a member gone by the time QWidget hides.
    hide();
    m_hooks.UnhookWindows();
    // The parts with workers go first (the tool windows' part also closes the
    // format parser, which has no owner): each worker ends while the model
    // and settings it reports to still stand.
    delete m_tools;
    delete m_recovery;
    delete m_scan;
    delete m_content;
}

void frm_Main::BuildList() {
    m_central = new QWidget(this);
    m_central->setObjectName(QStringLiteral("central"));
    m_central->installEventFilter(this);  // Resize runs the layout
    setCentralWidget(m_central);

    m_fraFind = new QFrame(m_central);  // the find bar's strip, filled by its part
    m_fraFind->setObjectName(QStringLiteral("FraFind"));
    m_fraFind->hide();

    m_model = new ResultModel(m_types, this);
    m_lvMain = new ResultList(m_central);
    m_lvMain->setObjectName(QStringLiteral("lvMain"));
    m_lvMain->setModel(m_model);
    m_lvMain->installEventFilter(this);
    m_lvMain->viewport()->installEventFilter(this);
    connect(m_lvMain->selectionModel(), &QItemSelectionModel::selectionChanged, this, &frm_Main::SetAllMenuStatus);
    connect(m_lvMain->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid()) ItemClick(current.row());
                else SetAllMenuStatus();
            });
    connect(m_lvMain, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) { ItemClick(index.row()); });

    m_filterBar = new FilterBar(m_central);
    m_folders = new FolderPanel(m_central, *m_model, this);
}

void frm_Main::BuildParts() {
    m_status = new StatusPanels(this);
    m_progress = new ProgressDisplay(*m_status, this);
    m_content = new ContentCheck(*m_model, *m_progress, this);
    connect(m_model, &ResultModel::StatesApplied, this, &frm_Main::StartContentCheck);
    connect(m_content, &ContentCheck::Ended, this, [this] {
        if (!m_busy) mnuStopScan->setEnabled(false);
    });

    m_list = new ListCommands(this, m_lvMain, m_model, m_hooks);
    connect(m_list, &ListCommands::SelectionMayHaveChanged, this, &frm_Main::SetAllMenuStatus);
    connect(m_list, &ListCommands::ClearConfirmed, this, &frm_Main::ClearStatus);

    m_find = new FindPanel(m_fraFind, m_lvMain, m_model, m_hooks, this);
    connect(m_find, &FindPanel::LayoutNeeded, this, &frm_Main::Layout);
    connect(m_find, &FindPanel::Found, this, [this](int row) {
        if (row < 0) SetPanel(5, {});
        else ItemClick(row);
    });
    connect(m_find, &FindPanel::NoMoreMatches, this, [this](const QString& text) { SetPanel(5, text); });

    m_recovery = new RecoveryCommands(this, m_lvMain, m_model, *m_progress);
    connect(m_recovery, &RecoveryCommands::Abandoned, this, &frm_Main::SetAllMenuStatus);
    connect(m_recovery, &RecoveryCommands::Started, this, &frm_Main::OnRecoveryStarted);
    connect(m_recovery, &RecoveryCommands::Ended, this, &frm_Main::OnRecoveryEnded);
    connect(m_recovery, &RecoveryCommands::Finished, this, &frm_Main::RecoveryFinished);
    // The end of a scan clears Busy: the recovery commands follow the list again.
    connect(this, &frm_Main::ScanFinished, this, &frm_Main::SetAllMenuStatus);

    m_tools = new ToolWindows(this, m_model, m_programIcon);

    connect(m_filterBar, &FilterBar::FilterChanged, this, &frm_Main::ApplyFilter);
    connect(m_filterBar, &FilterBar::Closed, this, [this] {
        mnuFilter->setChecked(false);
        Layout();
        ApplyFilter();
    });
    connect(m_folders, &FolderPanel::FolderChosen, this, &frm_Main::ApplyFilter);
    connect(m_folders, &FolderPanel::RecoverFolder, this, &frm_Main::RecoverFolder);
}

void frm_Main::ApplyFilter() {
    FileFilter filter = m_filterBar->CurrentFilter();
    filter.under = m_folders->Chosen();
    const FileFilter& now = m_model->Filter();
    // A tick of the tree or a field that changes nothing keeps the list as it is.
    if (filter.IsEmpty() && now.IsEmpty()) return;
    ClearLvwToolTip();
    m_hooks.SetSuppressErase(true);
    m_model->SetFilter(filter);
    m_hooks.SetSuppressErase(false);
    UpdateScanInfo();
    SetPanel(5, {});
    SetAllMenuStatus();
}

void frm_Main::InitSet() {
    // Every step runs; Qt reports no failures here that would stop the next.
    m_caption = QStringLiteral("Salvora %1.%2").arg(SALVORA_VERSION_MAJOR).arg(SALVORA_VERSION_MINOR);
    setWindowTitle(m_caption);

    resize(Px(kDesignWidth), Px(kDesignHeight));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        move(s.left() + (s.width() - width()) / 2, s.top() + (s.height() - height()) / 2);
    }

    SetUpMainList(m_lvMain, m_settings);
    InstallColumnMenu(m_lvMain, m_settings);
    // The tree as the user last left it; off in a fresh Set.ini, so the
    // window opens as it always has.
    mnuFolderTree->setChecked(m_settings.ShowFolderTree);
    m_folders->SetShown(m_settings.ShowFolderTree);
    m_hooks.HookWindows(m_lvMain->viewport(), m_lvMain->header(), m_status->Bar());

    m_tbMain->setMovable(false);
    m_tbMain->setFloatable(false);
    m_status->Bar()->setFont(NamedFont(text::kStatusFont, 9));

    mnuStopScan->setEnabled(false);  // also toolbar button 2
    SetAllMenuStatus();
    // The MIME database loads on first use; loading it now keeps that out of
    // the first batch of a scan.
    QMimeDatabase().mimeTypeForFile(QStringLiteral("Temp.txt"), QMimeDatabase::MatchExtension);
    update();
}

QString frm_Main::PanelText(int panel) const {
    return m_status->Text(panel);
}

void frm_Main::SetPanel(int panel, const QString& text) {
    m_status->Set(panel, text);
}

void frm_Main::SetAllMenuStatus() {
    const bool n = m_model->rowCount() > 0;
    const bool s = n && GetLvwSelCount(m_lvMain) > 0;
    const bool c = n && m_lvMain->selectionModel()->currentIndex().isValid();
    // Toolbar buttons 4, 5, 10 to 13 are these same actions.
    for (QAction* a : {mnuFind, mnuClear, mnuSelectAll}) a->setEnabled(n);
    for (QAction* a : {mnuCopy, mnuRecoveryTo[1], mnuCopyFileName}) a->setEnabled(s);
    for (QAction* a : {mnuRecoveryTo[0], mnuPreview, mnuAttr}) a->setEnabled(c);
    // While a scan runs no recovery may start (both hold Busy, and the end
    // of one must not clear it under the other); while a recovery runs Clear
    // stays disabled too.
    // Toolbar button 3: once a scan of the volume has ended, once per scan.
    mnuDeepScan->setEnabled(!m_busy && m_scanWalked && !m_deepScanned);
    if (m_busy) {
        for (QAction* a : mnuRecoveryTo) a->setEnabled(false);
        if (Recovering()) mnuClear->setEnabled(false);
    }
    if (!n) SetPanel(5, {});
}

void frm_Main::SetFlatStyle(bool bFlat) {
    SetLvwHeadFlat(m_lvMain, bFlat);
}

void frm_Main::ClearLvwToolTip() {
    m_list->ClearLvwToolTip();
}

void frm_Main::ItemClick(int row) {
    const QModelIndex current = m_lvMain->selectionModel()->currentIndex();
    if (current.isValid() && current.row() == row && row < m_model->rowCount()) {
        QString text = T(text::kDetailId) + QString::number(row + 1) + T(text::kDetailFile) +
                       m_model->CellText(row, ColName) + QStringLiteral("  ");
        // Early in the line, where a narrow panel still shows it.
        if (m_model->Info(row).Damaged) text += T(text::kDetailDamaged);
        // Every column, shown or hidden: the path among them.
        for (int c = 1; c < ColumnCount; ++c)
            if (!m_lvMain->isColumnHidden(c))
                text += m_model->headerData(c, Qt::Horizontal).toString() + u':' + m_model->CellText(row, c) +
                    QStringLiteral("  ");
        SetPanel(5, text);
        const QString key = m_model->Key(row);
        if (key != m_lastItemKey) {
            m_tools->FollowRow(CurrentModelRow(m_lvMain, *m_model), m_targetDrive);
            m_lastItemKey = key;
        }
    }
    SetAllMenuStatus();
}

void frm_Main::Layout() {
    int f = m_find->HeightAbove();
    const int w = m_central->width();
    const int h = m_central->height();
    if (m_fraFind->isVisible()) m_fraFind->setGeometry(0, 0, w, m_fraFind->height());
    if (!m_filterBar->isHidden()) {
        m_filterBar->setGeometry(0, f, w, m_filterBar->height());
        f += m_filterBar->height() + Px(kBarGap);
    }
    int left = 0;
    if (!m_folders->View()->isHidden()) {
        left = std::min(Px(kFolderTreeWidth), w / 3);
        m_folders->View()->setGeometry(0, f, left, h > f ? h - f : 1);
        left += Px(kBarGap);
    }
    m_lvMain->setGeometry(left, f, w > left ? w - left : 1, h > f ? h - f : 1);
    m_hooks.SetSuppressErase(false);
}

bool frm_Main::eventFilter(QObject* watched, QEvent* event) {
    if (!m_lvMain || !m_find) return QMainWindow::eventFilter(watched, event);
    if (watched == m_central && event->type() == QEvent::Resize) {
        Layout();
    } else if (watched == m_lvMain->viewport() &&
               (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        const auto* me = static_cast<QMouseEvent*>(event);
        const QModelIndex hit = m_lvMain->indexAt(me->position().toPoint());
        // Without whole-row selection only the first column holds the row:
        // a click on another cell is a click beside the rows, as in the
        // empty area (Ctrl keeps what is selected).
        m_pressBesideRows = hit.isValid() && hit.column() != 0 && !m_settings.FullSelect;
        if (m_pressBesideRows && !(me->modifiers() & Qt::ControlModifier))
            m_lvMain->selectionModel()->clearSelection();
        if (!hit.isValid() || m_pressBesideRows) {
            m_lvMain->selectionModel()->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
            SetPanel(5, {});
        }
        SetAllMenuStatus();
        if (m_pressBesideRows) return true;
    } else if (watched == m_lvMain->viewport() && event->type() == QEvent::MouseMove && m_pressBesideRows) {
        return true;  // no drag selection from a press the list did not see
    } else if (watched == m_lvMain->viewport() && event->type() == QEvent::MouseButtonRelease) {
        if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
            SetAllMenuStatus();
            mnuRecovery->popup(QCursor::pos());
        }
        // The list saw no press; it must not finish a click of its own.
        if (std::exchange(m_pressBesideRows, false)) return true;
    } else if (watched == m_lvMain && event->type() == QEvent::KeyPress) {
        SetAllMenuStatus();
    }
    return QMainWindow::eventFilter(watched, event);
}

void frm_Main::closeEvent(QCloseEvent* event) {
    if (m_busy) {  // a scan or a recovery runs: refused without a word
        event->ignore();
        return;
    }
    SaveConfig(m_settings);  // a failed write stays silent
    m_tools->CloseFormatViewer();
    m_hooks.UnhookWindows();
    event->accept();
}

}  // namespace salvora::ui
