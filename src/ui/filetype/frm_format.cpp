// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/filetype/frm_format.h"

#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>
#include <QUrl>

#include <array>

#include "core/filetype/identify.h"
#include "core/filetype/rename_rule.h"
#include "ui/design.h"
#include "ui/filetype/format_texts.h"
#include "ui/info/bring_to_front.h"
#include "ui/listview/cell_tooltip.h"
#include "ui/listview/lvw.h"
#include "ui/main/main_texts.h"
#include "ui/main/core_path.h"

namespace salvora::ui {
namespace {

namespace txt = text::format;

constexpr int kDesignWidth = 9660, kDesignHeight = 5250;
constexpr int kFrameWidth = 5895, kFrameHeight = 495;
constexpr int kButtonWidth = 1335, kButtonHeight = 315, kButtonTop = 120;
constexpr std::array<int, 4> kButtonLefts = {60, 1500, 2940, 4380};
constexpr std::array<int, 4> kColumnWidths = {5000, 1300, 1300, 1300};
// Below the list: the strip of buttons, and the height under which the list
// shrinks to nothing rather than to a negative height.
constexpr int kBelowList = 570, kMinClientHeight = 600, kFrameGap = 90;
// Window borders and title bar: the design's sizes are outer sizes.
constexpr int kBorderPx = 8, kTitlePx = 34;

std::string NativePath(const QString& path) { return ToCorePath(path); }

QStringList ChooseFiles(QWidget* owner, const QString& title) {
    // A shortcut or symbolic link chosen is returned as itself, not as its target.
    return QFileDialog::getOpenFileNames(owner, title, QString(), T(txt::kOpenFilter), nullptr,
                                         QFileDialog::DontResolveSymlinks);
}

}  // namespace

frm_Format::frm_Format(const QWidget* centreOver, std::optional<QRect>& place)
    : QDialog(nullptr), m_place(place), m_chooseFiles(ChooseFiles) {
    setObjectName(QStringLiteral("frm_Format"));
    setWindowTitle(T(txt::kCaption));
    setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_QuitOnClose, false);  // the main window alone ends the run
    setSizeGripEnabled(false);
    setAcceptDrops(true);
    if (centreOver) setWindowIcon(centreOver->windowIcon());

    m_model = new QStandardItemModel(0, 4, this);
    m_model->setHorizontalHeaderLabels(
        {T(txt::kColumnFile), T(txt::kColumnRealFormat), T(txt::kColumnHeader), T(txt::kColumnDescription)});
    m_lvMain = new QTreeView(this);
    m_lvMain->setObjectName(QStringLiteral("lvMain"));
    m_lvMain->setModel(m_model);
    m_lvMain->setRootIsDecorated(false);
    m_lvMain->setItemsExpandable(false);
    m_lvMain->setUniformRowHeights(true);
    m_lvMain->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_lvMain->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_lvMain->setAllColumnsShowFocus(true);
    m_lvMain->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_lvMain->setFrameShape(QFrame::Box);
    m_lvMain->setFrameShadow(QFrame::Plain);
    m_lvMain->header()->setStretchLastSection(false);
    m_lvMain->header()->setSectionsMovable(false);
    for (int c = 0; c < 4; ++c) m_lvMain->header()->resizeSection(c, Px(kColumnWidths[static_cast<size_t>(c)]));
    // The parser's header is flat whatever the main list's option says.
    SetLvwHeadFlat(m_lvMain, true);
    m_lvMain->viewport()->installEventFilter(this);
    // Paths are often longer than their column: a cut-off cell shows its
    // whole text below the row, as in the main list.
    m_toolTip = new CellToolTip(m_lvMain, this);
    m_lvMain->viewport()->setMouseTracking(true);

    m_fraMain = new QFrame(this);
    m_fraMain->setObjectName(QStringLiteral("fraMain"));
    m_fraMain->setFrameShape(QFrame::NoFrame);
    m_fraMain->resize(Px(kFrameWidth), Px(kFrameHeight));
    const struct {
        QPushButton** button;
        const char* name;
        const char* caption;
        void (frm_Format::*handler)();
    } buttons[4] = {
        {&m_cmdTest, "cmdTest", txt::kCmdTest, &frm_Format::Test},
        {&m_cmdRestore, "cmdRestore", txt::kCmdRestore, &frm_Format::Restore},
        {&m_cmdClear, "cmdClear", txt::kCmdClear, &frm_Format::Clear},
        {&m_cmdClose, "cmdClose", txt::kCmdClose, nullptr},
    };
    for (size_t i = 0; i < 4; ++i) {
        auto* b = new QPushButton(T(buttons[i].caption), m_fraMain);
        b->setObjectName(QString::fromLatin1(buttons[i].name));
        b->setGeometry(Px(kButtonLefts[i]), Px(kButtonTop), Px(kButtonWidth), Px(kButtonHeight));
        b->setAutoDefault(false);
        if (buttons[i].handler) connect(b, &QPushButton::clicked, this, buttons[i].handler);
        *buttons[i].button = b;
    }
    m_cmdTest->setDefault(true);  // Enter; Esc closes the dialog as its Cancel
    connect(m_cmdClose, &QPushButton::clicked, this, &QDialog::reject);

    m_mnuMain = new QMenu(T(txt::kMnuMain), this);  // never in a menu bar: the list's context menu
    m_mnuMain->setObjectName(QStringLiteral("mnuMain"));
    m_mnuRename = m_mnuMain->addAction(T(txt::kMnuRename));
    m_mnuRename->setObjectName(QStringLiteral("mnuRename"));
    m_mnuCopy = m_mnuMain->addAction(T(txt::kMnuCopy));
    m_mnuCopy->setObjectName(QStringLiteral("mnuCopy"));
    connect(m_mnuRename, &QAction::triggered, this, &frm_Format::Restore);
    connect(m_mnuCopy, &QAction::triggered, this, &frm_Format::Copy);

    resize(Px(kDesignWidth) - kBorderPx, Px(kDesignHeight) - kTitlePx);
    if (m_place) {
        move(m_place->topLeft());
        resize(m_place->size());
    } else {
        CentreOver(this, centreOver);
    }
    m_signatureLines = LoadSignatureTable();
}

frm_Format::~frm_Format() = default;

void frm_Format::ListFormat(const QString& strFileName) {
    FormatResult result;
    // The row is added whatever identification found: a file that could not
    // be examined shows what was filled before the failure.
    IdentifyFile(NativePath(strFileName), m_signatureLines, result);
    QList<QStandardItem*> row;
    for (const QString& cell : {strFileName, QString::fromStdString(result.RealFormat),
                                QString::fromStdString(result.HeaderHex), QString::fromStdString(result.Description)}) {
        auto* item = new QStandardItem(cell);
        item->setEditable(false);
        row.append(item);
    }
    m_model->appendRow(row);
    // The list does not start with a selected row.
    if (m_model->rowCount() == 1) ClearLvwSelectedItem(m_lvMain);
}

void frm_Format::Test() {
    const QStringList files = m_chooseFiles(this, T(txt::kOpenTitle));
    for (const QString& path : files) ListFormat(path);
    ClearLvwSelectedItem(m_lvMain);
}

void frm_Format::Restore() {
    if (GetLvwSelCount(m_lvMain) == 0) {
        QMessageBox::warning(this, T(text::kAppTitle), T(txt::kNoSelection));
        return;
    }
    m_toolTip->Clear();  // a renamed row's text changes under it
    const QItemSelectionModel* sel = m_lvMain->selectionModel();
    bool renamedOrFailed = false;
    for (int r = 0; r < m_model->rowCount(); ++r) {
        if (!sel->isRowSelected(r, {})) continue;
        QStandardItem* path = m_model->item(r, 0);
        const RenameResult result = RenameToFormat(NativePath(path->text()), m_model->item(r, 1)->text().toStdString());
        if (result.Outcome == RenameOutcome::Renamed) {
            // The row follows its file, so that renaming again finds it.
            path->setText(FromCorePath(result.NewPath));
            renamedOrFailed = true;
        } else if (result.Outcome == RenameOutcome::Failed) {
            // A file of the new name exists, or the file is gone: it keeps
            // its name, and the closing message asks the user to check.
            renamedOrFailed = true;
        }
    }
    QMessageBox::information(this, T(text::kAppTitle), T(renamedOrFailed ? txt::kRenameDone : txt::kNothingToRename));
}

void frm_Format::Copy() {
    QGuiApplication::clipboard()->setText(GetLvwText(m_lvMain, 30, false, true));
}

void frm_Format::Clear() {
    m_toolTip->Clear();
    m_model->removeRows(0, m_model->rowCount());
}

void frm_Format::done(int r) {
    // Every way of closing passes here: Close, Esc and the title bar.
    if (!(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)))
        m_place = QRect(pos(), size());
    QDialog::done(r);
}

void frm_Format::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    Layout();
}

void frm_Format::Layout() {
    const int w = width(), h = height();
    const int listHeight = h > Px(kMinClientHeight) ? h - Px(kBelowList) : 1;
    m_lvMain->setGeometry(0, 0, w, listHeight);
    m_fraMain->move(w - m_fraMain->width(), listHeight + Px(kFrameGap));
}

void frm_Format::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void frm_Format::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void frm_Format::dropEvent(QDropEvent* event) {
    // Listed in the order the drop gives them; what is not a local file
    // (a web address) has no bytes here to examine.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) ListFormat(url.toLocalFile());
    event->acceptProposedAction();
}

bool frm_Format::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_lvMain->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            const auto* e = static_cast<QMouseEvent*>(event);
            if (m_lvMain->indexAt(e->position().toPoint()).isValid()) m_toolTip->Show(e->globalPosition().toPoint());
            else m_toolTip->Clear();
        } else if (event->type() == QEvent::Leave) {
            m_toolTip->Clear();
        } else if (event->type() == QEvent::MouseButtonPress) {
            const auto* e = static_cast<QMouseEvent*>(event);
            if (!m_lvMain->indexAt(e->position().toPoint()).isValid())
                m_lvMain->selectionModel()->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
        } else if (event->type() == QEvent::MouseButtonRelease) {
            const auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() == Qt::RightButton) ShowContextMenu(e->globalPosition().toPoint());
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frm_Format::ShowContextMenu(const QPoint& globalPos) {
    const bool on = m_model->rowCount() > 0 && GetLvwSelCount(m_lvMain) > 0;
    m_mnuRename->setEnabled(on);
    m_mnuCopy->setEnabled(on);
    m_mnuMain->popup(globalPos);  // shown also with both entries disabled
}

}  // namespace salvora::ui
