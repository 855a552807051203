// SPDX-License-Identifier: GPL-3.0-or-later
// The progress display of the main window: panel 1's text and the progress
// bar beside it, which shows only while an operation reports a measured
// share.
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QTest>

#include <cstdint>

#include "ui/main/progress_display.h"
#include "ui_fixture.h"

using namespace salvora;
using namespace salvora::ui;
using namespace salvora::ui::test;

class TestProgress : public QObject {
    Q_OBJECT
private slots:
    void scanShowsItsShare();
    void timeLeftWithAFakeClock();
    void share_data();
    void share();
    void barSitsAfterPanel1();
};

// A scan shows the share of the MFT walked and the bar until it ends.
void TestProgress::scanShowsItsShare() {
    frm_Main w{Settings{}};
    w.show();
    auto* bar = w.findChild<QProgressBar*>(QStringLiteral("pbMain"));
    QVERIFY(bar);
    QVERIFY(!bar->isVisible());
    QString during;
    bool barDuring = false;
    connect(&w, &frm_Main::StatusChanged, this, [&](bool begin) {
        if (!begin) return;
        during = w.PanelText(1);
        barDuring = bar->isVisible();
    });
    QVERIFY(Scan(w, Image("c4096")));
    QCOMPARE(during, QStringLiteral("正在扫描... 0%"));
    QVERIFY(barDuring);
    QVERIFY(!bar->isVisible());
    QVERIFY(w.PanelText(1).contains(QStringLiteral("扫描已完成")));
}

// The time left shows once the moving average is stable, from the bytes
// of a recovery; a poll function drives the display by itself.
void TestProgress::timeLeftWithAFakeClock() {
    frm_Main w{Settings{}};
    w.show();
    ProgressDisplay& progress = w.Progress();
    qint64 now = 0;
    progress.SetClock([&] { return now; });
    progress.Begin(ProgressDisplay::Kind::Recovery, 10, 1000);
    QCOMPARE(w.PanelText(1), QStringLiteral("正在恢复... 0 / 10 个文件, 0 B / 1000 B"));
    for (quint64 i = 1; i <= 2; ++i) {
        now += 1000;
        progress.Advance(i, 100 * i);
    }
    QCOMPARE(w.PanelText(1), QStringLiteral("正在恢复... 2 / 10 个文件, 200 B / 1000 B"));  // not stable yet
    now += 1000;
    progress.Advance(3, 300);
    // 700 bytes left at 100 a second.
    QCOMPARE(w.PanelText(1), QStringLiteral("正在恢复... 3 / 10 个文件, 300 B / 1000 B, 剩余约 10 秒"));
    QCOMPARE(progress.Bar()->value(), progress.Bar()->maximum() * 3 / 10);

    ProgressDisplay::Sample at{100, 0};
    progress.Begin(ProgressDisplay::Kind::Scan, 400, 0, [&] { return at; });
    QTRY_COMPARE(w.PanelText(1), QStringLiteral("正在扫描... 25%"));
    at.done = 200;
    QTRY_COMPARE(w.PanelText(1), QStringLiteral("正在扫描... 50%"));
    progress.End(QStringLiteral("done"));
    QVERIFY(!progress.Bar()->isVisible());
    at.done = 300;
    QTest::qWait(2 * ProgressDisplay::kPollMs);
    QCOMPARE(w.PanelText(1), QStringLiteral("done"));  // the poll ended with the operation
}

void TestProgress::share_data() {
    QTest::addColumn<quint64>("done");
    QTest::addColumn<quint64>("total");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<int>("percent");
    QTest::newRow("a quarter") << quint64(1) << quint64(4) << true << 25;
    QTest::newRow("nothing yet") << quint64(0) << quint64(400000) << true << 0;
    QTest::newRow("all") << quint64(7) << quint64(7) << true << 100;
    QTest::newRow("more than the total") << quint64(9) << quint64(7) << true << 100;
    // done * steps would overflow 64 bits here.
    QTest::newRow("bytes near 2^64") << quint64(UINT64_MAX / 2) << quint64(UINT64_MAX) << true << 50;
    QTest::newRow("no total: unmeasured") << quint64(5) << quint64(0) << false << 0;
}

void TestProgress::share() {
    QFETCH(quint64, done);
    QFETCH(quint64, total);
    QFETCH(bool, shown);
    QFETCH(int, percent);
    frm_Main w{Settings{}};
    w.show();
    ProgressDisplay& progress = w.Progress();
    progress.SetText(QStringLiteral("正在恢复..."));
    progress.SetProgress(done, total);
    QCOMPARE(progress.Bar()->isVisible(), shown);
    if (shown) {
        const QProgressBar* bar = progress.Bar();
        QCOMPARE(100 * (bar->value() - bar->minimum()) / (bar->maximum() - bar->minimum()), percent);
    }
    QCOMPARE(w.PanelText(1), QStringLiteral("正在恢复..."));

    progress.Idle(QStringLiteral("done"));
    QVERIFY(!progress.Bar()->isVisible());
    QCOMPARE(w.PanelText(1), QStringLiteral("done"));
}

// The bar goes between panels 1 and 2; the panels keep their widths.
void TestProgress::barSitsAfterPanel1() {
    frm_Main w{Settings{}};
    w.show();
    auto* p1 = w.findChild<QLabel*>(QStringLiteral("sbMainPanel1"));
    auto* p2 = w.findChild<QLabel*>(QStringLiteral("sbMainPanel2"));
    const int width1 = p1->width(), width2 = p2->width();
    w.Progress().SetProgress(1, 2);
    QTRY_VERIFY(p2->x() > p1->x() + p1->width());
    const QProgressBar* bar = w.Progress().Bar();
    QVERIFY(bar->x() >= p1->x() + p1->width());
    QVERIFY(bar->x() + bar->width() <= p2->x());
    QCOMPARE(p1->width(), width1);
    QCOMPARE(p2->width(), width2);
}

QTEST_MAIN(TestProgress)
#include "tst_progress.moc"
