// SPDX-License-Identifier: GPL-3.0-or-later
// The recovery commands on the main window, offscreen, on the preview
// fixture: dialogs injected behind the window's choosers, files checked
// against the manifest's hashes.
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>

#include <QRegularExpression>
#include <QTreeWidget>

#ifdef Q_OS_LINUX
#include <sys/mount.h>
#endif

#include "core/recovery/messages.h"
#include "ui/main/frm_result.h"
#include "ui/tasks/recover_task.h"
#include "ui_fixture.h"

using namespace salvora;
using namespace salvora::ui;
using namespace salvora::ui::test;

namespace {

// Records of tests/data/preview.manifest.tsv.
constexpr quint64 kReportA = 79, kReportB = 80, kEmpty = 81, kQuestion = 82, kPng = 74;

QMessageBox* Box(QWidget& w, const char* name) { return w.findChild<QMessageBox*>(QString::fromLatin1(name)); }

// FILETIME (100 ns since 1601) as seconds since 1970.
qint64 UnixSeconds(uint64_t fileTime) { return qint64((fileTime - 116444736000000000ULL) / 10000000ULL); }

// Both dialogs choose nothing and count how often they were asked for.
void CountAskedDialogs(frm_Main& w, int& asked) {
    w.SetChoosers(
        [&asked](QWidget*, const QString&, const QString&) {
            ++asked;
            return QString();
        },
        [&asked](QWidget*) {
            ++asked;
            return QString();
        });
}

}  // namespace

class TestRecover : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void oneFileThroughSaveDialog();
    void cancelledAndNothingSelected();
    void manyFilesWithNameClashes();
    void manyFilesNoneSelected();
    void targetOnScannedSourceRefused();
    void timesRestoredWhenAsked_data();
    void timesRestoredWhenAsked();
    void notWhileScanning();
    void sourceGoneAtRecovery();
    void stopDuringRecovery();
    void spaceCheckedFirst();
    void partitionOfWholeDiskImage_data();
    void partitionOfWholeDiskImage();

private:
    QString m_image;
    std::map<quint64, ManifestRow> m_manifest;
};

void TestRecover::initTestCase() {
    m_image = Image("preview");
    QVERIFY2(!m_image.isEmpty(), "fixture image missing");
    m_manifest = ReadManifest(QStringLiteral("preview"));
    QVERIFY(!m_manifest.empty());
}

// Mode 0: the save dialog proposes the cleaned name; while the file is
// written the window is Busy, Start, Clear and both recovery commands are
// disabled and closing is refused; the summary ends it, without a message.
void TestRecover::oneFileThroughSaveDialog() {
    QTemporaryDir out;
    frm_Main w{Settings{}};
    QVERIFY(Scan(w, m_image));
    const int row = RowOfRecord(w, kQuestion);
    QVERIFY(row >= 0);
    MakeCurrent(w, row);
    QString title, proposed;
    const QString target = out.filePath(QStringLiteral("chosen.txt"));
    w.SetChoosers(
        [&](QWidget*, const QString& t, const QString& name) {
            title = t;
            proposed = name;
            return target;
        },
        [](QWidget*) { return QString(); });

    QSignalSpy finished(&w, &frm_Main::RecoveryFinished);
    w.Button(10)->trigger();
    QCOMPARE(title, QStringLiteral("保存"));
    QCOMPARE(proposed, QStringLiteral("ab.txt"));  // "?" removed
    QVERIFY(w.Busy());
    QVERIFY(!w.close());
    for (const char* name : {"mnuStartScan", "mnuClear"}) QVERIFY2(!Action(w, name)->isEnabled(), name);
    QVERIFY(!RecoveryTo(w, 0)->isEnabled() && !RecoveryTo(w, 1)->isEnabled());
    QVERIFY(!w.ShellScanMFT(m_image));  // no scan starts under a recovery
    QVERIFY(Action(w, "mnuStopScan")->isEnabled());  // Stop ends a recovery too
    QVERIFY2(w.PanelText(1).startsWith(QStringLiteral("正在恢复... 0 / 1 个文件, 0 B / ")), qPrintable(w.PanelText(1)));
    QVERIFY(finished.wait(10000));

    QVERIFY(!w.Busy());
    QVERIFY(!Action(w, "mnuStopScan")->isEnabled());
    QCOMPARE(w.PanelText(1), QStringLiteral("共恢复文件1个, 成功1个, 失败0个"));
    QCOMPARE(FileSha256(target), m_manifest.at(kQuestion).sha256);
    QVERIFY(Action(w, "mnuStartScan")->isEnabled());
    QVERIFY(Action(w, "mnuClear")->isEnabled());
    QVERIFY(RecoveryTo(w, 0)->isEnabled());
    QVERIFY(!Box(w, "msgRecoveryDone"));  // mode 0 shows no message

    // The same path again: the dialog has asked before replacing it.
    w.Button(10)->trigger();
    QVERIFY(finished.wait(10000));
    QCOMPARE(w.PanelText(1), QStringLiteral("共恢复文件1个, 成功1个, 失败0个"));
    QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{QStringLiteral("chosen.txt")});

    // A folder that does not exist: the file fails, without a message.
    const QString missing = out.filePath(QStringLiteral("gone/chosen.txt"));
    w.SetChoosers([&](QWidget*, const QString&, const QString&) { return missing; },
                  [](QWidget*) { return QString(); });
    w.Button(10)->trigger();
    QVERIFY(finished.wait(10000));
    QCOMPARE(w.PanelText(1), QStringLiteral("共恢复文件1个, 成功0个, 失败1个"));
    QVERIFY(!Box(w, "msgTargetRefused") && !Box(w, "msgPrepare"));
    QVERIFY(!QFileInfo::exists(missing));
    // The result window says which file failed and why.
    auto* result = w.findChild<frm_Result*>(QStringLiteral("frmResult"));
    QVERIFY(result);
    QCOMPARE(result->windowTitle(), QStringLiteral("恢复结果"));
    QCOMPARE(result->List()->topLevelItemCount(), 1);
    QCOMPARE(result->List()->topLevelItem(0)->text(0), QStringLiteral("a?b.txt"));
    QVERIFY(result->List()->topLevelItem(0)->text(2).startsWith(QStringLiteral("无法创建文件: ")));
}

void TestRecover::cancelledAndNothingSelected() {
    frm_Main w{Settings{}};
    QVERIFY(Scan(w, m_image));
    int asked = 0;
    CountAskedDialogs(w, asked);
    // No current row: "没有选择", and no dialog.
    RecoveryTo(w, 0)->setEnabled(true);  // the command checks for itself
    RecoveryTo(w, 0)->trigger();
    QMessageBox* box = Box(w, "msgNothingSelected");
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("没有选择"));
    QCOMPARE(box->icon(), QMessageBox::Information);
    QCOMPARE(box->windowTitle(), QStringLiteral("Salvora"));
    QCOMPARE(asked, 0);
    box->close();

    // Cancelled dialogs: nothing written, no message, the state as it was.
    MakeCurrent(w, 0);
    const QString panel1 = w.PanelText(1);
    RecoveryTo(w, 0)->trigger();
    RecoveryTo(w, 1)->trigger();
    QCOMPARE(asked, 2);
    QVERIFY(!w.Busy());
    QCOMPARE(w.PanelText(1), panel1);
    QVERIFY(!Box(w, "msgRecoveryDone") && !Box(w, "msgTargetRefused"));
    QVERIFY(RecoveryTo(w, 0)->isEnabled() && RecoveryTo(w, 1)->isEnabled());
}

// Mode 1: two deleted report.doc from different folders into a folder that
// already holds one; the existing file is left alone.
void TestRecover::manyFilesWithNameClashes() {
    QTemporaryDir out;
    {
        QFile existing(out.filePath(QStringLiteral("report.doc")));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("kept");
    }
    QFile emptyTaken(out.filePath(QStringLiteral("empty.dat")));
    QVERIFY(emptyTaken.open(QIODevice::WriteOnly));
    emptyTaken.write("also kept");
    emptyTaken.close();

    frm_Main w{Settings{}};
    QVERIFY(Scan(w, m_image));
    w.SetChoosers([](QWidget*, const QString&, const QString&) { return QString(); },
                  [&](QWidget*) { return out.path(); });
    for (quint64 record : {kReportA, kReportB, kEmpty, kPng})
        MakeCurrent(w, RowOfRecord(w, record), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QSignalSpy finished(&w, &frm_Main::RecoveryFinished);
    w.Button(11)->trigger();
    QVERIFY(w.PanelText(1).startsWith(QStringLiteral("正在恢复... 0 / 4 个文件, 0 B / ")));
    QVERIFY(finished.wait(10000));

    QCOMPARE(w.PanelText(1), QStringLiteral("共恢复文件4个, 成功4个, 失败0个"));
    // Files saved under other names are listed instead of the plain message.
    QVERIFY(!Box(w, "msgRecoveryDone"));
    auto* result = w.findChild<frm_Result*>(QStringLiteral("frmResult"));
    QVERIFY(result);
    QStringList rows;
    for (int i = 0; i < result->List()->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = result->List()->topLevelItem(i);
        rows << item->text(0) + u'|' + item->text(1) + u'|' + item->text(2);
    }
    const QString folderA = QString::fromStdString(w.Model()->Info(RowOfRecord(w, kReportA)).Folder.Text());
    const QString folderB = QString::fromStdString(w.Model()->Info(RowOfRecord(w, kReportB)).Folder.Text());
    const QString folderE = QString::fromStdString(w.Model()->Info(RowOfRecord(w, kEmpty)).Folder.Text());
    QCOMPARE(rows, (QStringList{QStringLiteral("report.doc|") + folderA + QStringLiteral("|已另存为 report (2).doc"),
                                QStringLiteral("report.doc|") + folderB + QStringLiteral("|已另存为 report (3).doc"),
                                QStringLiteral("empty.dat|") + folderE + QStringLiteral("|已另存为 empty (2).dat")}));
    // "保存清单...": the same rows as CSV.
    QTemporaryDir lists;
    const QString csvPath = lists.filePath(QStringLiteral("list.csv"));
    result->SetSaveChooser([&](QWidget*) { return csvPath; });
    QVERIFY(result->Save());
    QFile csv(csvPath);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QByteArray bytes = csv.readAll();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));  // UTF-8 byte-order mark for spreadsheet programs
    QCOMPARE(QString::fromUtf8(bytes.mid(3)), QStringLiteral("name,folder,result\r\n") + QStringLiteral("report.doc,") + folderA +
                        QStringLiteral(",已另存为 report (2).doc\r\nreport.doc,") + folderB +
                        QStringLiteral(",已另存为 report (3).doc\r\nempty.dat,") + folderE +
                        QStringLiteral(",已另存为 empty (2).dat\r\n"));

    const QDir dir(out.path());
    QCOMPARE(FileSha256(dir.filePath(QStringLiteral("report.doc"))),
             QCryptographicHash::hash("kept", QCryptographicHash::Sha256).toHex());
    // Rows in list order: folder a's report.doc (record 79) comes first.
    QCOMPARE(FileSha256(dir.filePath(QStringLiteral("report (2).doc"))), m_manifest.at(kReportA).sha256);
    QCOMPARE(FileSha256(dir.filePath(QStringLiteral("report (3).doc"))), m_manifest.at(kReportB).sha256);
    QCOMPARE(QFileInfo(dir.filePath(QStringLiteral("empty (2).dat"))).size(), 0);
    QCOMPARE(FileSha256(dir.filePath(QStringLiteral("empty.dat"))),
             QCryptographicHash::hash("also kept", QCryptographicHash::Sha256).toHex());
    QCOMPARE(FileSha256(dir.filePath(QStringLiteral("pic.png"))), m_manifest.at(kPng).sha256);
    QCOMPARE(dir.entryList(QDir::Files).size(), 6);
}

void TestRecover::manyFilesNoneSelected() {
    QTemporaryDir out;
    frm_Main w{Settings{}};
    QVERIFY(Scan(w, m_image));
    w.SetChoosers([](QWidget*, const QString&, const QString&) { return QString(); },
                  [&](QWidget*) { return out.path(); });
    QSignalSpy finished(&w, &frm_Main::RecoveryFinished);
    RecoveryTo(w, 1)->setEnabled(true);  // disabled without a selection; the command copes anyway
    RecoveryTo(w, 1)->trigger();
    QVERIFY(finished.wait(10000));
    QCOMPARE(w.PanelText(1), QStringLiteral("共恢复文件0个, 成功0个, 失败0个"));
    QVERIFY(Box(w, "msgRecoveryDone"));
    QVERIFY(QDir(out.path()).entryList(QDir::Files).isEmpty());
}

// The scanned image itself chosen as the save target (the closest an image
// comes to "the scanned drive"): refused, nothing written, Busy untouched.
void TestRecover::targetOnScannedSourceRefused() {
    const QByteArray before = FileSha256(m_image);
    frm_Main w{Settings{}};
    QVERIFY(Scan(w, m_image));
    MakeCurrent(w, RowOfRecord(w, kReportA));
    w.SetChoosers([&](QWidget*, const QString&, const QString&) { return m_image; },
                  [](QWidget*) { return QString(); });
    const QString panel1 = w.PanelText(1);
    w.Button(10)->trigger();
    QMessageBox* box = Box(w, "msgTargetRefused");
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("不能保存在待恢复的磁盘，请指定另一个路径"));
    QCOMPARE(box->icon(), QMessageBox::Warning);
    QVERIFY(!w.Busy());
    QCOMPARE(w.PanelText(1), panel1);
    QTest::qWait(50);
    QCOMPARE(FileSha256(m_image), before);
}

void TestRecover::timesRestoredWhenAsked_data() {
    QTest::addColumn<bool>("keepTimes");
    QTest::newRow("RecoverFileTime on") << true;
    QTest::newRow("RecoverFileTime off") << false;
}

// The modification and access times come from the file's own entry, also
// for an empty file; the creation time only where the target takes one.
void TestRecover::timesRestoredWhenAsked() {
    QFETCH(bool, keepTimes);
    QTemporaryDir out;
    Settings settings;
    settings.RecoverFileTime = keepTimes;
    frm_Main w{settings};
    QVERIFY(Scan(w, m_image));
    w.SetChoosers([](QWidget*, const QString&, const QString&) { return QString(); },
                  [&](QWidget*) { return out.path(); });
    for (quint64 record : {kReportA, kEmpty})
        MakeCurrent(w, RowOfRecord(w, record), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QSignalSpy finished(&w, &frm_Main::RecoveryFinished);
    w.Button(11)->trigger();
    QVERIFY(finished.wait(10000));
    for (const auto& [record, name] : {std::pair{kReportA, "report.doc"}, std::pair{kEmpty, "empty.dat"}}) {
        const DeletedFileInfo& f = w.Model()->Info(RowOfRecord(w, record));
        const QFileInfo info(QDir(out.path()).filePath(QString::fromLatin1(name)));
        QVERIFY2(info.exists(), name);
        const qint64 modified = info.lastModified().toSecsSinceEpoch();
        if (keepTimes) {
            QCOMPARE(modified, UnixSeconds(f.ModificationTime));
            QCOMPARE(info.lastRead().toSecsSinceEpoch(), UnixSeconds(f.AccessTime));
        } else {
            QVERIFY(modified != UnixSeconds(f.ModificationTime));  // written just now
        }
    }
}

// While a scan runs (Busy) the recovery commands are disabled and do
// nothing, also on the rows of the last scan still listed; when it ends they
// follow the list again.
void TestRecover::notWhileScanning() {
    frm_Main w{Settings{}};
    QVERIFY(Scan(w, m_image));
    int asked = 0;
    CountAskedDialogs(w, asked);
    QSignalSpy done(&w, &frm_Main::ScanFinished);
    QVERIFY(w.ShellScanMFT(Image("fragmented_mft")));
    MakeCurrent(w, 0);  // a row of the last scan, until the new one clears the list
    QVERIFY(w.Busy());
    QVERIFY(!RecoveryTo(w, 0)->isEnabled());
    QVERIFY(!RecoveryTo(w, 1)->isEnabled());
    QVERIFY(Action(w, "mnuPreview")->isEnabled());  // reading beside the scan is allowed
    RecoveryTo(w, 0)->setEnabled(true);
    RecoveryTo(w, 0)->trigger();
    RecoveryTo(w, 1)->setEnabled(true);
    RecoveryTo(w, 1)->trigger();
    QCOMPARE(asked, 0);
    QVERIFY(done.wait(60000));
    QVERIFY(QTest::qWaitFor([&] { return w.Model()->rowCount() > 0; }, 5000));
    MakeCurrent(w, 0);
    QVERIFY(RecoveryTo(w, 0)->isEnabled());
    QVERIFY(RecoveryTo(w, 1)->isEnabled());
}

// The source went away between the scan and the recovery: the target
// cannot be checked against it, so nothing starts and the reason is shown.
void TestRecover::sourceGoneAtRecovery() {
    QTemporaryDir work, out;
    const QString copy = work.filePath(QStringLiteral("copy.img"));
    QVERIFY(QFile::copy(m_image, copy));
    frm_Main w{Settings{}};
    QVERIFY(Scan(w, copy));
    QVERIFY(QFile::remove(copy));
    w.SetChoosers([](QWidget*, const QString&, const QString&) { return QString(); },
                  [&](QWidget*) { return out.path(); });
    MakeCurrent(w, RowOfRecord(w, kReportA));
    w.Button(11)->trigger();
    QVERIFY(!w.Busy());
    QMessageBox* box = Box(w, "msgPrepare");
    QVERIFY(box);
    QCOMPARE(box->icon(), QMessageBox::Warning);
    // The second line names the source that failed, and why.
    QCOMPARE(box->text(), QStringLiteral("无法打开磁盘\n") + copy + QStringLiteral(": 文件不存在"));
    QVERIFY(QDir(out.path()).entryList(QDir::Files).isEmpty());
}

// Stop (F2) during a recovery of every file: the worker ends after the file
// in hand, which is removed; the summary says it was stopped; the commands
// come back. Only files reported as recovered are in the target.
void TestRecover::stopDuringRecovery() {
    QTemporaryDir out;
    frm_Main w{Settings{}};
    QVERIFY(Scan(w, Image("c4096")));
    w.SetChoosers([](QWidget*, const QString&, const QString&) { return QString(); },
                  [&](QWidget*) { return out.path(); });
    w.List()->selectAll();
    QSignalSpy finished(&w, &frm_Main::RecoveryFinished);
    w.Button(11)->trigger();
    QVERIFY(w.Recovering());
    QVERIFY(Action(w, "mnuStopScan")->isEnabled());
    Action(w, "mnuStopScan")->trigger();  // F2, toolbar button 2
    QVERIFY(finished.wait(10000));

    const QString summary = w.PanelText(1);
    QVERIFY2(summary.startsWith(QStringLiteral("已停止。共恢复文件")), qPrintable(summary));
    static const QRegularExpression counts(QStringLiteral("共恢复文件(\\d+)个, 成功(\\d+)个, 失败(\\d+)个"));
    const auto m = counts.match(summary);
    QVERIFY(m.hasMatch());
    QVERIFY(m.captured(1).toInt() < w.Model()->rowCount());
    QCOMPARE(QDir(out.path()).entryList(QDir::Files).size(), m.captured(2).toInt());
    QVERIFY(!w.Busy());
    QVERIFY(!Action(w, "mnuStopScan")->isEnabled());
    QVERIFY(Action(w, "mnuStartScan")->isEnabled() && RecoveryTo(w, 1)->isEnabled());
}

// A target with less room than the selected files: asked first; No writes
// nothing, Yes goes on and the result window names the file that did not fit.
// A sparse file needs room for its data only: huge.bin (4 GiB, 260 KiB of
// data) goes into 1 MiB without a question.
void TestRecover::spaceCheckedFirst() {
#ifdef Q_OS_LINUX
    QTemporaryDir mnt;
    if (::mount("tmpfs", mnt.path().toLocal8Bit().constData(), "tmpfs", 0, "size=64k") != 0)
        QSKIP("cannot mount a small tmpfs here");
    struct Unmount {
        QByteArray p;
        ~Unmount() { ::umount2(p.constData(), MNT_DETACH); }
    } unmount{mnt.path().toLocal8Bit()};

    frm_Main w{Settings{}};
    QVERIFY(Scan(w, Image("c4096")));
    w.SetChoosers([](QWidget*, const QString&, const QString&) { return QString(); },
                  [&](QWidget*) { return mnt.path(); });
    MakeCurrent(w, RowOfRecord(w, 75), QItemSelectionModel::Select | QItemSelectionModel::Rows);  // big.bin, 1 MiB
    QString question;
    bool answer = false;
    w.Recovery().SetConfirm([&](QWidget*, const QString& q) {
        question = q;
        return answer;
    });
    const QString panel1 = w.PanelText(1);
    QSignalSpy abandoned(&w.Recovery(), &RecoveryCommands::Abandoned);
    w.Button(11)->trigger();
    QVERIFY(abandoned.wait(10000));
    QCOMPARE(question, QStringLiteral("目标磁盘剩余空间 64.0 KB, 所选文件共 1.0 MB, 是否继续?"));
    QVERIFY(!w.Busy());
    QCOMPARE(w.PanelText(1), panel1);
    QVERIFY(Action(w, "mnuStartScan")->isEnabled() && RecoveryTo(w, 1)->isEnabled());
    QVERIFY(QDir(mnt.path()).isEmpty());

    answer = true;
    QSignalSpy finished(&w, &frm_Main::RecoveryFinished);
    w.Button(11)->trigger();
    QVERIFY(finished.wait(10000));
    QCOMPARE(w.PanelText(1), QStringLiteral("共恢复文件1个, 成功0个, 失败1个"));
    auto* result = w.findChild<frm_Result*>(QStringLiteral("frmResult"));
    QVERIFY(result);
    QCOMPARE(result->List()->topLevelItem(0)->text(2), QStringLiteral("目标磁盘空间不足"));

    QTemporaryDir mntSparse;
    if (::mount("tmpfs", mntSparse.path().toLocal8Bit().constData(), "tmpfs", 0, "size=1m") != 0)
        QSKIP("cannot mount a second tmpfs here");
    Unmount unmountSparse{mntSparse.path().toLocal8Bit()};
    frm_Main ws{Settings{}};
    QVERIFY(Scan(ws, Image("big_sparse")));
    ws.SetChoosers([](QWidget*, const QString&, const QString&) { return QString(); },
                   [&](QWidget*) { return mntSparse.path(); });
    MakeCurrent(ws, RowOfRecord(ws, 67), QItemSelectionModel::Select | QItemSelectionModel::Rows);  // huge.bin
    question.clear();
    ws.Recovery().SetConfirm([&](QWidget*, const QString& q) {
        question = q;
        return false;
    });
    QSignalSpy sparseDone(&ws, &frm_Main::RecoveryFinished);
    ws.Button(11)->trigger();
    QVERIFY(sparseDone.wait(20000));
    QCOMPARE(question, QString());
    QCOMPARE(ws.PanelText(1), QStringLiteral("共恢复文件1个, 成功1个, 失败0个"));
#else
    QSKIP("a tiny tmpfs is a Linux mount");
#endif
}

void TestRecover::partitionOfWholeDiskImage_data() {
    QTest::addColumn<QString>("image");
    QTest::addColumn<int>("partition");  // the NTFS one, by tests/data/NAME.partitions.txt
    QTest::newRow("mbr_disk.img#2") << "mbr_disk" << 2;
    QTest::newRow("gpt_disk.img#2") << "gpt_disk" << 2;
}

// A partition of a whole-disk image ("disk.img#2") as the source: the target
// check looks at the image file behind it. One file through the save
// dialog, several into a folder, and the image itself refused as a target.
void TestRecover::partitionOfWholeDiskImage() {
    QFETCH(QString, image);
    QFETCH(int, partition);
    const QString disk = Image(image.toLatin1().constData());
    QVERIFY2(!disk.isEmpty(), "fixture image missing");
    const auto manifest = ReadManifest(image);
    QVERIFY(!manifest.empty());
    const QByteArray before = FileSha256(disk);
    QTemporaryDir out;
    frm_Main w{Settings{}};
    QVERIFY(Scan(w, disk + u'#' + QString::number(partition)));
    QCOMPARE(w.Model()->rowCount(), int(manifest.size()));
    QSignalSpy finished(&w, &frm_Main::RecoveryFinished);

    constexpr quint64 kLetter = 68;  // resident
    const QString one = out.filePath(QStringLiteral("one.txt"));
    w.SetChoosers([&](QWidget*, const QString&, const QString&) { return one; },
                  [&](QWidget*) { return out.path(); });
    MakeCurrent(w, RowOfRecord(w, kLetter));
    w.Button(10)->trigger();
    QVERIFY2(!Box(w, "msgPrepare"), "target check failed on the partition's source");
    QVERIFY(finished.wait(10000));
    QCOMPARE(w.PanelText(1), QStringLiteral("共恢复文件1个, 成功1个, 失败0个"));
    QCOMPARE(FileSha256(one), manifest.at(kLetter).sha256);

    const QString many = out.filePath(QStringLiteral("many"));
    QVERIFY(QDir().mkpath(many));
    w.SetChoosers([](QWidget*, const QString&, const QString&) { return QString(); },
                  [&](QWidget*) { return many; });
    w.List()->selectionModel()->clearSelection();
    for (const auto& [record, row] : manifest)
        MakeCurrent(w, RowOfRecord(w, record), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    w.Button(11)->trigger();
    QVERIFY(!Box(w, "msgPrepare"));
    QVERIFY(finished.wait(10000));
    QCOMPARE(w.PanelText(1), QStringLiteral("共恢复文件%1个, 成功%1个, 失败0个").arg(manifest.size()));
    for (const auto& [record, row] : manifest)
        QCOMPARE(FileSha256(QDir(many).filePath(row.name)), row.sha256);

    // The image file holding the partition is the scanned source.
    w.SetChoosers([&](QWidget*, const QString&, const QString&) { return disk; },
                  [](QWidget*) { return QString(); });
    MakeCurrent(w, RowOfRecord(w, kLetter));
    w.Button(10)->trigger();
    QVERIFY(Box(w, "msgTargetRefused"));
    QVERIFY(!w.Busy());
    QCOMPARE(FileSha256(disk), before);
}

QTEST_MAIN(TestRecover)
#include "tst_recover.moc"
