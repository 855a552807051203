// SPDX-License-Identifier: GPL-3.0-or-later
// The window's side of recoverability: the column 状态 after a whole walk,
// its sort, panel 5, the properties lines and the content check that runs
// after the scan, on a volume ntfs-3g filled after deleting.
#include <QAction>
#include <QSignalSpy>

#include "ui/main/content_check.h"
#include "ui/preview/frm_attr.h"
#include "ui_fixture.h"

using namespace salvora;
using namespace salvora::ui;
using namespace salvora::ui::test;

class TestRecoverability : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        m_image = Image("overwrite_c4096");
        QVERIFY(!m_image.isEmpty());
    }
    void stateColumnPanelAndSort();
    void propertiesNameOwnersAndContent();

private:
    static int RowNamed(const frm_Main& w, const QString& name) {
        for (int r = 0; r < w.Model()->rowCount(); ++r)
            if (w.Model()->CellText(r, ColName) == name) return r;
        return -1;
    }
    QString m_image;
};

void TestRecoverability::stateColumnPanelAndSort() {
    frm_Main w{Settings{}};
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(Scan(w, m_image));
    ResultModel& m = *w.Model();
    QCOMPARE(m.headerData(ColState, Qt::Horizontal).toString(), QStringLiteral("状态"));
    QVERIFY(m.StatesKnown());
    struct Want {
        const char* name;
        const char* text;
    };
    for (const Want& x : {Want{"photo.jpg", "部分覆盖 (75%)"}, Want{"gone.bin", "已覆盖"},
                          Want{"p.txt", "可能已覆盖"}, Want{"b.bin", "完好"}}) {
        const int row = RowNamed(w, QString::fromUtf8(x.name));
        QVERIFY2(row >= 0, x.name);
        QCOMPARE(m.CellText(row, ColState), QString::fromUtf8(x.text));
    }
    // Overwritten files stand out in red; others keep the list's colour.
    QCOMPARE(m.index(RowNamed(w, "gone.bin"), ColState).data(Qt::ForegroundRole).value<QColor>(), QColor(192, 0, 0));
    QVERIFY(!m.index(RowNamed(w, "b.bin"), ColState).data(Qt::ForegroundRole).isValid());

    // Panel 5 names the state of the row clicked.
    const int photo = RowNamed(w, "photo.jpg");
    MakeCurrent(w, photo);
    w.ItemClick(photo);
    QVERIFY2(w.PanelText(5).contains(QStringLiteral("状态:部分覆盖 (75%)")), qPrintable(w.PanelText(5)));

    // Sorted: intact files first, overwritten ones after the partly overwritten.
    m.sort(ColState, Qt::AscendingOrder);
    QCOMPARE(m.CellText(0, ColState), QStringLiteral("完好"));
    QCOMPARE(m.CellText(m.rowCount() - 1, ColState), QStringLiteral("已覆盖"));
}

void TestRecoverability::propertiesNameOwnersAndContent() {
    frm_Main w{Settings{}};
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(Scan(w, m_image));
    // The content check runs on after the scan, its progress in panel 1.
    QTRY_VERIFY_WITH_TIMEOUT(!w.Content().Running(), 30000);
    QVERIFY(w.PanelText(1).contains(QStringLiteral("扫描已完成")));

    struct Want {
        const char* name;
        QStringList lines;
    };
    const Want wants[] = {
        // Its first cluster now holds fill_b's text.
        {"photo.jpg",
         {QStringLiteral("状态: 部分覆盖 (75%)"), QStringLiteral("完好字节: 12288"), QStringLiteral("已覆盖字节: 4096"),
          QStringLiteral("现占用其簇的文件:"), QStringLiteral("  #66 /fill_b"), QStringLiteral("内容检查: 内容不符")}},
        {"real.jpg", {QStringLiteral("状态: 完好"), QStringLiteral("内容检查: 内容相符")}},
        {"renamed.jpg", {QStringLiteral("内容检查: 内容不符")}},
        // Overwritten files are not read again.
        {"gone.bin", {QStringLiteral("状态: 已覆盖"), QStringLiteral("  #67 /fill_c"), QStringLiteral("内容检查: 未检查")}},
    };
    for (const Want& x : wants) {
        const int row = RowNamed(w, QString::fromUtf8(x.name));
        QVERIFY2(row >= 0, x.name);
        MakeCurrent(w, row);
        w.findChild<QAction*>(QStringLiteral("mnuAttr"))->trigger();
        QVERIFY(w.AttrWindow());
        w.AttrWindow()->ListAttr(*w.Model(), row);
        const QStringList shown = w.AttrWindow()->StateText().split(u'\n');
        for (const QString& line : x.lines) QVERIFY2(shown.contains(line), qPrintable(x.name + (u' ' + line)));
    }
    // p.txt: q.txt, deleted later, took its clusters; the rule that decided is named.
    const int p = RowNamed(w, "p.txt");
    w.AttrWindow()->ListAttr(*w.Model(), p);
    const QString text = w.AttrWindow()->StateText();
    QVERIFY2(text.contains(QStringLiteral("较晚删除、占用相同簇的文件: #68 (依据: ")), qPrintable(text));
}

QTEST_MAIN(TestRecoverability)
#include "tst_recoverability.moc"
