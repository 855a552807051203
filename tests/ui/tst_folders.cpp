// SPDX-License-Identifier: GPL-3.0-or-later
// Where each file lived, on folders.img: the path column and the header's
// column menu kept in Set.ini, the folder tree with its counts, deleted
// folders and "恢复此文件夹...", the filter bar's fields alone and together,
// the commands on the filtered rows, and rows filtered as a scan streams.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTreeView>

#include "core/settings/settings.h"
#include "ui/listview/folder_model.h"
#include "ui/main/filter_bar.h"
#include "ui/main/folder_panel.h"
#include "ui_fixture.h"

using namespace salvora;
using namespace salvora::ui;
using namespace salvora::ui::test;

namespace {

// The names the list shows, sorted, joined by ",".
QString Shown(frm_Main& w) {
    QStringList names;
    for (int r = 0; r < w.Model()->rowCount(); ++r) names << w.Model()->CellText(r, ColName);
    // Sorting makes the joined text independent of the list's current sort order, so the checks
    // compare only which rows are shown.
    names.sort();
    return names.join(u',');
}

// Walks down the folder tree from the volume's root, taking one name of `path` per level. It
// returns an invalid index as soon as a level has no match, and the root itself for an empty path.
// For example, {"old", "sub"} goes from the root to the child "old (2)" and then to its child "sub
// (1)". When several children match, the last one found wins.
QModelIndex FolderIndex(FolderModel* m, const QStringList& path) {
    QModelIndex at = m->index(0, 0);  // the volume's root
    for (const QString& name : path) {
        QModelIndex found;
        for (int r = 0; r < m->rowCount(at); ++r) {
            const QModelIndex c = m->index(r, 0, at);
            // A node's text is its name followed by " (count)", so matching on name plus " ("
            // keeps "old" from matching a sibling such as "older (3)".
            if (c.data().toString().startsWith(name + QStringLiteral(" ("))) found = c;
        }
        if (!found.isValid()) return {};
        at = found;
    }
    return at;
}

// Every file below `root`, relative, with "/".
QStringList FilesBelow(const QString& root) {
    QStringList out;
    // Only files are listed, hidden ones included, so folders appear only through the files inside
    // them and an empty folder is not listed at all.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) out << QDir(root).relativeFilePath(it.next());
    out.sort();
    return out;
}

}  // namespace

// Each test slot opens its own main window and scans the same fixture image, whose path is found
// once before any slot runs.
class TestFolders : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void pathColumnAndItsMenuKeptInSetIni();
    void folderTreeCountsAndRecoversAFolder();
    void filterFields_data();
    void filterFields();
    void commandsActOnTheShownRows();
    void rowsStreamingInAreFiltered();

private:
    // Path of the unpacked folders fixture, or empty when it could not be found.
    QString m_image;
};

void TestFolders::initTestCase() {
    m_image = Image("folders");
    // An empty path fails the whole case here, before any slot tries to scan it.
    QVERIFY2(!m_image.isEmpty(), "fixture image folders.img.gz missing");
}

void TestFolders::pathColumnAndItsMenuKeptInSetIni() {
    // The settings file is written by hand before the window reads it, with one key the program
    // does not know, to check that saving keeps such keys.
    const QString ini = QString::fromStdString(SettingsFilePath());
    QDir().mkpath(QFileInfo(ini).path());
    {
        // The inner scope closes the file before LoadConfig reads it; Truncate drops whatever an
        // earlier run left.
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[Columns]\nsnapshot_of_the_future=1\n");
    }
    {
        frm_Main w{LoadConfig()};
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(Scan(w, m_image));
        QHeaderView* header = w.List()->header();
        QCOMPARE(w.Model()->headerData(ColPath, Qt::Horizontal).toString(), QStringLiteral("路径"));
        QVERIFY(!header->isSectionHidden(ColPath));  // shown at start
        // Record 83 lies in a deleted folder inside another deleted folder, and its path is still
        // given as "/old/sub".
        QCOMPARE(w.Model()->CellText(RowOfRecord(w, 83), ColPath), QStringLiteral("/old/sub"));
        QCOMPARE(w.Model()->CellText(RowOfRecord(w, 90), ColPath), QStringLiteral("?/"));  // its folder's record was reused
        // Panel 5 names the folder once, under the column's caption.
        MakeCurrent(w, RowOfRecord(w, 83));
        // Counting the caption proves that the folder is named only once in panel 5; the two
        // spaces after the path separate it from the next field.
        QCOMPARE(w.PanelText(5).count(QStringLiteral("路径:")), 1);
        QVERIFY(w.PanelText(5).contains(QStringLiteral("路径:/old/sub  ")));

        // The header's menu lists the columns beyond the original seven only.
        auto* menu = header->findChild<QMenu*>(QStringLiteral("mnuColumns"));
        QVERIFY(menu);
        // The name column must not be offered, so no action in the menu may carry its name.
        for (QAction* a : menu->actions()) QVERIFY(a->objectName() != QStringLiteral("mnuColumn_name"));
        // The action is searched among the menu's children first, then among all actions added to
        // the menu, which also finds an action owned by another object.
        QAction* path = menu->findChild<QAction*>(QStringLiteral("mnuColumn_path"));
        if (!path)
            for (QAction* a : menu->actions())
                if (a->objectName() == QStringLiteral("mnuColumn_path")) path = a;
        QVERIFY(path && path->isChecked());
        // Emitting the header's signal opens the menu as a right-click would; QTRY waits until it
        // is shown.
        emit header->customContextMenuRequested(QPoint(5, 5));
        QTRY_VERIFY(menu->isVisible());
        // The menu is closed before the action is triggered, so that no open popup is left behind
        // the checks.
        menu->close();
        path->trigger();
        QVERIFY(header->isSectionHidden(ColPath));
        // The file is read only after this window has closed and gone out of scope; the checks
        // below expect the hidden column to be in the file by then.
        QVERIFY(w.close());
    }
    QString text;
    {
        QFile f(ini);
        QVERIFY(f.open(QIODevice::ReadOnly));
        text = QString::fromUtf8(f.readAll());
    }
    // "path=0" is the hidden state of the path column as written to Set.ini.
    QVERIFY2(text.contains(QStringLiteral("path=0")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("snapshot_of_the_future=1")), qPrintable(text));  // unknown keys survive
    {
        // A second window built from the same file must start with the column hidden; triggering
        // the action once more shows it again.
        frm_Main again{LoadConfig()};
        QVERIFY(again.List()->header()->isSectionHidden(ColPath));  // hidden from the start now
        for (QAction* a : again.List()->header()->findChild<QMenu*>(QStringLiteral("mnuColumns"))->actions())
            if (a->objectName() == QStringLiteral("mnuColumn_path")) a->trigger();
        QVERIFY(!again.List()->header()->isSectionHidden(ColPath));
        QVERIFY(again.close());
    }
    // The file is removed so that later runs start without it.
    QFile::remove(ini);
}

void TestFolders::folderTreeCountsAndRecoversAFolder() {
    // Default settings, so this case does not depend on any Set.ini left on disk.
    frm_Main w{Settings{}};
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    FolderPanel* panel = w.Folders();
    QVERIFY(panel->View()->isHidden());  // off by default: the window opens as designed
    QVERIFY(Scan(w, m_image));
    Action(w, "mnuFolderTree")->trigger();
    QVERIFY(panel->View()->isVisible());
    QVERIFY(w.CurrentSettings().ShowFolderTree);  // remembered
    // The tree sits to the left of the list: its right edge lies before the list's left edge.
    QVERIFY(panel->View()->geometry().right() < w.List()->geometry().left());

    FolderModel* m = panel->Model();
    // One expected tree node: its path below the root, the number of files in it and in all its
    // subfolders, and whether it is shown as deleted. For example, Photos counts 2 because its
    // subfolder 2013 holds 1 of them.
    struct Want {
        QStringList path;
        quint64 count;
        bool deleted;
    } wants[] = {
        {{}, 11, false},
        {{QStringLiteral("Photos")}, 2, false},
        {{QStringLiteral("Photos"), QStringLiteral("2013")}, 1, false},
        {{QStringLiteral("old")}, 2, true},
        {{QStringLiteral("old"), QStringLiteral("sub")}, 1, true},  // a deleted folder in a deleted folder
        {{QStringLiteral("报告"), QStringLiteral("季度")}, 1, false},
        {{QStringLiteral("host")}, 4, false},
        {{QStringLiteral("host"), QStringLiteral("..")}, 1, true},
        {{QStringLiteral("?")}, 1, false},  // the folder whose record was reused
    };
    for (const Want& want : wants) {
        const QModelIndex i = FolderIndex(m, want.path);
        // The failure message names the path that was not found.
        QVERIFY2(i.isValid(), qPrintable(want.path.join(u'/')));
        QCOMPARE(i.data(FolderModel::CountRole).toULongLong(), want.count);
        QCOMPARE(i.data(FolderModel::DeletedRole).toBool(), want.deleted);
    }
    // The node's text shows the count in brackets, the form that FolderIndex relies on.
    QCOMPARE(FolderIndex(m, {QStringLiteral("old")}).data().toString(), QStringLiteral("old (2)"));

    // Choosing a folder shows the files in it and below it.
    panel->View()->setCurrentIndex(FolderIndex(m, {QStringLiteral("old")}));
    // Choosing "old" lists top.txt from the folder itself and deep.xlsx from old/sub.
    QCOMPARE(Shown(w), QStringLiteral("deep.xlsx,top.txt"));
    QCOMPARE(w.PanelText(4), QStringLiteral("显示 2 / 共 11"));
    panel->View()->setCurrentIndex(m->index(0, 0));  // the root: everything again
    QCOMPARE(w.Model()->rowCount(), 11);
    // With the root chosen, panel 4 goes back to its unfiltered text.
    QCOMPARE(w.PanelText(4), QStringLiteral("已找到删除的文件:11"));

    // "恢复此文件夹..." makes the folder itself in the target, with the tree below it.
    QTemporaryDir out;
    // Both choosers are replaced so that no dialog blocks the test; the folder chooser answers
    // with the temporary folder.
    w.SetChoosers([](QWidget*, const QString&, const QString&) { return QString(); },
                  [&out](QWidget*) { return out.path(); });
    const QModelIndex old = FolderIndex(m, {QStringLiteral("old")});
    // The menu is asked for at the centre of the "old" row, so its commands apply to that folder.
    emit panel->View()->customContextMenuRequested(panel->View()->visualRect(old).center());
    QMenu* menu = panel->ContextMenu();
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(menu->actions().value(0)->text(), QStringLiteral("恢复此文件夹..."));
    // The spy is created before the command runs, so a RecoveryFinished emitted during the trigger
    // is not missed.
    QSignalSpy finished(&w, &frm_Main::RecoveryFinished);
    menu->actions().value(0)->trigger();
    menu->close();
    // Recovery runs asynchronously; the test waits up to 20 seconds for it to finish.
    QVERIFY(finished.wait(20000));
    // The target gets the folder "old" itself, with sub below it; no folder above "old" is
    // recreated.
    QCOMPARE(FilesBelow(out.path()), (QStringList{QStringLiteral("old/sub/deep.xlsx"), QStringLiteral("old/top.txt")}));
    QVERIFY(w.close());
}

// Each row sets every field of the filter bar; "shown" is the sorted, comma-joined list of names
// expected to remain.
void TestFolders::filterFields_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("type");  // index in the combo box, 0 for 全部
    QTest::addColumn<QString>("minSize");
    QTest::addColumn<QString>("maxSize");
    QTest::addColumn<int>("days");   // date range: 0 off, 1 today only, -1 only tomorrow
    QTest::addColumn<int>("state");  // 0 全部, 1 可恢复
    QTest::addColumn<QString>("shown");
    // All 11 files of the image, the list as shown with no field set.
    const QString all = QStringLiteral(
        "back.txt,beach.jpg,cat.png,deep.xlsx,dots.txt,long.txt,lost.txt,root.txt,slash.txt,top.txt,总结.docx");
    QTest::newRow("nothing set") << QString() << 0 << QString() << QString() << 0 << 0 << all;
    QTest::newRow("part of a name") << QStringLiteral("EEP") << 0 << QString() << QString() << 0 << 0
                                    << QStringLiteral("deep.xlsx");
    QTest::newRow("wildcards") << QStringLiteral("?o*.txt") << 0 << QString() << QString() << 0 << 0
                               << QStringLiteral("dots.txt,long.txt,lost.txt,root.txt,top.txt");
    // Backslashes separate folders just as slashes do; the folder part selects "old", and the name
    // part "*.txt" keeps only top.txt.
    QTest::newRow("folder and name") << QStringLiteral("\\old\\*.txt") << 0 << QString() << QString() << 0 << 0
                                     << QStringLiteral("top.txt");
    QTest::newRow("folder only, below it too") << QStringLiteral("/Photos/") << 0 << QString() << QString() << 0
                                               << 0 << QStringLiteral("beach.jpg,cat.png");
    QTest::newRow("type 图片") << QString() << 1 << QString() << QString() << 0 << 0
                             << QStringLiteral("beach.jpg,cat.png");
    QTest::newRow("type 表格") << QString() << 3 << QString() << QString() << 0 << 0 << QStringLiteral("deep.xlsx");
    QTest::newRow("size range, bounds in") << QString() << 0 << QStringLiteral("300") << QStringLiteral("5000") << 0
                                           << 0 << QStringLiteral("cat.png,lost.txt,总结.docx");
    QTest::newRow("size with a unit") << QString() << 0 << QStringLiteral("6K") << QString() << 0 << 0
                                      << QStringLiteral("beach.jpg,deep.xlsx");
    // A size that cannot be read as a number is ignored rather than hiding rows.
    QTest::newRow("not a size: ignored") << QString() << 0 << QStringLiteral("lots") << QString() << 0 << 0 << all;
    QTest::newRow("modified today") << QString() << 0 << QString() << QString() << 1 << 0 << all;
    QTest::newRow("modified tomorrow") << QString() << 0 << QString() << QString() << -1 << 0 << QString();
    QTest::newRow("state 可恢复") << QString() << 0 << QString() << QString() << 0 << 1 << all;
    // With several fields set, only rows that pass every one of them remain.
    QTest::newRow("combined") << QStringLiteral("*.txt") << 2 << QStringLiteral("160") << QStringLiteral("180") << 1
                              << 1 << QStringLiteral("back.txt,long.txt,slash.txt");
}

void TestFolders::filterFields() {
    QFETCH(QString, name);
    QFETCH(int, type);
    QFETCH(QString, minSize);
    QFETCH(QString, maxSize);
    QFETCH(int, days);
    QFETCH(int, state);
    QFETCH(QString, shown);
    frm_Main w{Settings{}};
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(Scan(w, m_image));
    // The files were written today (the fixture's times are those of its making):
    // a range around each file's own date stands for "today".
    const QDate made = QDateTime::fromMSecsSinceEpoch(
                           qint64((w.Model()->Info(0).ModificationTime - 116444736000000000ULL) / 10000))
                           .date();
    // Ctrl+L toggles the filter bar; the same key closes it again further on.
    QTest::keyClick(&w, Qt::Key_L, Qt::ControlModifier);
    FilterBar* bar = w.Filter();
    QVERIFY(bar->isVisible());
    QVERIFY(Action(w, "mnuFilter")->isChecked());
    // The bar sits above the list: its bottom edge lies before the list's top edge.
    QVERIFY(bar->geometry().bottom() < w.List()->geometry().top());
    bar->findChild<QLineEdit*>(QStringLiteral("txtFilterName"))->setText(name);
    bar->findChild<QComboBox*>(QStringLiteral("cboFilterType"))->setCurrentIndex(type);
    bar->findChild<QLineEdit*>(QStringLiteral("txtMinSize"))->setText(minSize);
    bar->findChild<QLineEdit*>(QStringLiteral("txtMaxSize"))->setText(maxSize);
    if (days != 0) {
        // With days = 1 the range is the files' own day; with -1 it is the next day only, a range
        // that no file falls in.
        const QDate from = days > 0 ? made : made.addDays(1);
        bar->findChild<QDateEdit*>(QStringLiteral("dtpSince"))->setDate(from);
        bar->findChild<QDateEdit*>(QStringLiteral("dtpUntil"))->setDate(from);
        bar->findChild<QCheckBox*>(QStringLiteral("chkFilterDate"))->setChecked(true);
    }
    bar->findChild<QComboBox*>(QStringLiteral("cboFilterState"))->setCurrentIndex(state);
    QTRY_COMPARE(Shown(w), shown);  // typing waits a moment before the list follows
    // The number of names is the commas plus one, or 0 for an empty text. Panel 4 shows "显示 n / 共
    // 11" only when fewer than all 11 rows are shown.
    if (shown.count(u',') + (shown.isEmpty() ? 0 : 1) < 11)
        QCOMPARE(w.PanelText(4), QStringLiteral("显示 %1 / 共 11").arg(w.Model()->rowCount()));

    // Closing the bar shows every row again.
    QTest::keyClick(&w, Qt::Key_L, Qt::ControlModifier);
    QVERIFY(!bar->isVisible());
    // Closing the bar lifts every filter, whatever its fields still hold.
    QCOMPARE(w.Model()->rowCount(), 11);
    QVERIFY(w.close());
}

void TestFolders::commandsActOnTheShownRows() {
    frm_Main w{Settings{}};
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(Scan(w, m_image));
    Action(w, "mnuFilter")->trigger();
    w.Filter()->findChild<QLineEdit*>(QStringLiteral("txtFilterName"))->setText(QStringLiteral("*.txt"));
    // Seven of the 11 files end in .txt; QTRY waits for the delayed filter.
    QTRY_COMPARE(w.Model()->rowCount(), 7);

    // Sort: the shown rows in order; rows hidden by the filter stay out.
    w.List()->header()->sectionClicked(ColSize);  // the first click sorts descending
    // lost.txt is the largest .txt file and root.txt the smallest; image files stay out of the
    // sorted rows.
    QCOMPARE(w.Model()->CellText(0, ColName), QStringLiteral("lost.txt"));
    QCOMPARE(w.Model()->CellText(6, ColName), QStringLiteral("root.txt"));

    // Find searches the shown rows only.
    Action(w, "mnuFind")->trigger();
    auto* find = w.findChild<QLineEdit*>(QStringLiteral("txtFind"));
    find->setText(QStringLiteral("beach"));
    // beach.jpg is hidden by the filter, so searching for it finds nothing and leaves no current
    // row.
    QVERIFY(!w.List()->selectionModel()->currentIndex().isValid());
    find->setText(QStringLiteral("top"));
    QCOMPARE(w.Model()->CellText(w.List()->selectionModel()->currentIndex().row(), ColName), QStringLiteral("top.txt"));

    // Select all and copy: the shown rows, with the header line.
    Action(w, "mnuSelectAll")->trigger();
    Action(w, "mnuCopy")->trigger();
    // One CR LF ends the header line and one ends each of the 7 shown rows.
    QCOMPARE(QGuiApplication::clipboard()->text().count(QStringLiteral("\r\n")), 1 + 7);
    QVERIFY(!QGuiApplication::clipboard()->text().contains(QStringLiteral("beach.jpg")));

    // Recovery of the selection, keeping the folders: seven files in their tree.
    w.SetKeepFolders(true);
    QTemporaryDir out;
    w.SetChoosers([](QWidget*, const QString&, const QString&) { return QString(); },
                  [&out](QWidget*) { return out.path(); });
    QSignalSpy finished(&w, &frm_Main::RecoveryFinished);
    RecoveryTo(w, 1)->trigger();
    QVERIFY(finished.wait(20000));
    const QStringList files = FilesBelow(out.path());
    // Only the 7 shown rows are recovered, each under its own folder; files without a known folder
    // go under $OrphanFiles.
    QCOMPARE(files.size(), 7);
    QVERIFY(files.contains(QStringLiteral("old/top.txt")));
    QVERIFY(files.contains(QStringLiteral("$OrphanFiles/lost.txt")));
    QVERIFY(files.contains(QStringLiteral("host/文件/dots.txt")));
    QVERIFY(w.close());
}

void TestFolders::rowsStreamingInAreFiltered() {
    frm_Main w{Settings{}};
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    Action(w, "mnuFilter")->trigger();
    w.Filter()->findChild<QComboBox*>(QStringLiteral("cboFilterType"))->setCurrentIndex(1);  // 图片
    // Every batch that reaches the list is filtered on arrival.
    int seenMore = 0;
    // Connected before the scan, so the check runs after every batch of rows is inserted; any
    // non-image row present at that moment is counted.
    connect(w.Model(), &QAbstractItemModel::rowsInserted, &w, [&] {
        for (int r = 0; r < w.Model()->rowCount(); ++r)
            if (TypeGroupOf(w.Model()->Info(r).FileName) != TypeGroup::Image) ++seenMore;
    });
    QVERIFY(Scan(w, m_image));
    QCOMPARE(seenMore, 0);
    QCOMPARE(Shown(w), QStringLiteral("beach.jpg,cat.png"));
    // TotalRows still counts all 11 files found, while rowCount holds only the 2 images that pass
    // the filter.
    QCOMPARE(w.Model()->TotalRows(), 11);
    QCOMPARE(w.PanelText(4), QStringLiteral("显示 2 / 共 11"));
    QVERIFY(w.close());
}

// QTEST_MAIN creates the application object and runs every private slot in the order they are
// declared.
QTEST_MAIN(TestFolders)
#include "tst_folders.moc"
