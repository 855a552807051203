// SPDX-License-Identifier: GPL-3.0-or-later
// frm_Main: the menus and the toolbar. Each command goes to the part that
// carries it out.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include "ui/main/filter_bar.h"
#include "ui/design.h"
#include "ui/main/find_panel.h"
#include "ui/main/folder_panel.h"
#include "ui/main/frm_main.h"
#include "ui/main/list_commands.h"
#include "ui/main/main_texts.h"
#include "ui/main/tool_windows.h"
#include "ui/resources/artwork.h"

namespace salvora::ui {
namespace {

// Fixed toolbar height, passed through Px and then given 2 extra pixels in BuildToolBar.
constexpr int kToolBarHeight = 360;

}  // namespace

// Every menu item is kept in a member because BuildToolBar puts these same QAction objects on the
// toolbar, so BuildMenus must run before BuildToolBar.
void frm_Main::BuildMenus() {
    QMenuBar* bar = menuBar();
    // Each menu gets an object name as well as its translated caption, so it can be looked up by
    // name.
    auto menu = [&](const char* name, const char* caption) {
        QMenu* m = bar->addMenu(T(caption));
        m->setObjectName(QString::fromLatin1(name));
        return m;
    };
    // The parts are built after the menus: a command reaches its part when
    // it runs.
    auto item = [&](QMenu* m, const char* name, const char* caption, QKeySequence key, auto handler) {
        QAction* a = m->addAction(T(caption));
        a->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty()) a->setShortcut(key);
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    // Separators get object names too, so every entry of a menu can be found by name.
    auto separator = [](QMenu* m, const char* name) { m->addSeparator()->setObjectName(QString::fromLatin1(name)); };

    QMenu* file = menu("mnuFile", text::kMnuFile);
    mnuStartScan = item(file, "mnuStartScan", text::kMnuStartScan, Qt::Key_F1, &frm_Main::StartScan);
    mnuStopScan = item(file, "mnuStopScan", text::kMnuStopScan, Qt::Key_F2, &frm_Main::StopScan);
    mnuDeepScan = item(file, "mnuDeepScan", text::kMnuDeepScan, {}, &frm_Main::DeepScan);
    separator(file, "mnuSptFile1");
    // Exit connects to QWidget::close, so it goes through the window's normal close path.
    mnuExit = item(file, "mnuExit", text::kMnuExit, {}, &QWidget::close);

    QMenu* edit = menu("mnuEdit", text::kMnuEdit);
    mnuFind = item(edit, "mnuFind", text::kMnuFind, QKeySequence(Qt::CTRL | Qt::Key_F), [this] { m_find->Open(); });
    separator(edit, "mnuSptEdit1");
    mnuCopy = item(edit, "mnuCopy", text::kMnuCopy, QKeySequence(Qt::CTRL | Qt::Key_C), [this] { m_list->CopyRows(); });
    mnuClear = item(edit, "mnuClear", text::kMnuClear, {}, [this] { m_list->ClearList(); });
    separator(edit, "mnuSptEdit2");
    mnuSelectAll = item(edit, "mnuSelectAll", text::kMnuSelectAll, QKeySequence(Qt::CTRL | Qt::Key_A),
                        [this] { m_list->SelectAll(); });

    QMenu* view = menu("mnuView", text::kMnuView);
    mnuAutoColumn = item(view, "mnuAutoColumn", text::kMnuAutoColumn, Qt::Key_F6, [this] { m_list->FitColumns(); });
    mnuFont = item(view, "mnuFont", text::kMnuFont, {}, &frm_Main::ChooseFont);
    separator(view, "mnuSptView1");
    // The lambda reads mnuFilter when it runs, and item has returned and assigned the member long
    // before any trigger. When triggered fires, Qt has already toggled the check state, so
    // isChecked gives the new state. Layout then reflows the window around the opened or closed
    // bar.
    mnuFilter = item(view, "mnuFilter", text::kMnuFilter, QKeySequence(Qt::CTRL | Qt::Key_L), [this] {
        if (mnuFilter->isChecked()) m_filterBar->Open();
        else m_filterBar->Close();
        Layout();
    });
    mnuFilter->setCheckable(true);
    mnuFolderTree = item(view, "mnuFolderTree", text::kMnuFolderTree, {}, [this] {
        // Unlike the filter bar, the folder tree's state goes into m_settings.
        m_settings.ShowFolderTree = mnuFolderTree->isChecked();
        m_folders->SetShown(m_settings.ShowFolderTree);
        Layout();
    });
    mnuFolderTree->setCheckable(true);

    mnuRecovery = menu("mnuRecovery", text::kMnuRecovery);
    // One menu array, one handler that receives the element index.
    const char* recoveryCaptions[2] = {text::kMnuRecoveryTo0, text::kMnuRecoveryTo1};
    // Both actions share the object name "mnuRecoveryTo" and are told apart by their "Index"
    // property. i is captured by value, so the first calls Recover(0), one file through a save
    // dialog, and the second calls Recover(1), the selected rows into a folder.
    for (int i = 0; i < 2; ++i) {
        QAction* a = mnuRecovery->addAction(T(recoveryCaptions[i]));
        a->setObjectName(QStringLiteral("mnuRecoveryTo"));
        a->setProperty("Index", i);
        connect(a, &QAction::triggered, this, [this, i] { Recover(i); });
        mnuRecoveryTo[static_cast<size_t>(i)] = a;
    }
    separator(mnuRecovery, "mnuSptRecovery2");
    mnuPreview = item(mnuRecovery, "mnuPreview", text::kMnuPreview, {}, &frm_Main::Preview);
    mnuAttr = item(mnuRecovery, "mnuAttr", text::kMnuAttr, Qt::Key_F4, &frm_Main::Properties);
    separator(mnuRecovery, "mnuSptRecovery1");
    mnuCopyFileName =
        item(mnuRecovery, "mnuCopyFileName", text::kMnuCopyFileName, {}, [this] { m_list->CopyFileNames(); });

    QMenu* tools = menu("mnuTools", text::kMnuTools);
    mnuSet = item(tools, "mnuSet", text::kMnuSet, {}, &frm_Main::Options);
    mnuFormatViewer = item(tools, "mnuFormatViewer", text::kMnuFormatViewer, {}, [this] { m_tools->FormatViewer(); });

    QMenu* help = menu("mnuHelp", text::kMnuHelp);
    mnuHelpDoc = item(help, "mnuHelpDoc", text::kMnuHelpDoc, {}, [this] { m_tools->HelpDoc(); });
    mnuAbout = item(help, "mnuAbout", text::kMnuAbout, {}, [this] { m_tools->About(); });
}

// The toolbar buttons are the menu actions themselves, so enabling or disabling a menu item does
// the same to its button.
void frm_Main::BuildToolBar() {
    m_tbMain = addToolBar(QStringLiteral("tbMain"));
    m_tbMain->setObjectName(QStringLiteral("tbMain"));
    m_tbMain->setIconSize(QSize(16, 16));
    m_tbMain->setFixedHeight(Px(kToolBarHeight) + 2);
    // A button runs exactly its menu item's command: it is that action.
    const struct {
        QAction* action;
        ToolPicture picture;
        const char* tip;
    } buttons[kButtons] = {
        {mnuStartScan, ToolPicture::StartScan, text::kTipStartScan},
        {mnuStopScan, ToolPicture::StopScan, text::kTipStopScan},
        {mnuDeepScan, ToolPicture::DeepScan, text::kTipDeepScan},
        {mnuFind, ToolPicture::Find, text::kTipFind},
        {mnuClear, ToolPicture::Clear, text::kTipClear},
        {nullptr, {}, nullptr},
        {mnuAutoColumn, ToolPicture::FitColumns, text::kTipAutoColumn},
        {mnuFont, ToolPicture::Font, text::kTipFont},
        {nullptr, {}, nullptr},
        {mnuRecoveryTo[0], ToolPicture::Recover, text::kTipRecover},
        {mnuRecoveryTo[1], ToolPicture::RecoverMany, text::kTipRecoverMany},
        {mnuPreview, ToolPicture::Preview, text::kTipPreview},
        {mnuAttr, ToolPicture::Properties, text::kTipAttr},
        {nullptr, {}, nullptr},
        {mnuFormatViewer, ToolPicture::FormatParser, text::kTipFormatViewer},
        {nullptr, {}, nullptr},
        {mnuHelpDoc, ToolPicture::Help, text::kTipHelp},
    };
    // m_buttons also keeps the separator actions, so index i matches the table. For example, index
    // 5 is the first separator and index 6 is the fit-columns button.
    for (int i = 0; i < kButtons; ++i) {
        const auto& b = buttons[i];
        if (!b.action) {
            m_buttons[static_cast<size_t>(i)] = m_tbMain->addSeparator();
            continue;
        }
        // The icon goes only to the toolbar: setIconVisibleInMenu(false) keeps the shared action's
        // menu entry text-only.
        b.action->setIcon(ToolIcon(b.picture));
        b.action->setIconVisibleInMenu(false);
        b.action->setToolTip(T(b.tip));
        m_tbMain->addAction(b.action);
        m_buttons[static_cast<size_t>(i)] = b.action;
    }
}

}  // namespace salvora::ui
