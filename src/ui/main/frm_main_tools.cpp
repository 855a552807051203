// SPDX-License-Identifier: GPL-3.0-or-later
// frm_Main: the tool windows and dialogs: format parser, options, font,
// help and About.
#include <QTreeView>

#include "ui/filetype/frm_format.h"
#include "ui/info/bring_to_front.h"
#include "ui/info/frm_about.h"
#include "ui/info/frm_help.h"
#include "ui/main/frm_main.h"
#include "ui/settings/font_dialog.h"
#include "ui/settings/frm_set.h"

namespace salvora::ui {

void frm_Main::FormatViewer() {
    // Without owner: it may go behind the main window and has its own
    // task-bar entry; the main window closes it at its own close.
    if (!m_frmFormat) {
        m_frmFormat = new frm_Format(this, m_formatPlace);
        m_frmFormat->show();
    }
    BringToFront(m_frmFormat);
}

frm_Format* frm_Main::FormatWindow() const { return m_frmFormat; }
frm_Help* frm_Main::HelpWindow() const { return m_frmHelp; }

void frm_Main::CloseToolWindows() {
    // The parser has no owner, so nothing else would close it; it keeps its
    // place in this window, so it must not outlive it.
    if (!m_frmFormat) return;
    m_frmFormat->close();
    delete m_frmFormat.data();
}

void frm_Main::Options() {
    frm_Set dialog(m_settings, this);
    if (dialog.exec() != QDialog::Accepted) return;
    ApplyOptions(dialog.RecoverFileTime(), dialog.FullSelect(), dialog.FlatLvwHead());
}

void frm_Main::ApplyOptions(bool recoverFileTime, bool fullSelect, bool flatLvwHead) {
    m_settings.RecoverFileTime = recoverFileTime;  // read by the next recovery
    m_settings.FullSelect = fullSelect;
    m_settings.FlatLvwHead = flatLvwHead;
    SetFullSelect(fullSelect);
    SetFlatStyle(flatLvwHead);
}

void frm_Main::ChooseFont() {
    if (const std::optional<QFont> font = ShowFontDialog(this, m_lvMain->font())) ApplyListFont(*font);
}

void frm_Main::ApplyListFont(const QFont& font) {
    QFont listFont = m_lvMain->font();
    // The chosen face first; the CJK faces behind it stay for the characters it lacks.
    QStringList families = listFont.families();
    if (families.isEmpty()) families.append(font.family());
    else families[0] = font.family();
    listFont.setFamilies(families);
    // A font sized in pixels has no point size; the list keeps its own then.
    const double points = font.pointSizeF() > 0 ? font.pointSizeF() : listFont.pointSizeF();
    if (points > 0) listFont.setPointSizeF(points);
    listFont.setWeight(font.weight());
    listFont.setItalic(font.italic());
    m_lvMain->setFont(listFont);

    // What SaveConfig writes at exit. The character set has no Qt
    // counterpart and keeps the value read.
    m_settings.Font.Name = font.family().toStdString();
    if (points > 0) m_settings.Font.Size = static_cast<float>(points);
    m_settings.Font.Bold = font.weight() >= QFont::DemiBold;
    m_settings.Font.Italic = font.italic();
}

void frm_Main::HelpDoc() {
    if (!m_frmHelp) {
        m_frmHelp = new frm_Help(this);
        m_frmHelp->show();
    }
    BringToFront(m_frmHelp);  // a second use brings the open window forward
}

void frm_Main::About() {
    frm_About dialog(m_programIcon, this);
    dialog.exec();
}

}  // namespace salvora::ui
