// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main/tool_windows.h"

#include "core/scan/record_names.h"
#include "ui/filetype/frm_format.h"
#include "ui/info/bring_to_front.h"
#include "ui/info/frm_about.h"
#include "ui/info/frm_help.h"
#include "ui/listview/result_model.h"
#include "ui/main/core_path.h"
#include "ui/preview/frm_attr.h"
#include "ui/preview/frm_image.h"
#include "ui/tasks/preview_task.h"

namespace salvora::ui {

ToolWindows::ToolWindows(QWidget* owner, ResultModel* model, QIcon programIcon)
    : QObject(owner), m_owner(owner), m_model(model), m_programIcon(std::move(programIcon)) {
    setObjectName(QStringLiteral("toolWindows"));
}

ToolWindows::~ToolWindows() {
    // The format viewer is closed here because nothing else would close it.
    CloseFormatViewer();
}

frm_Image* ToolWindows::PreviewWindow() const { return m_frmImage; }
frm_Attr* ToolWindows::AttrWindow() const { return m_frmAttr; }
frm_Format* ToolWindows::FormatWindow() const { return m_frmFormat; }
frm_Help* ToolWindows::HelpWindow() const { return m_frmHelp; }

void ToolWindows::Preview(int row, const QString& source) {
    // A negative row means no current row: no window opens.
    if (row < 0) return;
    if (!m_frmImage) {
        m_frmImage = new frm_Image(m_owner);
        // Stays true until the window reports Closed; FollowRow reads it to know whether to update
        // it.
        m_previewOpen = true;
        connect(m_frmImage, &frm_Image::Closed, this, [this] { m_previewOpen = false; });
        m_frmImage->show();
    }
    // An open window is reused and only gets the new row.
    CreateImageFile(row, source);
}

void ToolWindows::CreateImageFile(int row, const QString& source) {
    // A row outside the model loads nothing and leaves the window as it is.
    if (!m_frmImage || row < 0 || row >= m_model->rowCount()) return;
    // The task is made once and reused; its Loaded handler checks the QPointer, which is null once
    // the window is gone.
    if (!m_previewTask) {
        m_previewTask = std::make_unique<PreviewTask>();
        connect(m_previewTask.get(), &PreviewTask::Loaded, this,
                [this](const QString& title, int type, const QImage& image) {
                    if (m_frmImage) m_frmImage->PreviewImage(image, type, title);
                });
    }
    // The window shows loading until Loaded delivers the picture.
    m_frmImage->ShowLoading();
    m_previewTask->Request(ToCorePath(source), m_model->Info(row), m_model->CellText(row, ColName));
}

void ToolWindows::Properties(int row, const QString& source) {
    if (row < 0) return;
    if (!m_frmAttr) {
        m_frmAttr = new frm_Attr(m_owner);
        m_attrOpen = true;
        connect(m_frmAttr, &frm_Attr::Closed, this, [this] { m_attrOpen = false; });
        m_frmAttr->show();
    }
    std::vector<std::string> others;
    // Only a record that had several names is read again: a few records
    // (it and its folders), so the window follows rows without delay.
    if (row < m_model->rowCount() && m_model->Info(row).Links > 1 && !source.isEmpty()) {
        // The volume is opened again on each call; if that fails the list of other names stays
        // empty and the row is still shown.
        auto prepared = PrepareVolume(ToCorePath(source));
        if (prepared.ok()) others = OtherNames(*prepared.volume, m_model->Info(row));
    }
    // ListAttr itself ignores a row outside the model.
    m_frmAttr->ListAttr(*m_model, row, others);
}

void ToolWindows::FollowRow(int row, const QString& source) {
    // Only the windows still open follow the row.
    if (m_attrOpen) Properties(row, source);
    if (m_previewOpen) Preview(row, source);
}

void ToolWindows::FormatViewer() {
    // Without owner: it may go behind the main window and has its own
    // task-bar entry; the main window closes it at its own close.
    if (!m_frmFormat) {
        // The QPointer is null after the window is deleted, so the next use builds a new one.
        m_frmFormat = new frm_Format(m_owner, m_formatPlace);
        m_frmFormat->show();
    }
    BringToFront(m_frmFormat);
}

void ToolWindows::CloseFormatViewer() {
    if (!m_frmFormat) return;
    m_frmFormat->close();
    // Deleting through the QPointer leaves it null, so a second call returns at once and
    // FormatViewer later builds a fresh window.
    delete m_frmFormat.data();
}

void ToolWindows::HelpDoc() {
    if (!m_frmHelp) {
        // Only one help window exists at a time; it is created only while the QPointer is null.
        m_frmHelp = new frm_Help(m_owner);
        m_frmHelp->show();
    }
    BringToFront(m_frmHelp);  // a second use brings the open window forward
}

void ToolWindows::About() {
    frm_About dialog(m_programIcon, m_owner);
    // Modal: exec blocks until the dialog closes, and the dialog is destroyed when this returns.
    dialog.exec();
}

}  // namespace salvora::ui
