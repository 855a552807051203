// SPDX-License-Identifier: GPL-3.0-or-later
// frm_Main: the commands that the window's state guards (recovery, preview,
// properties, options, font) and what tests and tools ask of its parts.
#include <QAction>

#include "ui/main/frm_main.h"
#include "ui/listview/result_list.h"
#include "ui/main/list_commands.h"
#include "ui/main/list_look.h"
#include "ui/main/tool_windows.h"
#include "ui/settings/font_dialog.h"
#include "ui/settings/frm_set.h"

namespace salvora::ui {

void frm_Main::Recover(int index) {
    if (m_busy) return;  // a scan or a recovery runs
    m_recovery->Recover(index, m_targetDrive, m_settings.RecoverFileTime, m_settings.KeepFolders);
}

void frm_Main::RecoverFolder(const FolderRef& folder) {
    if (m_busy || folder.empty()) return;
    m_recovery->RecoverFolder(folder, m_targetDrive, m_settings.RecoverFileTime);
}

void frm_Main::OnRecoveryStarted() {
    m_busy = true;
    for (QAction* a : {mnuClear, mnuRecoveryTo[0], mnuRecoveryTo[1], mnuStartScan}) a->setEnabled(false);
    mnuStopScan->setEnabled(true);  // and toolbar button 2: Stop ends the recovery
    m_lvMain->viewport()->update();
}

void frm_Main::OnRecoveryEnded() {
    m_busy = false;
    mnuStartScan->setEnabled(true);  // and toolbar button 1
    mnuStopScan->setEnabled(false);
    SetAllMenuStatus();
}

void frm_Main::StopRecovery() {
    m_recovery->Stop();
}

void frm_Main::SetChoosers(SaveChooser chooseSaveFile, FolderChooser chooseFolder) {
    m_recovery->SetChoosers(std::move(chooseSaveFile), std::move(chooseFolder));
}

bool frm_Main::Recovering() const {
    return m_recovery && m_recovery->Running();
}

void frm_Main::Preview() {
    m_tools->Preview(CurrentModelRow(m_lvMain, *m_model), m_targetDrive);
}

void frm_Main::CreateImageFile(int row) {
    m_tools->CreateImageFile(row, m_targetDrive);
}

void frm_Main::Properties() {
    m_tools->Properties(CurrentModelRow(m_lvMain, *m_model), m_targetDrive);
}

frm_Image* frm_Main::PreviewWindow() const { return m_tools->PreviewWindow(); }
frm_Attr* frm_Main::AttrWindow() const { return m_tools->AttrWindow(); }
frm_Format* frm_Main::FormatWindow() const { return m_tools->FormatWindow(); }
frm_Help* frm_Main::HelpWindow() const { return m_tools->HelpWindow(); }
CellToolTip* frm_Main::ToolTip() const { return m_list->ToolTip(); }
Qt::SortOrder frm_Main::SortOrder() const { return m_list->SortOrder(); }

void frm_Main::Options() {
    frm_Set dialog(m_settings, this);
    if (dialog.exec() != QDialog::Accepted) return;
    ApplyOptions(dialog.RecoverFileTime(), dialog.FullSelect(), dialog.FlatLvwHead());
    m_settings.IncludeSnapshots = dialog.IncludeSnapshots();  // read by the next scan
    m_settings.KeepFolders = dialog.KeepFolders();  // read by the next recovery
    m_settings.ShowStreams = dialog.ShowStreams();  // read by the next scan
}

void frm_Main::ApplyOptions(bool recoverFileTime, bool fullSelect, bool flatLvwHead) {
    m_settings.RecoverFileTime = recoverFileTime;  // read by the next recovery
    m_settings.FullSelect = fullSelect;
    m_settings.FlatLvwHead = flatLvwHead;
    SetFullSelect(m_lvMain, fullSelect);
    SetFlatStyle(flatLvwHead);
}

void frm_Main::ChooseFont() {
    if (const std::optional<QFont> font = ShowFontDialog(this, m_lvMain->font())) ApplyListFont(*font);
}

void frm_Main::ApplyListFont(const QFont& font) {
    salvora::ui::ApplyListFont(m_lvMain, m_settings, font);
}

}  // namespace salvora::ui
