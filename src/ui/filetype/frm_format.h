// SPDX-License-Identifier: GPL-3.0-or-later
// frm_Format: the file format parser. Ordinary files, chosen in an open
// dialog or dropped onto the window, are identified by their first bytes and
// listed; selected ones can be renamed to the extension that fits, or copied
// as text.
#pragma once

#include <QDialog>
#include <QRect>
#include <QStringList>

#include <functional>
#include <optional>

#include "core/filetype/signature_table.h"

class QAction;
class QFrame;
class QMenu;
class QPushButton;
class QStandardItemModel;
class QTreeView;

namespace salvora::ui {

class CellToolTip;

class frm_Format : public QDialog {
    Q_OBJECT
public:
    // Shows the open dialog; returns the full paths chosen, none when cancelled.
    using FileChooser = std::function<QStringList(QWidget* owner, const QString& title)>;

    // A window without owner. It opens centred over `centreOver` until a
    // place has been stored in `place` at a close in the normal state; the
    // place outlives the window, for the rest of the run.
    frm_Format(const QWidget* centreOver, std::optional<QRect>& place);
    ~frm_Format() override;

    // Identifies the file and appends its row, whatever identification found.
    void ListFormat(const QString& strFileName);

    void SetFileChooser(FileChooser chooser) { m_chooseFiles = std::move(chooser); }
    QTreeView* List() const { return m_lvMain; }
    // The box that shows the whole text of a cut-off cell under the pointer.
    CellToolTip* ToolTip() const { return m_toolTip; }

    // The commands of the buttons and the context menu.
    void Test();
    void Restore();
    void Copy();
    void Clear();

    void done(int r) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Layout();
    void ShowContextMenu(const QPoint& globalPos);

    std::optional<QRect>& m_place;
    SignatureLines m_signatureLines;
    FileChooser m_chooseFiles;

    QStandardItemModel* m_model = nullptr;
    QTreeView* m_lvMain = nullptr;
    QFrame* m_fraMain = nullptr;
    QPushButton *m_cmdTest = nullptr, *m_cmdRestore = nullptr, *m_cmdClear = nullptr, *m_cmdClose = nullptr;
    CellToolTip* m_toolTip = nullptr;
    QMenu* m_mnuMain = nullptr;
    QAction *m_mnuRename = nullptr, *m_mnuCopy = nullptr;
};

}  // namespace salvora::ui
