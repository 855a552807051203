// SPDX-License-Identifier: GPL-3.0-or-later
// The deep scan in the main window: its command, its finds as rows.
#include <QAction>
#include <QCryptographicHash>
#include <QSignalSpy>
#include <QTest>

#include "core/recovery/extract.h"
#include "core/recovery/sink.h"
#include "ui/listview/result_model.h"
#include "ui/main/core_path.h"
#include "ui/main/frm_main.h"
#include "ui/tasks/preview_task.h"
#include "ui_fixture.h"

using namespace salvora;
using namespace salvora::ui;
using namespace salvora::ui::test;

class TestDeepScan : public QObject {
    Q_OBJECT
private slots:
    void commandFollowsTheScan();
    void findsBecomeRows();
};

void TestDeepScan::commandFollowsTheScan() {
    frm_Main w{Settings{}};
    QAction* deep = Action(w, "mnuDeepScan");
    QVERIFY(deep);
    QCOMPARE(deep->text(), QStringLiteral("深度扫描"));
    QCOMPARE(w.Button(3), deep);
    QVERIFY(!deep->isEnabled());  // no scan yet
    deep->trigger();              // and so nothing happens
    QVERIFY(!w.Busy());
}

void TestDeepScan::findsBecomeRows() {
    const QString path = QString::fromStdString(salvora::test::UnpackedImage("carve/carve.img.gz"));
    QVERIFY2(!path.isEmpty(), "fixture image missing");
    frm_Main w{Settings{}};
    QVERIFY(Scan(w, path));
    const int listed = w.Model()->rowCount();
    QAction* deep = Action(w, "mnuDeepScan");
    QVERIFY(deep->isEnabled());

    QSignalSpy done(&w, &frm_Main::DeepScanFinished);
    deep->trigger();
    QVERIFY(w.Busy());
    QVERIFY(!deep->isEnabled());
    QVERIFY(!Action(w, "mnuStartScan")->isEnabled());
    QVERIFY(Action(w, "mnuStopScan")->isEnabled());
    QVERIFY(done.wait(60000));
    QVERIFY(!w.Busy());

    // Every file of the fixture, after the scan's own rows.
    QCOMPARE(w.Model()->rowCount(), listed + 45);
    bool docx = false, joined = false;
    for (int row = listed; row < w.Model()->rowCount(); ++row) {
        const DeletedFileInfo& f = w.Model()->Info(row);
        QVERIFY(IsCarved(f));
        QCOMPARE(QString::fromStdString(f.Folder.Text()), QStringLiteral("(深度扫描)"));
        if (f.FileName == "簇2689.docx") {
            docx = true;
            QCOMPARE(f.Size, quint64(1418));
            QCOMPARE(f.Origin, RowOrigin::Carved);
            QCOMPARE(w.Model()->CellText(row, ColState), QStringLiteral("完好"));
        }
        if (f.FileName == "簇2573.png") {
            // Written in turns with a live file: joined across its clusters,
            // whole, and read from its pieces by preview and recovery alike.
            joined = true;
            QCOMPARE(w.Model()->CellText(row, ColState), QStringLiteral("完好"));
            QCOMPARE(f.Size, quint64(44089));
            QCOMPARE(LoadPreview(ToCorePath(path), f, nullptr).image.size(), QSize(100, 80));
            MemorySink sink(1u << 20);
            QVERIFY(ExtractFile(ToCorePath(path), f, sink).ok);
            const QByteArray bytes(reinterpret_cast<const char*>(sink.Data().data()), qsizetype(sink.Data().size()));
            QCOMPARE(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex(),
                     QByteArray("523a35448fdea06253da688cecc4be6b9779e2ae66dd6529624d7a183a1255c1"));
        }
    }
    QVERIFY(docx);
    QVERIFY(joined);
    QVERIFY(w.PanelText(1).contains(QStringLiteral("深度扫描已完成, 找到文件45个")));
    // Once per scan: the finds are in the list already.
    QVERIFY(!deep->isEnabled());
    QVERIFY(Action(w, "mnuStartScan")->isEnabled());
}

QTEST_MAIN(TestDeepScan)
#include "tst_deep_scan.moc"
