// SPDX-License-Identifier: GPL-3.0-or-later
// The partition dialog, offscreen: its rows from a made-up drive list or a
// made-up sysfs tree, the selection rules, OK without a row, Enter, Esc, disk
// images added by "映像文件...", and scans started from it in the main window.
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <fstream>
#include <functional>

#include "core/fixtures.h"
#include "core/settings/settings.h"
#include "core/snapshot/shadow_copy.h"
#include "core/text/file_time.h"
#include "ui/disk/frm_disk.h"
#include "ui/disk/run_as_admin.h"
#include "ui/listview/result_list.h"
#include "ui/listview/result_model.h"
#include "ui/main/frm_main.h"

using namespace salvora;
using namespace salvora::ui;

namespace {

// A drive of each kind: a letter, a device whose text is far longer than
// two characters, a partition of a whole-disk image.
const std::vector<DiskInfo> kDrives = {
    {"C:", "NTFS", "C:"},
    {"/dev/sdb1", "", "/dev/sdb1"},
    {"disk.img #2", "NTFS", "/images/disk.img#2"},
};

// Each call to enumDisks hands back the same copied list, and pickImage stands for the "映像文件..."
// file dialog. An empty image path is what a cancelled file dialog gives, as the last part of
// wholeDiskImageListsItsPartitions shows. launch is left as DiskSources has it.
DiskSources Fixed(std::vector<DiskInfo> drives, QString image = {}) {
    DiskSources s;
    s.enumDisks = [drives] { return drives; };
    s.pickImage = [image](QWidget*) { return image; };
    return s;
}

// Devices this user may not read, beside one that can be read.
const std::vector<DiskInfo> kGuarded = {
    {"/dev/sda1", "NTFS", "/dev/sda1", true},
    {"/dev/sdb", "", "/dev/sdb", true},
    {"/dev/sdc1", "NTFS", "/dev/sdc1"},
};

// Records what the dialog would start instead of starting it.
struct Launches {
    // Every command the dialog tried to start, in the order it tried them, so a test can count
    // launches and check their arguments.
    QList<LaunchCommand> commands;
    // The value launch reports back; false makes the dialog take the start as failed, as in
    // runAsAdminThatCannotStart.
    bool succeed = true;
    // Replaces only launch and keeps enumDisks and pickImage. The lambda captures this, so this
    // Launches must outlive the dialog or window given the sources.
    DiskSources Into(DiskSources s) {
        s.launch = [this](const LaunchCommand& c) {
            commands << c;
            return succeed;
        };
        return s;
    }
};

// Unpacks a fixture archive and gives its path, or an empty string when the archive is not there,
// which the callers check before going on.
QString Image(const char* archive) { return QString::fromStdString(test::UnpackedImage(archive)); }

// Finds the list by object name, so it works on the dialog itself and on the modal widget that
// WhenModal hands over; null if no such list exists.
QTreeWidget* List(QWidget& d) { return d.findChild<QTreeWidget*>(QStringLiteral("lvMain")); }
QPushButton* Button(QWidget& d, const char* name) { return d.findChild<QPushButton*>(QString::fromLatin1(name)); }

// The centre of the row's rectangle, in the viewport's coordinates, which is where QTest mouse
// events sent to viewport() are aimed.
QPoint RowPoint(QTreeWidget* lv, int row) { return lv->visualItemRect(lv->topLevelItem(row)).center(); }
// Five pixels in from the left and three above the viewport's bottom. With the short lists these
// tests use, a press there lands below the last row and on no item.
QPoint EmptyPoint(QTreeWidget* lv) { return {5, lv->viewport()->height() - 3}; }

// Texts of one column for every top-level row, top to bottom, so a whole column is compared at
// once.
QStringList RowTexts(QTreeWidget* lv, int column) {
    QStringList texts;
    for (int i = 0; i < lv->topLevelItemCount(); ++i) texts << lv->topLevelItem(i)->text(column);
    return texts;
}

// The row of the selected item, or -1 when nothing is selected; the list allows single selection
// only, so the first selected item is the only one.
int ChosenRow(QTreeWidget* lv) {
    const QList<QTreeWidgetItem*> chosen = lv->selectedItems();
    return chosen.isEmpty() ? -1 : lv->indexOfTopLevelItem(chosen.first());
}

// The ways of saying OK.
enum class Ok { Button, DoubleClick, Enter };

// row -1 means no row is chosen before saying OK; otherwise the row is clicked first, except that
// a double click lands on the row itself.
void SayOk(frm_Disk& d, Ok how, int row) {
    QTreeWidget* lv = List(d);
    switch (how) {
    case Ok::Button:
        if (row >= 0) QTest::mouseClick(lv->viewport(), Qt::LeftButton, {}, RowPoint(lv, row));
        QTest::mouseClick(Button(d, "cmdOk"), Qt::LeftButton);
        break;
    case Ok::DoubleClick: {
        // Press, release, then the second press arrives as a double click.
        const QPoint at = row >= 0 ? RowPoint(lv, row) : EmptyPoint(lv);
        QTest::mouseClick(lv->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(lv->viewport(), Qt::LeftButton, {}, at);
        break;
    }
    case Ok::Enter:
        if (row >= 0) QTest::mouseClick(lv->viewport(), Qt::LeftButton, {}, RowPoint(lv, row));
        // Return must reach the list itself, which only happens while it has keyboard focus.
        lv->setFocus();
        QTest::keyClick(lv, Qt::Key_Return);
        break;
    }
}

// Runs `drive` on the first modal dialog that opens, then lets it go on.
void WhenModal(std::function<void(QWidget*)> drive) {
    // A zero-delay timer runs once the event loop turns. That happens inside the modal dialog's
    // own loop, started when the test triggers the action, so the test can drive a dialog whose
    // exec() has not returned. A failing QVERIFY here leaves the lambda only, but QtTest still
    // records the failure.
    QTimer::singleShot(0, [drive] {
        QWidget* modal = QApplication::activeModalWidget();
        QVERIFY(modal);
        drive(modal);
    });
}

// A fake sysfs and udev tree in a temporary folder, removed when the tree goes out of scope.
struct SysfsTree {
    QTemporaryDir dir;
    // Creates any missing parent folders, then writes the text followed by a newline, as sysfs
    // attribute files end in one.
    void Put(const QString& path, const std::string& text) {
        const QString full = dir.filePath(path);
        QDir().mkpath(QFileInfo(full).path());
        std::ofstream(full.toStdString()) << text << "\n";
    }
};

}  // namespace

// Lets Ok be a column type for QTest::addColumn and QFETCH.
Q_DECLARE_METATYPE(Ok)

class TestDisk : public QObject {
    Q_OBJECT
private slots:
    void windowAndRows();
    void rowsFromSysfs();
    void pressClearsTheChoiceFirst();
    // QtTest runs each _data slot first to fill the rows that the slot of the same name then runs
    // once each.
    void okWithoutRow_data();
    void okWithoutRow();
    void okHandsOnTheWholeDriveText_data();
    void okHandsOnTheWholeDriveText();
    void arrowKeysChooseFromTheTop();
    void escAndCancelCloseWithoutChoice();
    void wholeDiskImageListsItsPartitions();
    void singleVolumeImageIsChosenAtOnce();
    void startScanFromImage();
    void shadowCopiesAreRowsAndTheirFilesJoinTheScan();
    void startScanOfUnreadableDevice();
    void cancelStartsNoScan();
    void rowsTheUserMayNotRead();
    void runAsAdminCommand_data();
    void runAsAdminCommand();
    void runAsAdminRestartsTheProgram_data();
    void runAsAdminRestartsTheProgram();
    void runAsAdminThatCannotStart();
};

void TestDisk::windowAndRows() {
    QWidget owner;
    // The owner's icon is set so that the dialog's icon can be checked against it below.
    owner.setWindowIcon(QIcon(QPixmap(32, 32)));
    frm_Disk d(&owner, Fixed(kDrives));
    QCOMPARE(d.windowTitle(), QStringLiteral("选择分区"));
    QVERIFY(d.isModal());
    QCOMPARE(d.size(), QSize(225, 306));
    // Equal minimum and maximum sizes mean the user cannot resize the dialog.
    QCOMPARE(d.minimumSize(), d.maximumSize());  // fixed border
    QVERIFY(!(d.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    // Equal cache keys mean the dialog shows the very icon of its owner.
    QCOMPARE(d.windowIcon().cacheKey(), owner.windowIcon().cacheKey());

    QTreeWidget* lv = List(d);
    QVERIFY(lv);
    QCOMPARE(lv->geometry(), QRect(0, 0, 225, 269));
    QCOMPARE(lv->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(lv->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(lv->headerItem()->text(0), QStringLiteral("分区"));
    QCOMPARE(lv->headerItem()->text(1), QStringLiteral("文件系统"));
    QCOMPARE(lv->header()->sectionSize(0), 133);
    QCOMPARE(lv->header()->sectionSize(1), 66);

    // The Drive text goes inside the parentheses whole, however long it is, as for "/dev/sdb1".
    QCOMPARE(RowTexts(lv, 0), QStringList({"(C:)", "(/dev/sdb1)", "(disk.img #2)"}));
    QCOMPARE(RowTexts(lv, 1), QStringList({"NTFS", "", "NTFS"}));
    for (int i = 0; i < lv->topLevelItemCount(); ++i) QVERIFY(!lv->topLevelItem(i)->icon(0).isNull());
    // Neither a selection nor a current index at first, which is why Down picks the first row in
    // arrowKeysChooseFromTheTop.
    QVERIFY(lv->selectedItems().isEmpty());
    QVERIFY(!lv->currentIndex().isValid());

    const struct {
        const char* name;
        const char* caption;
        QRect geometry;
    } buttons[] = {
        {"cmdOk", "确定", {72, 280, 69, 21}},
        {"cmdCancel", "取消", {148, 280, 69, 21}},
        {"cmdImage", "映像文件...", {4, 280, 64, 21}},
    };
    // Each button is found by its object name, then its caption and position are compared.
    for (const auto& b : buttons) {
        QPushButton* button = Button(d, b.name);
        QVERIFY2(button, b.name);
        QCOMPARE(button->text(), QString::fromUtf8(b.caption));
        QCOMPARE(button->geometry(), b.geometry);
    }
    QVERIFY(Button(d, "cmdOk")->isDefault());

    // Each opening lists afresh.
    std::vector<DiskInfo> later = kDrives;
    // The second dialog, built from two drives, lists two, so the drive list is read for each
    // dialog and not kept from the first.
    later.pop_back();
    frm_Disk again(&owner, Fixed(later));
    QCOMPARE(List(again)->topLevelItemCount(), 2);
}

// Linux drives come from sysfs with udev's file system type; the text
// inside the parentheses is the device path.
void TestDisk::rowsFromSysfs() {
    SysfsTree t;
    // sdb is the whole disk and sdb2 a partition on it. Only sdb2's device number, 8:18, has a
    // udev entry, so only it gets a file system.
    t.Put("block/sdb/size", "2097152");
    t.Put("block/sdb/dev", "8:16");
    t.Put("block/sdb2/size", "2095104");
    t.Put("block/sdb2/dev", "8:18");
    t.Put("udev/b8:18", "E:ID_FS_TYPE=ntfs");
    // The third root, which does not exist, is the folder the device names are joined to, as the
    // expected row texts show.
    const EnumRoots roots{t.dir.filePath("block").toStdString(), t.dir.filePath("udev").toStdString(),
                          "/nonexistent-dev"};
    DiskSources s;
    s.enumDisks = [roots] { return EnumDisks(roots); };
    frm_Disk d(nullptr, s);
    QCOMPARE(RowTexts(List(d), 0), QStringList({"(/nonexistent-dev/sdb)", "(/nonexistent-dev/sdb2)"}));
    // udev gives "ntfs" and the row shows "NTFS"; sdb has no udev entry and so has an empty cell.
    QCOMPARE(RowTexts(List(d), 1), QStringList({"", "NTFS"}));
}

void TestDisk::pressClearsTheChoiceFirst() {
    frm_Disk d(nullptr, Fixed(kDrives));
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QTreeWidget* lv = List(d);
    QTest::mouseClick(lv->viewport(), Qt::LeftButton, {}, RowPoint(lv, 1));
    QCOMPARE(ChosenRow(lv), 1);
    QTest::mouseClick(lv->viewport(), Qt::LeftButton, {}, RowPoint(lv, 2));
    QCOMPARE(ChosenRow(lv), 2);
    // A press on empty space clears both the selection and the current index.
    QTest::mouseClick(lv->viewport(), Qt::LeftButton, {}, EmptyPoint(lv));
    QCOMPARE(ChosenRow(lv), -1);
    QVERIFY(!lv->currentIndex().isValid());
    // A right press on a row clears and chooses it as well.
    QTest::mouseClick(lv->viewport(), Qt::RightButton, {}, RowPoint(lv, 0));
    // Whatever the right press chose, the left press on empty space must clear it again.
    QTest::mouseClick(lv->viewport(), Qt::LeftButton, {}, EmptyPoint(lv));
    QCOMPARE(ChosenRow(lv), -1);
}

void TestDisk::okWithoutRow_data() {
    QTest::addColumn<Ok>("how");
    QTest::addColumn<bool>("empty");  // no drive listed at all
    QTest::newRow("OK, no row chosen") << Ok::Button << false;
    QTest::newRow("double click on empty space") << Ok::DoubleClick << false;
    QTest::newRow("Enter, no row chosen") << Ok::Enter << false;
    // With no drive at all, OK still warns instead of closing the dialog.
    QTest::newRow("OK, no drive listed") << Ok::Button << true;
}

void TestDisk::okWithoutRow() {
    QFETCH(Ok, how);
    QFETCH(bool, empty);
    // The dialog is shown before OK is said so that mouse and key events reach real widgets.
    frm_Disk d(nullptr, Fixed(empty ? std::vector<DiskInfo>{} : kDrives));
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    SayOk(d, how, -1);
    // The warning is looked up as soon as the click returns, so it has to be a child of the dialog
    // that is open without blocking the click.
    auto* box = d.findChild<QMessageBox*>(QStringLiteral("msgNoSelection"));
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("没有选择"));
    QCOMPARE(box->windowTitle(), QStringLiteral("Salvora"));
    QCOMPARE(box->icon(), QMessageBox::Warning);
    QVERIFY(d.isVisible());
    QCOMPARE(d.result(), int(QDialog::Rejected));
    QCOMPARE(d.ChosenSource(), QString());
    // Closes the warning so that it does not outlive the test row.
    box->accept();
}

void TestDisk::okHandsOnTheWholeDriveText_data() {
    QTest::addColumn<Ok>("how");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("source");
    const struct {
        const char* name;
        Ok how;
    } ways[] = {{"OK", Ok::Button}, {"double click", Ok::DoubleClick}, {"Enter", Ok::Enter}};
    // Three ways times three drives make nine rows, named after the way and the Drive text, for
    // example "OK C:".
    for (const auto& w : ways)
        for (int row = 0; row < int(kDrives.size()); ++row)
            QTest::addRow("%s %s", w.name, kDrives[size_t(row)].Drive.c_str())
                << w.how << row << QString::fromStdString(kDrives[size_t(row)].Source);
}

void TestDisk::okHandsOnTheWholeDriveText() {
    QFETCH(Ok, how);
    QFETCH(int, row);
    QFETCH(QString, source);
    frm_Disk d(nullptr, Fixed(kDrives));
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    SayOk(d, how, row);
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QVERIFY(!d.isVisible());
    QCOMPARE(d.ChosenSource(), source);
    // A successful OK must not have raised the warning on its way.
    QVERIFY(!d.findChild<QMessageBox*>(QStringLiteral("msgNoSelection")));
}

// The list opens with no current row either, so Down chooses the first one.
void TestDisk::arrowKeysChooseFromTheTop() {
    frm_Disk d(nullptr, Fixed(kDrives));
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QTreeWidget* lv = List(d);
    // The list holds focus as soon as the dialog shows, so arrow keys reach it without a click.
    QVERIFY(lv->hasFocus());
    QVERIFY(!lv->currentIndex().isValid());
    QTest::keyClick(lv, Qt::Key_Down);
    QCOMPARE(ChosenRow(lv), 0);
    QTest::keyClick(lv, Qt::Key_Down);
    // Down twice goes from no row to row 0 and then to row 1, so Return gives "/dev/sdb1".
    QTest::keyClick(lv, Qt::Key_Return);
    QCOMPARE(d.ChosenSource(), QStringLiteral("/dev/sdb1"));
}

void TestDisk::escAndCancelCloseWithoutChoice() {
    for (bool esc : {true, false}) {
        frm_Disk d(nullptr, Fixed(kDrives));
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QTreeWidget* lv = List(d);
        // A row is chosen first so the test shows that closing drops a choice already made, not
        // only an empty one.
        QTest::mouseClick(lv->viewport(), Qt::LeftButton, {}, RowPoint(lv, 0));
        if (esc) QTest::keyClick(lv, Qt::Key_Escape);
        else QTest::mouseClick(Button(d, "cmdCancel"), Qt::LeftButton);
        QVERIFY(!d.isVisible());
        QCOMPARE(d.result(), int(QDialog::Rejected));
        QCOMPARE(d.ChosenSource(), QString());
    }
}

// A whole-disk image joins the list as one row per partition, its NTFS
// partition chosen; picking it again adds nothing.
void TestDisk::wholeDiskImageListsItsPartitions() {
    const struct {
        const char* archive;
        const char* name;
    } images[] = {{"mbr_disk.img.gz", "mbr_disk.img"}, {"gpt_disk.img.gz", "gpt_disk.img"}};
    for (const auto& image : images) {
        const QString path = Image(image.archive);
        QVERIFY2(!path.isEmpty(), image.archive);
        frm_Disk d(nullptr, Fixed(kDrives, path));
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QTreeWidget* lv = List(d);
        // The second click on "映像文件..." picks the same image again; the rows must come out exactly
        // as after the first click.
        for (int twice = 0; twice < 2; ++twice) {
            QTest::mouseClick(Button(d, "cmdImage"), Qt::LeftButton);
            QVERIFY(d.isVisible());
            const QString name = QString::fromLatin1(image.name);
            // The image's partitions follow the three fixed drives, numbered from 1 after the
            // image's file name.
            QCOMPARE(RowTexts(lv, 0), QStringList({"(C:)", "(/dev/sdb1)", "(disk.img #2)", '(' + name + " #1)",
                                                   '(' + name + " #2)"}));
            QCOMPARE(RowTexts(lv, 1), QStringList({"NTFS", "", "NTFS", "FAT12", "NTFS"}));
            // Row 4 is the image's NTFS partition, chosen in place of the FAT12 one at row 3.
            QCOMPARE(ChosenRow(lv), 4);
        }
        QTest::keyClick(lv, Qt::Key_Return);
        QCOMPARE(d.result(), int(QDialog::Accepted));
        // Accepting that row hands on the image path with "#2", the number of the partition.
        QCOMPARE(d.ChosenSource(), path + "#2");
    }

    // Cancelled file dialog: nothing changes.
    frm_Disk d(nullptr, Fixed(kDrives));
    // Fixed is given no image here, so pickImage returns an empty path, as a cancelled file dialog
    // does.
    QTest::mouseClick(Button(d, "cmdImage"), Qt::LeftButton);
    QCOMPARE(List(d)->topLevelItemCount(), 3);
    QCOMPARE(d.result(), int(QDialog::Rejected));
}

// An image of one volume, or one that cannot be read, is scanned straight
// away: there is nothing more to choose, and the scan reports what fails.
void TestDisk::singleVolumeImageIsChosenAtOnce() {
    const QString volume = Image("c4096.img.gz");
    QVERIFY(!volume.isEmpty());
    // The unreadable path is accepted as it stands; the dialog does not check it, and the scan is
    // left to report the failure.
    for (const QString& path : {volume, QStringLiteral("/nonexistent/disk.img")}) {
        frm_Disk d(nullptr, Fixed(kDrives, path));
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QTest::mouseClick(Button(d, "cmdImage"), Qt::LeftButton);
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QVERIFY(!d.isVisible());
        QCOMPARE(d.ChosenSource(), path);
    }
}

// Start scan in the main window: the dialog picks a partition of a
// whole-disk image and is gone before the scan begins.
void TestDisk::startScanFromImage() {
    const QString path = Image("mbr_disk.img.gz");
    QVERIFY(!path.isEmpty());
    frm_Main w{Settings{}};
    // No drives, so the only rows are those the image adds.
    w.DiskChoices() = Fixed({}, path);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    bool dialogGone = false;
    connect(&w, &frm_Main::StatusChanged, &w, [&](bool begin) {
        // At the moment the scan begins, the dialog must be destroyed, not merely hidden, and no
        // modal widget may be left open.
        if (begin) dialogGone = !w.findChild<frm_Disk*>() && !QApplication::activeModalWidget();
    });
    // Queued before the trigger below, because trigger() does not return until the modal dialog is
    // closed.
    WhenModal([](QWidget* modal) {
        QCOMPARE(modal->objectName(), QStringLiteral("frm_Disk"));
        QTest::mouseClick(Button(*modal, "cmdImage"), Qt::LeftButton);
        // Return accepts the NTFS partition that adding the image chose, as in
        // wholeDiskImageListsItsPartitions.
        QTest::keyClick(List(*modal), Qt::Key_Return);
    });
    QSignalSpy done(&w, &frm_Main::ScanFinished);
    w.findChild<QAction*>(QStringLiteral("mnuStartScan"))->trigger();
    QVERIFY(done.wait(60000));
    // The signal's first argument reports whether the scan succeeded.
    QCOMPARE(done.takeFirst().at(0).toBool(), true);
    QVERIFY(dialogGone);
    QCOMPARE(w.TargetDrive(), path + "#2");
    // The rows reach the model from this timer, so the count is only taken once the timer has
    // stopped.
    auto* timer = w.findChild<QTimer*>(QStringLiteral("timAdd"));
    QVERIFY(QTest::qWaitFor([&] { return !timer->isActive(); }, 5000));
    QCOMPARE(w.Model()->rowCount(), 4);  // the deleted files of tests/data/mbr_disk.manifest.tsv
    QCOMPARE(w.Model()->CellText(0, ColName), QStringLiteral("letter.txt"));
}

// A volume with shadow copies (made by Windows): each readable snapshot is a
// row under its volume, "(name #1) 卷影副本 N · date"; a scan of the volume
// lists the files only a snapshot still holds, in a column of their own.
void TestDisk::shadowCopiesAreRowsAndTheirFilesJoinTheScan() {
    // Without shadow copy support the snapshot rows never appear, so the test cannot run.
    if (!ShadowCopiesAvailable()) QSKIP("shadow copies are not in this build");
    // The raw volume is taken out of a shared tarball; an empty path means the tarball is not
    // present.
    const QString path = QString::fromStdString(test::UnpackedImage("shared:ntfs/ntfs-samples_ntfs.tgz", "ntfs.raw"));
    if (path.isEmpty()) QSKIP("shared:ntfs/ntfs-samples_ntfs.tgz is missing");
    // vshadowinfo: store 1 made 2020-07-25 12:26:04 UTC, store 2 12:27:05 UTC.
    auto when = [](uint64_t filetime) { return QString::fromStdString(FormatFileTime(filetime)).left(16); };
    // FILETIME values, in 100-nanosecond ticks since 1601, for the two snapshots.
    const uint64_t created1 = 132401535643989247ull, created2 = 132401536253364480ull;
    {
        frm_Disk d(nullptr, Fixed(kDrives, path));
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QTest::mouseClick(Button(d, "cmdImage"), Qt::LeftButton);
        QVERIFY(d.isVisible());
        QTreeWidget* lv = List(d);
        // mid(3) skips the three fixed drives: the image's volume comes first, then one row per
        // snapshot, each starting with the volume's own text.
        QCOMPARE(RowTexts(lv, 0).mid(3), QStringList({"(ntfs.raw #1)",
                                                      "(ntfs.raw #1) 卷影副本 1 · " + when(created1),
                                                      "(ntfs.raw #1) 卷影副本 2 · " + when(created2)}));
        QCOMPARE(RowTexts(lv, 1).mid(3), QStringList({"NTFS", "NTFS", "NTFS"}));
        // The volume itself is chosen, not one of its snapshots.
        QCOMPARE(ChosenRow(lv), 3);
        QTest::keyClick(lv, Qt::Key_Down);
        QTest::keyClick(lv, Qt::Key_Down);
        QTest::keyClick(lv, Qt::Key_Return);
        // Two rows down from the volume is snapshot 2, handed on as "#1@vss2".
        QCOMPARE(d.ChosenSource(), path + "#1@vss2");
    }

    // The snapshot column shows with those rows, unless the column menu hid it.
    for (const bool hiddenByUser : {false, true}) {
        Settings settings;
        // A user setting that hides the snapshot column must win over the scan showing it.
        if (hiddenByUser) settings.ColumnShown["snapshot"] = false;
        frm_Main w{settings};
        w.DiskChoices() = Fixed({}, path);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        WhenModal([](QWidget* modal) {
            QTest::mouseClick(Button(*modal, "cmdImage"), Qt::LeftButton);
            // Return accepts the row chosen when the image was added, which is the volume at row
            // 3, so the scan is of the volume itself.
            QTest::keyClick(List(*modal), Qt::Key_Return);
        });
        QSignalSpy done(&w, &frm_Main::ScanFinished);
        w.findChild<QAction*>(QStringLiteral("mnuStartScan"))->trigger();
        QVERIFY(done.wait(60000));
        auto* timer = w.findChild<QTimer*>(QStringLiteral("timAdd"));
        QVERIFY(QTest::qWaitFor([&] { return !timer->isActive(); }, 5000));
        // The volume has no deleted files; its two snapshots hold six files it
        // has no more (tests/data/vss), whole where they are read.
        QCOMPARE(w.Model()->rowCount(), 6);
        auto* header = w.findChild<ResultList*>(QStringLiteral("lvMain"))->header();
        // The column shows unless the user hid it, whatever the scan found.
        QCOMPARE(header->isSectionHidden(ColSnapshot), hiddenByUser);
        QStringList cells;
        for (int r = 0; r < w.Model()->rowCount(); ++r) {
            cells << w.Model()->CellText(r, ColSnapshot);
            // Every row comes from a snapshot and has the state that says so.
            QCOMPARE(w.Model()->CellText(r, ColState), QStringLiteral("卷影副本中"));
        }
        // The cell text is the snapshot's number and time; each snapshot accounts for three of the
        // six rows.
        QCOMPARE(cells.count("2 · " + when(created2)), 3);
        QCOMPARE(cells.count("1 · " + when(created1)), 3);
    }
}

// A device in the list that cannot be opened: the dialog closes and the scan
// reports "无法打开磁盘" with the system's reason.
void TestDisk::startScanOfUnreadableDevice() {
    SysfsTree t;
    t.Put("block/sdz1/size", "2048");
    // No udev folder is ever created under the tree, so the row gets no file system; the device
    // path is under a folder that does not exist, so it cannot be opened.
    t.Put("block/sdz1/dev", "8:241");
    const EnumRoots roots{t.dir.filePath("block").toStdString(), t.dir.filePath("udev").toStdString(),
                          "/nonexistent-dev"};
    frm_Main w{Settings{}};
    w.DiskChoices().enumDisks = [roots] { return EnumDisks(roots); };
    WhenModal([](QWidget* modal) {
        QTreeWidget* lv = List(*modal);
        QCOMPARE(RowTexts(lv, 0), QStringList({"(/nonexistent-dev/sdz1)"}));
        // The modal is known to be the partition dialog here, so the cast is used to reach SayOk.
        SayOk(*static_cast<frm_Disk*>(modal), Ok::DoubleClick, 0);
    });
    QSignalSpy done(&w, &frm_Main::ScanFinished);
    w.findChild<QAction*>(QStringLiteral("mnuStartScan"))->trigger();
    QVERIFY(done.wait(10000));
    // The first argument false reports that the scan failed.
    QCOMPARE(done.takeFirst().at(0).toBool(), false);
    auto* box = w.findChild<QMessageBox*>(QStringLiteral("msgPrepare"));
    QVERIFY(box);
    const QStringList lines = box->text().split(u'\n');
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], QStringLiteral("无法打开磁盘"));
    // The second line, the system's reason, varies by platform, so only its presence is checked.
    QVERIFY(!lines[1].isEmpty());
}

void TestDisk::cancelStartsNoScan() {
    frm_Main w{Settings{}};
    w.DiskChoices() = Fixed(kDrives);
    WhenModal([](QWidget* modal) {
        QTest::mouseClick(List(*modal)->viewport(), Qt::LeftButton, {}, RowPoint(List(*modal), 0));
        QTest::keyClick(List(*modal), Qt::Key_Escape);
    });
    QSignalSpy done(&w, &frm_Main::ScanFinished);
    // The dialog closes inside trigger(), so by the time it returns nothing is busy and no modal
    // widget is left.
    w.findChild<QAction*>(QStringLiteral("mnuStartScan"))->trigger();
    QVERIFY(!w.Busy());
    QVERIFY(!QApplication::activeModalWidget());
    // No ScanFinished may come even after a short wait.
    QVERIFY(!done.wait(200));
    QCOMPARE(w.TargetDrive(), QString());
}

// A device this user may not read says so in its row; only such rows offer
// the run with administrator rights.
void TestDisk::rowsTheUserMayNotRead() {
    // kGuarded's fourth field marks the first two devices as ones the user may not read.
    frm_Disk d(nullptr, Fixed(kGuarded));
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QTreeWidget* lv = List(d);
    QCOMPARE(RowTexts(lv, 0), QStringList({"(/dev/sda1)", "(/dev/sdb)", "(/dev/sdc1)"}));
    // The hint takes the place of the file system text, even where udev knew the file system.
    QCOMPARE(RowTexts(lv, 1), QStringList({"需要管理员权限", "需要管理员权限", "NTFS"}));
    // udev's file system name is not lost: the hint cell's tooltip keeps it.
    QCOMPARE(lv->topLevelItem(0)->toolTip(1), QStringLiteral("NTFS（需要管理员权限）"));
    QCOMPARE(lv->topLevelItem(1)->toolTip(1), QStringLiteral("需要管理员权限"));
    // Shown whole, and the two columns still fit the list's width.
    const int hint = lv->fontMetrics().horizontalAdvance(QStringLiteral("需要管理员权限"));
    // The size is printed on failure to show how narrow the column came out.
    QVERIFY2(lv->header()->sectionSize(1) > hint, qPrintable(QString::number(lv->header()->sectionSize(1))));
    QVERIFY(lv->header()->sectionSize(0) + lv->header()->sectionSize(1) <= lv->viewport()->width());
    QVERIFY(!lv->horizontalScrollBar()->isVisible());

    for (int row : {0, 2}) {
        // The signal is emitted directly, as a right click would emit it, so the menu is asked for
        // on exactly this row.
        emit lv->customContextMenuRequested(RowPoint(lv, row));
        auto* menu = d.findChild<QMenu*>(QStringLiteral("mnuDiskRow"));
        // Only row 0, which needs administrator rights, gets a menu; row 2 can be read and gets
        // none.
        QCOMPARE(bool(menu), row == 0);
        if (!menu) continue;
        const QList<QAction*> actions = menu->actions();
        QCOMPARE(actions.size(), 1);
        QCOMPARE(actions[0]->text(), QStringLiteral("以管理员身份运行"));
        menu->close();
        // The menu is expected to be destroyed once closed; QTRY_VERIFY gives any deferred
        // deletion time to run.
        QTRY_VERIFY(!d.findChild<QMenu*>(QStringLiteral("mnuDiskRow")));
    }
}

// Each row gives the running program, the installed program path, the environment, the settings
// path, and the pkexec arguments expected for "/dev/sda1".
void TestDisk::runAsAdminCommand_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("installed");
    QTest::addColumn<QStringList>("env");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QStringList>("arguments");
    const QString user = QStringLiteral("/home/u/.config/salvora/Set.ini");
    // Installed: the package's polkit action keeps the display itself.
    QTest::newRow("installed") << "/usr/bin/salvora" << "/usr/bin/salvora"
                               << QStringList{"DISPLAY=:0", "XAUTHORITY=/run/user/1000/xauth", "HOME=/home/u"}
                               << user
                               << QStringList{"/usr/bin/salvora", "--settings", user, "/dev/sda1"};
    // From a build folder pkexec's general action clears the environment:
    // the display goes along through env.
    QTest::newRow("build folder") << "/src/build/salvora" << "/usr/bin/salvora"
                                  << QStringList{"DISPLAY=:0", "XAUTHORITY=/run/user/1000/xauth", "HOME=/home/u"}
                                  << user
                                  << QStringList{"env", "DISPLAY=:0", "XAUTHORITY=/run/user/1000/xauth",
                                                 "/src/build/salvora", "--settings", user, "/dev/sda1"};
    // The program is not at the installed path, so env carries the display along; with no
    // XAUTHORITY set, only DISPLAY is passed.
    QTest::newRow("no XAUTHORITY, not installed under /usr")
        << "/usr/local/bin/salvora" << "" << QStringList{"DISPLAY=:1"} << user
        << QStringList{"env", "DISPLAY=:1", "/usr/local/bin/salvora", "--settings", user, "/dev/sda1"};
    // root's working folder is not the user's: the path goes whole.
    QTest::newRow("relative settings path")
        << "/usr/bin/salvora" << "/usr/bin/salvora" << QStringList{} << "Set.ini"
        << QStringList{"/usr/bin/salvora", "--settings", QDir::current().absoluteFilePath("Set.ini"), "/dev/sda1"};
}

void TestDisk::runAsAdminCommand() {
    QFETCH(QString, program);
    QFETCH(QString, installed);
    QFETCH(QStringList, env);
    QFETCH(QString, settings);
    QFETCH(QStringList, arguments);
    QProcessEnvironment e;
    // Each "NAME=value" is split at its first '='; the value keeps any later '=' signs.
    for (const QString& pair : env) e.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
    // The device is always expected as the last argument, after the settings path.
    const LaunchCommand c = RunAsAdminCommand(program, installed, settings, QStringLiteral("/dev/sda1"), e);
    QCOMPARE(c.program, QStringLiteral("pkexec"));
    QCOMPARE(c.arguments, arguments);
}

// The two ways the dialog offers a run with administrator rights: the row's menu, or OK on such a
// row followed by the question.
enum class Offer { RowMenu, OkThenQuestion };
Q_DECLARE_METATYPE(Offer)

void TestDisk::runAsAdminRestartsTheProgram_data() {
    QTest::addColumn<Offer>("offer");
    QTest::newRow("row menu") << Offer::RowMenu;
    QTest::newRow("OK, then the question") << Offer::OkThenQuestion;
}

// From the main window: the program starts again through pkexec with this
// run's settings file and the chosen device, and this run closes without
// scanning.
void TestDisk::runAsAdminRestartsTheProgram() {
    QFETCH(Offer, offer);
    Launches launches;
    frm_Main w{Settings{}};
    // Row 0 of kGuarded needs administrator rights, so either way of offering it ends in a launch
    // that the Launches object records.
    w.DiskChoices() = launches.Into(Fixed(kGuarded));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    WhenModal([offer](QWidget* modal) {
        QTreeWidget* lv = List(*modal);
        QTest::mouseClick(lv->viewport(), Qt::LeftButton, {}, RowPoint(lv, 0));
        if (offer == Offer::RowMenu) {
            emit lv->customContextMenuRequested(RowPoint(lv, 0));
            auto* menu = modal->findChild<QMenu*>(QStringLiteral("mnuDiskRow"));
            QVERIFY(menu);
            menu->findChild<QAction*>(QStringLiteral("mnuRunAsAdmin"))->trigger();
        } else {
            QTest::mouseClick(Button(*modal, "cmdOk"), Qt::LeftButton);
            auto* box = modal->findChild<QMessageBox*>(QStringLiteral("msgNeedsAdmin"));
            QVERIFY(box);
            QCOMPARE(box->text(), QStringLiteral("需要管理员权限"));
            QCOMPARE(box->windowTitle(), QStringLiteral("Salvora"));
            auto* run = box->findChild<QPushButton*>(QStringLiteral("cmdRunAsAdmin"));
            QCOMPARE(run->text(), QStringLiteral("以管理员身份运行"));
            // Seeing the question must leave the dialog open; only its button goes on to start
            // anything.
            QVERIFY(modal->isVisible());  // the question alone opens no scan
            QTest::mouseClick(run, Qt::LeftButton);
        }
    });
    QSignalSpy done(&w, &frm_Main::ScanFinished);
    w.findChild<QAction*>(QStringLiteral("mnuStartScan"))->trigger();
    // The launch happens before trigger() returns, and exactly once.
    QCOMPARE(launches.commands.size(), 1);
    const LaunchCommand& c = launches.commands.first();
    QCOMPARE(c.program, QStringLiteral("pkexec"));
    // The settings path is compared as an absolute path, as runAsAdminCommand requires.
    const QString settings = QFileInfo(QString::fromStdString(ActiveSettingsFilePath())).absoluteFilePath();
    // Only the last four arguments are compared, because whether env and the display go first
    // depends on where the test program runs from.
    QCOMPARE(c.arguments.mid(c.arguments.size() - 4),
             QStringList({QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath(),
                          QStringLiteral("--settings"), settings, QStringLiteral("/dev/sda1")}));
    QVERIFY(!QApplication::activeModalWidget());
    // The window closes in place of scanning, so no ScanFinished may follow.
    QVERIFY(!w.isVisible());  // closed, having written its settings
    QVERIFY(!done.wait(200));
    QCOMPARE(w.TargetDrive(), QString());
}

// pkexec missing or not starting: the dialog says so and stays, the program
// runs on.
void TestDisk::runAsAdminThatCannotStart() {
    Launches launches;
    // Every launch now reports failure, as a missing pkexec would.
    launches.succeed = false;
    QWidget owner;
    owner.show();
    frm_Disk d(&owner, launches.Into(Fixed(kGuarded)));
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // Called directly with a device, without going through a row.
    d.RunAsAdmin(QStringLiteral("/dev/sdb"));
    QCOMPARE(launches.commands.size(), 1);
    QCOMPARE(launches.commands.first().arguments.last(), QStringLiteral("/dev/sdb"));
    auto* box = d.findChild<QMessageBox*>(QStringLiteral("msgRunAsAdminFailed"));
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("无法以管理员身份运行"));
    QCOMPARE(box->icon(), QMessageBox::Warning);
    // A failed start leaves both the dialog and its owner open.
    QVERIFY(d.isVisible());
    QVERIFY(owner.isVisible());
    box->accept();
}

// Creates the application and runs every private slot of TestDisk; the .moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestDisk)
#include "tst_disk.moc"
