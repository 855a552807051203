// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/disk/frm_disk.h"

#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include <algorithm>
#include <functional>

#include "core/text/file_time.h"
#include "ui/design.h"
#include "ui/disk/disk_texts.h"
#include "ui/listview/lvw.h"
#include "ui/main/main_texts.h"
#include "ui/main/core_path.h"

namespace salvora::ui {
namespace {

// The dialog was designed in twips; 15 twips make a pixel at 96 dpi. The
// design's size is the inner size: its buttons sit 4200 twips down.
constexpr int kWidth = 3375, kHeight = 4590;
constexpr int kListHeight = 4035;
constexpr int kPartitionColumn = 2000, kFileSystemColumn = 1000;
constexpr int kButtonTop = 4200, kButtonWidth = 1035, kButtonHeight = 315;
constexpr int kOkLeft = 1080, kCancelLeft = 2220;
// The image button has the strip left of OK to itself.
constexpr int kImageLeft = 60, kImageWidth = 960;

// Room a cell's text needs beside it on either side, in pixels (the styles'
// item margin).
constexpr int kCellMargin = 6;

constexpr int kSourceRole = Qt::UserRole;
constexpr int kNeedsAdminRole = Qt::UserRole + 1;

// imMain's one picture: a drive, shown on every row.
QIcon DriveIcon() {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(70, 70, 70), 1));
    p.setBrush(QColor(200, 200, 205));
    p.drawRoundedRect(QRectF(1.5, 4.5, 13, 7), 1.5, 1.5);
    p.setPen(QPen(QColor(150, 150, 155), 1));
    p.drawLine(QPointF(3, 9.5), QPointF(9, 9.5));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 170, 60));
    p.drawRect(QRectF(11, 8.5, 2, 1.5));
    p.end();
    return QIcon(pm);
}

// Without full-row select only the first cell of the chosen row shows as
// chosen, as in a report list.
class FirstCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem o(option);
        if (index.column() > 0) o.state &= ~QStyle::State_Selected;
        QStyledItemDelegate::paint(p, o, index);
    }
};

// The partition list: every press drops the chosen row before the view
// acts on it, so a press on empty space leaves none; a double click
// anywhere, empty space included, is OK.
class DiskList : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;
    std::function<void()> onDoubleClick;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    // Qt makes the first row current when a list without one gets the
    // focus; here no row is preselected, and Down then chooses the first.
    void focusInEvent(QFocusEvent* event) override {
        const bool hadCurrent = currentIndex().isValid();
        QTreeWidget::focusInEvent(event);
        if (!hadCurrent) selectionModel()->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        QTreeWidget::mouseDoubleClickEvent(event);
        if (event->button() == Qt::LeftButton && onDoubleClick) onDoubleClick();
    }
};

void DiskList::mousePressEvent(QMouseEvent* event) {
    ClearLvwSelectedItem(this);
    QTreeWidget::mousePressEvent(event);
}

}  // namespace

DiskSources SystemDiskSources() {
    DiskSources s;
    s.enumDisks = [] { return EnumDisks(); };
    s.pickImage = [](QWidget* parent) {
        return QFileDialog::getOpenFileName(parent, T(text::kPickImage), {}, T(text::kImageFilter));
    };
    s.launch = LaunchDetached;
    return s;
}

frm_Disk::frm_Disk(QWidget* owner, DiskSources sources)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_sources(std::move(sources)) {
    setObjectName(QStringLiteral("frm_Disk"));
    setWindowTitle(T(text::kDiskCaption));
    if (owner) setWindowIcon(owner->window()->windowIcon());
    setFixedSize(Px(kWidth), Px(kHeight));
    setModal(true);

    auto* list = new DiskList(this);
    list->onDoubleClick = [this] { cmdOk_Click(); };
    m_lvMain = list;
    m_lvMain->setObjectName(QStringLiteral("lvMain"));
    // A report list: no tree, one chosen row, names not editable.
    m_lvMain->setRootIsDecorated(false);
    m_lvMain->setItemsExpandable(false);
    m_lvMain->setUniformRowHeights(true);
    m_lvMain->setSelectionMode(QAbstractItemView::SingleSelection);
    m_lvMain->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_lvMain->setAllColumnsShowFocus(false);
    m_lvMain->setItemDelegate(new FirstCellDelegate(m_lvMain));
    m_lvMain->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_lvMain->setFrameStyle(QFrame::Panel | QFrame::Raised);  // the dialog frame the list is given
    m_lvMain->setIconSize(QSize(16, 16));
    // Rows of one image differ only at the end: "(disk.img #1)", "(disk.img #2)".
    m_lvMain->setTextElideMode(Qt::ElideMiddle);
    m_lvMain->setGeometry(0, 0, width(), Px(kListHeight));
    m_lvMain->setHeaderLabels({T(text::kDiskColumnPartition), T(text::kDiskColumnFileSystem)});
    QHeaderView* header = m_lvMain->header();
    header->setStretchLastSection(false);
    header->setSectionsMovable(false);
    header->resizeSection(0, Px(kPartitionColumn));
    header->resizeSection(1, Px(kFileSystemColumn));
    // Rows of devices this user may not read offer a run with administrator rights.
    m_lvMain->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_lvMain, &QWidget::customContextMenuRequested, this, &frm_Disk::ShowRowMenu);

    auto button = [this](const char* name, const char* caption, int left, int width) {
        auto* b = new QPushButton(T(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(Px(left), Px(kButtonTop), Px(width), Px(kButtonHeight));
        return b;
    };
    m_cmdImage = button("cmdImage", text::kDiskImage, kImageLeft, kImageWidth);
    m_cmdOk = button("cmdOk", text::kDiskOk, kOkLeft, kButtonWidth);
    m_cmdCancel = button("cmdCancel", text::kDiskCancel, kCancelLeft, kButtonWidth);
    m_cmdOk->setDefault(true);  // Enter; Esc rejects the dialog as its cancel key
    connect(m_cmdOk, &QPushButton::clicked, this, &frm_Disk::cmdOk_Click);
    connect(m_cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_cmdImage, &QPushButton::clicked, this, &frm_Disk::cmdImage_Click);

    ListDisk();
    m_lvMain->setFocus();
}

QTreeWidgetItem* frm_Disk::AddRow(const DiskInfo& disk) {
    static const QIcon icon = DriveIcon();
    auto* item = new QTreeWidgetItem(m_lvMain);
    // Paths and image names are in the file system's encoding.
    QString text = u'(' + FromCorePath(disk.Drive) + u')';
    if (disk.Snapshot)
        text += u' ' + T(text::kDiskSnapshot) + u' ' + QString::number(disk.Snapshot) + QStringLiteral(" · ") +
                QString::fromStdString(FormatFileTime(disk.SnapshotCreated)).left(16);
    item->setText(0, text);
    item->setToolTip(0, text);  // a long image name outgrows its column
    item->setIcon(0, icon);
    item->setText(1, QString::fromStdString(disk.FileSystem));
    item->setData(0, kSourceRole, FromCorePath(disk.Source));
    if (disk.NeedsAdmin) {
        // The hint takes the file system's cell; udev's name for it, where
        // known, stays in the cell's tooltip.
        const QString fileSystem = QString::fromStdString(disk.FileSystem);
        item->setText(1, T(text::kDiskNeedsAdmin));
        item->setToolTip(1, fileSystem.isEmpty() ? T(text::kDiskNeedsAdmin)
                                                 : fileSystem + u'\uff08' + T(text::kDiskNeedsAdmin) + u'\uff09');
        item->setData(0, kNeedsAdminRole, true);
    }
    return item;
}

void frm_Disk::ListDisk() {
    m_lvMain->clear();
    bool needsAdmin = false;
    if (m_sources.enumDisks)
        for (const DiskInfo& disk : m_sources.enumDisks()) needsAdmin |= AddRow(disk)->data(0, kNeedsAdminRole).toBool();
    ClearLvwSelectedItem(m_lvMain);
    // "需要管理员权限" is wider than the file system column: that column
    // grows to show it whole and the partition column gives up the room, so
    // that the list still needs no sideways scrolling.
    QHeaderView* header = m_lvMain->header();
    const int hint = m_lvMain->fontMetrics().horizontalAdvance(T(text::kDiskNeedsAdmin)) + 2 * kCellMargin;
    const int fileSystem = needsAdmin ? std::max(Px(kFileSystemColumn), hint) : Px(kFileSystemColumn);
    const int inner = m_lvMain->width() - 2 * m_lvMain->frameWidth();
    header->resizeSection(1, fileSystem);
    header->resizeSection(0, needsAdmin ? std::min(Px(kPartitionColumn), inner - fileSystem) : Px(kPartitionColumn));
}

void frm_Disk::cmdOk_Click() {
    const QList<QTreeWidgetItem*> chosen = m_lvMain->selectedItems();
    if (chosen.isEmpty()) {
        auto* box = new QMessageBox(QMessageBox::Warning, T(text::kAppTitle), T(text::kDiskNoSelection),
                                    QMessageBox::Ok, this);
        box->setObjectName(QStringLiteral("msgNoSelection"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        return;
    }
    // The whole text between the parentheses names the row ("C:",
    // "/dev/sdb1", "disk.img #2"); the row keeps what opens it.
    const QString source = chosen.first()->data(0, kSourceRole).toString();
    if (chosen.first()->data(0, kNeedsAdminRole).toBool()) {
        // A scan from here could only fail to open the device: offer the run
        // that can read it.
        auto* box = new QMessageBox(QMessageBox::Information, T(text::kAppTitle), T(text::kDiskNeedsAdmin),
                                    QMessageBox::NoButton, this);
        box->setObjectName(QStringLiteral("msgNeedsAdmin"));
        QPushButton* run = box->addButton(T(text::kDiskRunAsAdmin), QMessageBox::AcceptRole);
        run->setObjectName(QStringLiteral("cmdRunAsAdmin"));
        box->addButton(T(text::kDiskCancel), QMessageBox::RejectRole);
        box->setDefaultButton(run);
        box->setAttribute(Qt::WA_DeleteOnClose);
        connect(run, &QPushButton::clicked, this, [this, source] { RunAsAdmin(source); });
        box->open();
        return;
    }
    m_strDisk = source;
    accept();
}

void frm_Disk::ShowRowMenu(const QPoint& at) {
    QTreeWidgetItem* item = m_lvMain->itemAt(at);
    if (!item || !item->data(0, kNeedsAdminRole).toBool()) return;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("mnuDiskRow"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* run = menu->addAction(T(text::kDiskRunAsAdmin));
    run->setObjectName(QStringLiteral("mnuRunAsAdmin"));
    const QString source = item->data(0, kSourceRole).toString();
    connect(run, &QAction::triggered, this, [this, source] { RunAsAdmin(source); });
    menu->popup(m_lvMain->viewport()->mapToGlobal(at));
}

void frm_Disk::RunAsAdmin(const QString& source) {
    if (!m_sources.launch || !m_sources.launch(RunAsAdminCommand(source))) {
        auto* box = new QMessageBox(QMessageBox::Warning, T(text::kAppTitle), T(text::kDiskRunAsAdminFailed),
                                    QMessageBox::Ok, this);
        box->setObjectName(QStringLiteral("msgRunAsAdminFailed"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        return;
    }
    // The new run reads the settings file once pkexec has asked for the
    // password; this one writes it now, as it closes.
    reject();
    if (QWidget* owner = parentWidget()) owner->window()->close();
}

void frm_Disk::cmdImage_Click() {
    if (!m_sources.pickImage) return;
    const QString path = m_sources.pickImage(this);
    if (path.isEmpty()) return;
    const std::vector<DiskInfo> volumes = EnumImage(ToCorePath(path));
    if (volumes.size() == 1) {  // one volume, or a file that cannot be read: the scan says which
        m_strDisk = FromCorePath(volumes.front().Source);
        accept();
        return;
    }
    // A whole-disk image: its partitions join the list, the first NTFS one
    // chosen, so that Enter scans it.
    QTreeWidgetItem* first = nullptr;
    for (const DiskInfo& volume : volumes) {
        const QString source = FromCorePath(volume.Source);
        QTreeWidgetItem* item = nullptr;
        for (int i = 0; i < m_lvMain->topLevelItemCount() && !item; ++i)
            if (m_lvMain->topLevelItem(i)->data(0, kSourceRole).toString() == source) item = m_lvMain->topLevelItem(i);
        if (!item) item = AddRow(volume);
        if (!first && volume.FileSystem == "NTFS") first = item;
    }
    ClearLvwSelectedItem(m_lvMain);
    if (first) {
        m_lvMain->setCurrentItem(first);
        m_lvMain->scrollToItem(first);
    }
    m_lvMain->setFocus();
}

}  // namespace salvora::ui
