// SPDX-License-Identifier: GPL-3.0-or-later
// The main window, offscreen: its state at start, scans of the fixture
// images through ShellScanMFT, Stop, the refused close and a failed scan.
#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPixmap>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolBar>

#include <filesystem>
#include <map>

#include "core/fixtures.h"
#include "ui/listview/lvw.h"
#include "ui/listview/result_model.h"
#include "ui/main/frm_main.h"
#include "ui/preview/frm_attr.h"
#include "ui_fixture.h"

using namespace salvora;
using namespace salvora::ui;
using namespace salvora::ui::test;

namespace {

// Descriptors of this process open on the file `path` (Linux: /proc/self/fd).
int OpenDescriptors(const QString& path) {
    namespace fs = std::filesystem;
    const fs::path file = fs::weakly_canonical(path.toStdString());
    int n = 0;
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator("/proc/self/fd", ec)) {
        std::error_code linkError;
        if (fs::read_symlink(fd.path(), linkError) == file) ++n;
    }
    return n;
}

const char* const kListCommands[] = {"mnuFind", "mnuClear", "mnuSelectAll", "mnuCopy", "mnuCopyFileName",
                                     "mnuPreview", "mnuAttr"};

}  // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void startUpState();
    void menuTree_data();
    void menuTree();
    void toolBar();
    void scanFixture_data();
    void scanFixture();
    void rowClickDetailsAndCommandState();
    void stopEndsAfterRecordInHand();
    void closeRefusedWhileBusy();
    void failedPreparation_data();
    void failedPreparation();
    void batchHoldsRepaints();
    void destroyedDuringScan();
    void newScanReachesOpenProperties();
    void scanFindingNothingShowsCounts();
    void lostMftRecordsCounted();
    void clickFollowsFullSelect_data();
    void clickFollowsFullSelect();
    void listKeys_data();
    void listKeys();
};

void TestMainWindow::startUpState() {
    frm_Main w{Settings{}};
    QCOMPARE(w.windowTitle(), QStringLiteral("Salvora 1.0"));
    QVERIFY(Action(w, "mnuStartScan")->isEnabled());
    QVERIFY(!Action(w, "mnuStopScan")->isEnabled());
    for (const char* name : kListCommands) QVERIFY2(!Action(w, name)->isEnabled(), name);
    for (QAction* a : w.findChildren<QAction*>(QStringLiteral("mnuRecoveryTo"))) QVERIFY(!a->isEnabled());
    for (const char* name : {"mnuExit", "mnuAutoColumn", "mnuFont", "mnuSet", "mnuFormatViewer", "mnuHelpDoc",
                             "mnuAbout"})
        QVERIFY2(Action(w, name)->isEnabled(), name);
    for (int p = 1; p <= 5; ++p) QCOMPARE(w.PanelText(p), QString());

    auto* sb = w.findChild<QStatusBar*>(QStringLiteral("sbMain"));
    QVERIFY(sb);
    const int widths[] = {200, 133, 166, 166};
    for (int p = 1; p <= 4; ++p)
        QCOMPARE(sb->findChild<QLabel*>(QStringLiteral("sbMainPanel%1").arg(p))->width(), widths[p - 1]);

    auto* timer = w.findChild<QTimer*>(QStringLiteral("timAdd"));
    QCOMPARE(timer->interval(), 100);
    QVERIFY(!timer->isActive());

    auto* lv = w.findChild<ResultList*>(QStringLiteral("lvMain"));
    QVERIFY(lv);
    // The seven original columns, then the state's and the original folder's;
    // the snapshot's stays hidden until files only a snapshot holds arrive.
    const char* headers[] = {"已删除的文件", "类型", "大小", "MFT记录号", "MFT簇号", "创建时间", "修改时间", "状态", "路径"};
    const int columnWidths[] = {166, 133, 100, 100, 100, 166, 166, 100, 240};
    QCOMPARE(lv->model()->columnCount(), int(ColumnCount));
    QVERIFY(lv->isColumnHidden(ColSnapshot));
    for (int c = 0; c < 9; ++c) {
        QVERIFY(!lv->header()->isSectionHidden(c));
        QCOMPARE(lv->model()->headerData(c, Qt::Horizontal).toString(), QString::fromUtf8(headers[c]));
        QCOMPARE(lv->header()->sectionSize(c), columnWidths[c]);
    }
    QCOMPARE(lv->selectionMode(), QAbstractItemView::ExtendedSelection);
}

void TestMainWindow::menuTree_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QKeySequence>("key");
    const struct {
        const char* name;
        const char* caption;
        QKeySequence key;
    } items[] = {
        {"mnuStartScan", "扫描已删除文件(&S)...", Qt::Key_F1},
        {"mnuStopScan", "停止扫描(&P)", Qt::Key_F2},
        {"mnuExit", "退出(&E)", {}},
        {"mnuFind", "查找(&F)", QKeySequence(Qt::CTRL | Qt::Key_F)},
        {"mnuCopy", "复制(&C)", QKeySequence(Qt::CTRL | Qt::Key_C)},
        {"mnuClear", "清除(&D)", {}},
        {"mnuSelectAll", "全选(&L)", QKeySequence(Qt::CTRL | Qt::Key_A)},
        {"mnuAutoColumn", "适合内容(&A)", Qt::Key_F6},
        {"mnuFont", "字体(&F)...", {}},
        {"mnuPreview", "预览(&P)", {}},
        {"mnuAttr", "属性(&A)", Qt::Key_F4},
        {"mnuCopyFileName", "复制文件名(&C)", {}},
        {"mnuSet", "选项(&O)...", {}},
        {"mnuFormatViewer", "文件格式解析器(&F)...", {}},
        {"mnuHelpDoc", "使用(&U)", {}},
        {"mnuAbout", "关于(&A)...", {}},
    };
    for (const auto& i : items) QTest::newRow(i.name) << i.name << QString::fromUtf8(i.caption) << i.key;
}

void TestMainWindow::menuTree() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QKeySequence, key);
    frm_Main w{Settings{}};
    QAction* a = w.findChild<QAction*>(name);
    QVERIFY(a);
    QCOMPARE(a->text(), caption);
    QCOMPARE(a->shortcut(), key);
}

void TestMainWindow::toolBar() {
    frm_Main w{Settings{}};
    QStringList menus;
    for (QAction* a : w.menuBar()->actions()) menus << a->text();
    QCOMPARE(menus, QStringList({"文件(&F)", "编辑(&E)", "查看(&V)", "恢复(&R)", "工具(&T)", "帮助(&H)"}));
    const QList<QAction*> recovery = w.findChildren<QAction*>(QStringLiteral("mnuRecoveryTo"));
    QCOMPARE(recovery.size(), 2);
    QCOMPARE(recovery[0]->text(), QStringLiteral("恢复文件(&T)..."));
    QCOMPARE(recovery[1]->text(), QStringLiteral("恢复多个文件(&M)"));

    auto* tb = w.findChild<QToolBar*>(QStringLiteral("tbMain"));
    QVERIFY(tb);
    const QList<QAction*> buttons = tb->actions();
    QCOMPARE(buttons.size(), 17);
    const char* tips[] = {"扫描已删除文件", "停止扫描", "深度扫描", "查找", "清除", nullptr, "自动适合内容", "字体", nullptr,
                          "恢复文件", "恢复多个文件", "预览", "属性", nullptr, "文件格式解析器", nullptr, "帮助"};
    for (int i = 0; i < 17; ++i) {
        QCOMPARE(buttons[i]->isSeparator(), tips[i] == nullptr);
        if (!tips[i]) continue;
        QCOMPARE(buttons[i]->toolTip(), QString::fromUtf8(tips[i]));
        QVERIFY(!buttons[i]->icon().isNull());
        QCOMPARE(buttons[i]->text().isEmpty(), false);
    }
    // A button runs its menu item's command.
    QCOMPARE(w.Button(2), Action(w, "mnuStopScan"));
    QCOMPARE(w.Button(3), Action(w, "mnuDeepScan"));
    QCOMPARE(w.Button(10), recovery[0]);
    QCOMPARE(w.Button(11), recovery[1]);
}

void TestMainWindow::scanFixture_data() {
    QTest::addColumn<QString>("image");
    QTest::addColumn<int>("scannedRecords");  // FILE records, as The Sleuth Kit counts them too
    QTest::newRow("c512") << "c512" << 86;
    QTest::newRow("c4096") << "c4096" << 87;
    QTest::newRow("c65536") << "c65536" << 74;
    QTest::newRow("fragmented_mft") << "fragmented_mft" << 1014;
}

void TestMainWindow::scanFixture() {
    QFETCH(QString, image);
    QFETCH(int, scannedRecords);
    const QString path = Image(image);
    QVERIFY2(!path.isEmpty(), "fixture image missing");
    const auto manifest = ReadManifest(image);
    QVERIFY(!manifest.empty());

    frm_Main w{Settings{}};
    QVERIFY(Scan(w, path));
    QVERIFY(!w.Busy());
    const ResultModel* model = w.Model();
    QCOMPARE(model->rowCount(), int(manifest.size()));
    for (int row = 0; row < model->rowCount(); ++row) {
        // Rows come in discovery order, each keyed by its own InfoTable entry.
        QCOMPARE(model->Key(row), QStringLiteral("k_%1").arg(row + 1));
        const DeletedFileInfo& f = model->Infos()[KeyToIndex(model->Key(row)) - 1];
        const auto it = manifest.find(f.RecordNumber);
        QVERIFY2(it != manifest.end(), qPrintable(QString::number(f.RecordNumber)));
        QCOMPARE(model->index(row, ColName).data().toString(), it->second.name);
        QCOMPARE(model->index(row, ColSize).data().toString(), QString::number(it->second.size));
        QCOMPARE(model->index(row, ColRecord).data().toString(), QString::number(f.RecordNumber));
        QCOMPARE(QString::fromStdString(f.Folder.Text()), it->second.folder);
        QCOMPARE(model->index(row, ColType).data().toString().isEmpty(), false);
        QVERIFY(!model->index(row, ColName).data(Qt::DecorationRole).value<QIcon>().isNull());
        const bool grey = model->index(row, ColCreated).data(Qt::ForegroundRole).value<QColor>() ==
                          QColor(128, 128, 128);
        QCOMPARE(grey, it->second.size == 0);
    }
    QCOMPARE(w.PanelText(1), path + QStringLiteral(" 扫描已完成, 用时 "));  // well under a second
    QCOMPARE(w.PanelText(2), QStringLiteral("目标分区: [") + path + QStringLiteral("\\]"));
    QCOMPARE(w.PanelText(3), QStringLiteral("已扫描MFT记录:%1").arg(scannedRecords));
    QCOMPARE(w.PanelText(4), QStringLiteral("已找到删除的文件:%1").arg(manifest.size()));
    QCOMPARE(w.PanelText(5), QString());

    // The first row came in unselected; the commands follow the list.
    QVERIFY(w.List()->selectionModel()->selectedRows().isEmpty());
    QVERIFY(Action(w, "mnuStartScan")->isEnabled());
    QVERIFY(!Action(w, "mnuStopScan")->isEnabled());
    for (const char* name : {"mnuFind", "mnuClear", "mnuSelectAll"}) QVERIFY2(Action(w, name)->isEnabled(), name);
    for (const char* name : {"mnuCopy", "mnuCopyFileName"}) QVERIFY2(!Action(w, name)->isEnabled(), name);

    // A second scan starts from an empty table again.
    QVERIFY(Scan(w, path));
    QCOMPARE(model->Infos().size(), manifest.size());
    QCOMPARE(model->Key(0), QStringLiteral("k_1"));
}

void TestMainWindow::rowClickDetailsAndCommandState() {
    frm_Main w{Settings{}};
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(Scan(w, Image(QStringLiteral("c4096"))));
    ResultList* lv = w.List();
    const ResultModel* model = w.Model();
    const int row = 1;
    QTest::mouseClick(lv->viewport(), Qt::LeftButton, {}, lv->visualRect(model->index(row, 0)).center());
    QString details = QStringLiteral("ID:2  文件:") + model->CellText(row, ColName) + QStringLiteral("  ");
    const char* headers[] = {"类型", "大小", "MFT记录号", "MFT簇号", "创建时间", "修改时间", "状态"};
    for (int c = 1; c < 8; ++c)
        details += QString::fromUtf8(headers[c - 1]) + u':' + model->CellText(row, c) + QStringLiteral("  ");
    details += QStringLiteral("路径:") + QString::fromStdString(model->Info(row).Folder.Text()) + QStringLiteral("  ");
    QCOMPARE(w.PanelText(5), details);
    QCOMPARE(w.LastItemKey(), QStringLiteral("k_2"));
    for (const char* name : {"mnuCopy", "mnuPreview", "mnuAttr", "mnuCopyFileName"})
        QVERIFY2(Action(w, name)->isEnabled(), name);
    QVERIFY(w.Button(10)->isEnabled());

    // A press on the list's empty area leaves no current row.
    QTest::mouseClick(lv->viewport(), Qt::LeftButton, {}, QPoint(5, lv->viewport()->height() - 3));
    QVERIFY(!lv->selectionModel()->currentIndex().isValid());
    QCOMPARE(w.PanelText(5), QString());
    for (const char* name : {"mnuPreview", "mnuAttr"}) QVERIFY2(!Action(w, name)->isEnabled(), name);

    // Clearing (its question answered Yes) disables every list command and
    // empties panel 5.
    QTimer::singleShot(0, &w, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->button(QMessageBox::Yes)->click();
    });
    Action(w, "mnuClear")->trigger();
    QCOMPARE(model->rowCount(), 0);
    for (const char* name : kListCommands) QVERIFY2(!Action(w, name)->isEnabled(), name);
    QVERIFY(!w.Hooks().ClearingList());
}

// Stop pressed the moment the scan starts: the walk ends after record 0.
void TestMainWindow::stopEndsAfterRecordInHand() {
    frm_Main w{Settings{}};
    bool startRefused = false;
    connect(&w, &frm_Main::StatusChanged, &w, [&](bool begin) {
        if (!begin) return;
        QVERIFY(Action(w, "mnuStopScan")->isEnabled());
        QVERIFY(!Action(w, "mnuStartScan")->isEnabled());
        startRefused = !w.ShellScanMFT(Image(QStringLiteral("c512")));  // F1 during a scan starts nothing
        Action(w, "mnuStopScan")->trigger();
    });
    const QString path = Image(QStringLiteral("fragmented_mft"));
    QVERIFY(Scan(w, path));
    QVERIFY(startRefused);
    QCOMPARE(w.Model()->rowCount(), 0);
    // The list is incomplete and must not read as complete; the counts show
    // even though no file was found.
    QCOMPARE(w.PanelText(1), path + QStringLiteral(" 扫描已停止, 用时 "));
    QVERIFY2(w.PanelText(3).startsWith(QStringLiteral("已扫描MFT记录:")), qPrintable(w.PanelText(3)));
    QCOMPARE(w.PanelText(4), QStringLiteral("已找到删除的文件:0"));
    QVERIFY(Action(w, "mnuStartScan")->isEnabled());
    QVERIFY(!Action(w, "mnuStopScan")->isEnabled());
    Action(w, "mnuStopScan")->trigger();  // F2 with no scan does nothing
}

void TestMainWindow::closeRefusedWhileBusy() {
    const QString ini = QString::fromStdString(SettingsFilePath());
    QFile::remove(ini);
    frm_Main w{Settings{}};
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    bool closedWhileBusy = true;
    connect(&w, &frm_Main::StatusChanged, &w, [&](bool begin) {
        if (begin) closedWhileBusy = w.close();
    });
    QVERIFY(Scan(w, Image(QStringLiteral("c4096"))));
    QVERIFY(!closedWhileBusy);
    QVERIFY(w.isVisible());
    QCOMPARE(w.Model()->rowCount(), 15);  // the refused close changed nothing
    QVERIFY(!QFile::exists(ini));
    QVERIFY(w.close());
    QVERIFY(!w.isVisible());
    QVERIFY(QFile::exists(ini));  // closing wrote the settings
    QFile::remove(ini);
}

void TestMainWindow::failedPreparation_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("message");
    QTest::newRow("FAT volume") << Image(QStringLiteral("fat")) << QStringLiteral("所选分区不是NTFS文件系统");
    QTest::newRow("missing file") << QStringLiteral("/nonexistent/disk.img") << QStringLiteral("无法打开磁盘");
}

void TestMainWindow::failedPreparation() {
    QFETCH(QString, source);
    QFETCH(QString, message);
    frm_Main w{Settings{}};
    QVERIFY(Scan(w, Image(QStringLiteral("c512"))));
    const QString panel1 = w.PanelText(1);

    QSignalSpy done(&w, &frm_Main::ScanFinished);
    QVERIFY(w.ShellScanMFT(source));
    QVERIFY(done.wait(10000));
    QCOMPARE(done.takeFirst().at(0).toBool(), false);
    auto* box = w.findChild<QMessageBox*>(QStringLiteral("msgPrepare"));
    QVERIFY(box);
    QCOMPARE(box->windowTitle(), QStringLiteral("Salvora"));
    QCOMPARE(box->icon(), QMessageBox::Warning);
    const QStringList lines = box->text().split(u'\n');
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], message);
    QVERIFY(!lines[1].isEmpty());  // the reason
    // The list and the status bar keep the last scan.
    QCOMPARE(w.Model()->rowCount(), 13);
    QCOMPARE(w.PanelText(1), panel1);
    QVERIFY(!w.Busy());
    QVERIFY(Action(w, "mnuStartScan")->isEnabled());
}

// While a batch goes in, the list, its header and the status bar hold their
// repaints; they get them back when it is done.
void TestMainWindow::batchHoldsRepaints() {
    frm_Main w{Settings{}};
    int heldBatches = 0;
    connect(w.Model(), &QAbstractItemModel::rowsInserted, &w, [&] {
        if (w.Hooks().SuppressErase() && !w.statusBar()->updatesEnabled() &&
            !w.List()->viewport()->updatesEnabled() && !w.List()->header()->updatesEnabled())
            ++heldBatches;
    });
    QVERIFY(Scan(w, Image(QStringLiteral("c4096"))));
    QVERIFY(heldBatches > 0);
    QVERIFY(!w.Hooks().SuppressErase());
    QVERIFY(w.statusBar()->updatesEnabled() && w.List()->viewport()->updatesEnabled() &&
            w.List()->header()->updatesEnabled());
}

// The window going away mid-scan (the test ending, the session closing) stops
// the walk and waits for it, wherever the worker stood: once the window is
// gone, no worker holds the image open any more.
void TestMainWindow::destroyedDuringScan() {
    const QString path = Image(QStringLiteral("fragmented_mft"));
    QVERIFY(!path.isEmpty());
    QCOMPARE(OpenDescriptors(path), 0);
    for (int waitMs : {0, 1, 5}) {
        auto w = std::make_unique<frm_Main>(Settings{});
        QVERIFY(w->ShellScanMFT(path));
        QTest::qWait(waitMs);
        w.reset();
        QCOMPARE(OpenDescriptors(path), 0);
    }
    // No event handled: the worker prepares and then waits for the window's
    // go-ahead, which never comes. The window is busy, lists nothing and
    // shows no scan in its status bar; the worker holds the image.
    {
        frm_Main w{Settings{}};
        QVERIFY(w.ShellScanMFT(path));
        QThread::msleep(200);
        QVERIFY(w.Busy());
        QCOMPARE(w.Model()->rowCount(), 0);
        QCOMPARE(w.PanelText(1), QString());
        QVERIFY(OpenDescriptors(path) > 0);
    }
    QCOMPARE(OpenDescriptors(path), 0);
}

// A volume without deleted files: the counts read 0 found, as for any scan.
// An image cut inside its MFT: the 12 records past the cut cannot be read,
// so the list lacks their files, and panel 3 says how many were lost.
void TestMainWindow::lostMftRecordsCounted() {
    QTemporaryDir dir;
    const QString cut = dir.filePath(QStringLiteral("cut.img"));
    QVERIFY(QFile::copy(Image("c4096"), cut));
    QVERIFY(QFile::resize(cut, 4 * 4096 + 75 * 1024));  // record 0 at cluster 4; 87 records of 1 KiB
    frm_Main w{Settings{}};
    QVERIFY(Scan(w, cut));
    const QString scanned = w.PanelText(3);
    QVERIFY2(scanned.startsWith(QStringLiteral("已扫描MFT记录:")) && scanned.endsWith(QStringLiteral(", 无法读取:12")),
             qPrintable(scanned));
}

void TestMainWindow::scanFindingNothingShowsCounts() {
    const QString path =
        QString::fromStdString(salvora::test::UnpackedImage("shared:ntfs/ntfs-samples_ntfs-lastaccess.raw.gz"));
    if (path.isEmpty()) QSKIP("shared test image missing");
    frm_Main w{Settings{}};
    QVERIFY(Scan(w, path));
    QCOMPARE(w.Model()->rowCount(), 0);
    QCOMPARE(w.PanelText(1), path + QStringLiteral(" 扫描已完成, 用时 "));
    const QString scanned = w.PanelText(3);
    QVERIFY2(scanned.startsWith(QStringLiteral("已扫描MFT记录:")) && scanned.mid(9).toInt() > 0, qPrintable(scanned));
    QCOMPARE(w.PanelText(4), QStringLiteral("已找到删除的文件:0"));
}

// Keys restart at k_1 with every scan: the same key on another volume is
// another file, and the open properties window must show it.
void TestMainWindow::newScanReachesOpenProperties() {
    frm_Main w{Settings{}};
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    ResultList* lv = w.List();
    auto click = [&](int row) {
        QTest::mouseClick(lv->viewport(), Qt::LeftButton, {}, lv->visualRect(w.Model()->index(row, 0)).center());
    };
    const int row = 4;  // k_5
    QVERIFY(Scan(w, Image(QStringLiteral("c4096"))));
    click(row);
    Action(w, "mnuAttr")->trigger();
    QVERIFY(w.AttrWindow());
    QCOMPARE(w.AttrWindow()->BoxText(4), w.Model()->CellText(row, ColRecord));

    QVERIFY(Scan(w, Image(QStringLiteral("fragmented_mft"))));
    QCOMPARE(w.LastItemKey(), QString());
    click(row);
    QCOMPARE(w.Model()->Key(row), QStringLiteral("k_5"));
    QCOMPARE(w.AttrWindow()->BoxText(0), w.Model()->CellText(row, ColName));
    QCOMPARE(w.AttrWindow()->BoxText(4), w.Model()->CellText(row, ColRecord));

    // Clearing the list forgets the key as well.
    QTimer::singleShot(0, &w, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->button(QMessageBox::Yes)->click();
    });
    Action(w, "mnuClear")->trigger();
    QCOMPARE(w.LastItemKey(), QString());
    w.AttrWindow()->close();
}

void TestMainWindow::clickFollowsFullSelect_data() {
    QTest::addColumn<bool>("fullSelect");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("selects");
    QTest::newRow("on, name") << true << int(ColName) << true;
    QTest::newRow("on, size") << true << int(ColSize) << true;
    QTest::newRow("off, name") << false << int(ColName) << true;
    QTest::newRow("off, size") << false << int(ColSize) << false;
    QTest::newRow("off, modified") << false << int(ColModified) << false;
}

// "整行选取列表项" off: only the first column holds the row; a click on
// another cell acts as one beside the rows and clears the selection.
void TestMainWindow::clickFollowsFullSelect() {
    QFETCH(bool, fullSelect);
    QFETCH(int, column);
    QFETCH(bool, selects);
    Settings settings;
    settings.FullSelect = !fullSelect;  // the options window sets it
    frm_Main w{settings};
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.ApplyOptions(false, fullSelect, false);
    QVERIFY(Scan(w, Image(QStringLiteral("c4096"))));
    ResultList* lv = w.List();
    QTest::mouseClick(lv->viewport(), Qt::LeftButton, {}, lv->visualRect(w.Model()->index(0, 0)).center());
    QCOMPARE(lv->selectionModel()->selectedRows().size(), 1);

    QTest::mouseClick(lv->viewport(), Qt::LeftButton, {}, lv->visualRect(w.Model()->index(2, column)).center());
    const QModelIndexList selected = lv->selectionModel()->selectedRows();
    if (selects) {
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.first().row(), 2);
        QCOMPARE(lv->selectionModel()->currentIndex().row(), 2);
        QVERIFY(w.PanelText(5).startsWith(QStringLiteral("ID:3 ")));
        // As painted: the name cell shows the row selected; the other cells
        // only with full-row select (the size cell's left edge holds no text).
        const QImage shot = lv->viewport()->grab().toImage();
        auto pixel = [&](int row, int c) {
            const QRect r = lv->visualRect(w.Model()->index(row, c));
            return shot.pixel(r.left() + 3, r.center().y());
        };
        QVERIFY(pixel(2, ColName) != pixel(3, ColName));
        QCOMPARE(pixel(2, ColSize) != pixel(3, ColSize), fullSelect);
    } else {
        QVERIFY(selected.isEmpty());
        QVERIFY(!lv->selectionModel()->currentIndex().isValid());
        QCOMPARE(w.PanelText(5), QString());
        QVERIFY(!Action(w, "mnuAttr")->isEnabled());
    }
}

void TestMainWindow::listKeys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("currentRow");
    QTest::addColumn<int>("selectedRows");
    // From row 5 of 15, the current cell in the size column.
    QTest::newRow("down") << int(Qt::Key_Down) << 0 << 6 << 1;
    QTest::newRow("up") << int(Qt::Key_Up) << 0 << 4 << 1;
    QTest::newRow("home: first row") << int(Qt::Key_Home) << 0 << 0 << 1;
    QTest::newRow("end: last row") << int(Qt::Key_End) << 0 << 14 << 1;
    QTest::newRow("page down") << int(Qt::Key_PageDown) << 0 << 14 << 1;
    QTest::newRow("shift+end") << int(Qt::Key_End) << int(Qt::ShiftModifier) << 14 << 10;
    QTest::newRow("shift+home") << int(Qt::Key_Home) << int(Qt::ShiftModifier) << 0 << 6;
    QTest::newRow("shift+down") << int(Qt::Key_Down) << int(Qt::ShiftModifier) << 6 << 2;
    QTest::newRow("ctrl+a") << int(Qt::Key_A) << int(Qt::ControlModifier) << 5 << 15;
    // Sideways keys scroll; the row and its cell stay.
    QTest::newRow("left") << int(Qt::Key_Left) << 0 << 5 << 1;
    QTest::newRow("right") << int(Qt::Key_Right) << 0 << 5 << 1;
}

// The list's keys are those of a report list, not a grid's.
void TestMainWindow::listKeys() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, currentRow);
    QFETCH(int, selectedRows);
    Settings settings;
    settings.FullSelect = true;
    frm_Main w{settings};
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(Scan(w, Image(QStringLiteral("c4096"))));
    ResultList* lv = w.List();
    QCOMPARE(w.Model()->rowCount(), 15);
    QTest::mouseClick(lv->viewport(), Qt::LeftButton, {}, lv->visualRect(w.Model()->index(5, ColSize)).center());
    lv->setFocus();
    QTest::keyClick(lv, static_cast<Qt::Key>(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(lv->currentIndex().row(), currentRow);
    QCOMPARE(lv->currentIndex().column(), int(ColSize));
    QCOMPARE(GetLvwSelCount(lv), selectedRows);
    QCOMPARE(lv->verticalHeader()->isVisible(), false);
}

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
