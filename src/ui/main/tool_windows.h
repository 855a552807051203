// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's tool windows: the preview and the properties window,
// which follow the current row while open, the format parser, help and
// About.
#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <memory>
#include <optional>

class QWidget;

namespace salvora::ui {

class PreviewTask;
class ResultModel;
class frm_Attr;
class frm_Format;
class frm_Help;
class frm_Image;

class ToolWindows : public QObject {
    Q_OBJECT
public:
    ToolWindows(QWidget* owner, ResultModel* model, QIcon programIcon);
    ~ToolWindows() override;

    // Preview of the model row's file, read from `source`; opens the window.
    void Preview(int row, const QString& source);
    // Loads the row's picture into the open preview.
    void CreateImageFile(int row, const QString& source);
    // `source`: the scanned source, read again for a file's other names.
    void Properties(int row, const QString& source = {});
    // Another row became current: the open preview and properties show it.
    void FollowRow(int row, const QString& source);

    void FormatViewer();
    void HelpDoc();
    void About();
    // The format parser has no owner, so nothing else would close it; it
    // keeps its place in the main window, so it must not outlive it.
    void CloseFormatViewer();

    frm_Image* PreviewWindow() const;
    frm_Attr* AttrWindow() const;
    frm_Format* FormatWindow() const;
    frm_Help* HelpWindow() const;

private:
    QWidget* m_owner;
    ResultModel* m_model;
    QIcon m_programIcon;
    std::unique_ptr<PreviewTask> m_previewTask;
    QPointer<frm_Image> m_frmImage;
    QPointer<frm_Attr> m_frmAttr;
    bool m_previewOpen = false, m_attrOpen = false;
    QPointer<frm_Format> m_frmFormat;
    std::optional<QRect> m_formatPlace;  // kept for the run, never written
    QPointer<frm_Help> m_frmHelp;
};

}  // namespace salvora::ui
