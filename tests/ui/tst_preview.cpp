// SPDX-License-Identifier: GPL-3.0-or-later
// The preview and properties windows, offscreen, on the preview fixture:
// every picture type, the 16 MiB limit, unsupported files, the fitting rule,
// following the clicked row and the place kept for the run.
#include <QLabel>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QStatusBar>
#include <QTemporaryDir>

#include "core/text/file_time.h"
#include "ui/preview/frm_attr.h"
#include "ui/preview/frm_image.h"
#include "ui/preview/image_kind.h"
#include "ui_fixture.h"

using namespace salvora;
using namespace salvora::ui;
using namespace salvora::ui::test;

namespace {

// Records of tests/data/preview.manifest.tsv.
constexpr quint64 kWide = 75, kBmp = 70, kGif = 71, kReportA = 79, kQuarterly = 83;

QString Caption(frm_Main& w) { return w.PreviewWindow() ? w.PreviewWindow()->windowTitle() : QString(); }
QString Status(frm_Main& w) {
    return w.PreviewWindow()->findChild<QLabel*>(QStringLiteral("sbMainPanel1"))->text();
}
QLabel* UnsupportedText(frm_Main& w) { return w.PreviewWindow()->findChild<QLabel*>(QStringLiteral("lblText")); }

// Waits until the preview has left its loading state.
bool Loaded(frm_Main& w) {
    return QTest::qWaitFor([&] { return !Caption(w).isEmpty() && Caption(w) != QStringLiteral("预览 - 正在加载文件..."); },
                           10000);
}

bool PreviewRow(frm_Main& w, quint64 record) {
    const int row = RowOfRecord(w, record);
    if (row < 0) return false;
    MakeCurrent(w, row);
    w.findChild<QAction*>(QStringLiteral("mnuPreview"))->trigger();
    return Loaded(w);
}

QLineEdit* AttrBox(frm_Attr* window, int index) {
    for (QLineEdit* box : window->findChildren<QLineEdit*>(QStringLiteral("txtAttr")))
        if (box->property("Index").toInt() == index) return box;
    return nullptr;
}

}  // namespace

class TestPreview : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void typeFromFirstBytes_data();
    void typeFromFirstBytes();
    void fittingRule_data();
    void fittingRule();
    void pictures_data();
    void pictures();
    void unsupported_data();
    void unsupported();
    void refitFollowAndPlace();
    void properties();
    void shortName();
    void longNameTooltip();
    void damagedRecordShown();
    void namesAndStreamsShown();

private:
    QString m_image;
};

void TestPreview::initTestCase() {
    m_image = Image("preview");
    QVERIFY2(!m_image.isEmpty(), "fixture image missing");
}

void TestPreview::typeFromFirstBytes_data() {
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<int>("type");
    QTest::newRow("BMP") << QByteArray("BM\x36\x00", 4) << int(ImageBmp);
    QTest::newRow("GIF") << QByteArray("GIF89a") << int(ImageGif);
    QTest::newRow("JPG") << QByteArray("\xFF\xD8\xFF\xE0") << int(ImageJpg);
    QTest::newRow("ICO") << QByteArray("\x00\x00\x01\x00\x01\x00", 6) << int(ImageIco);
    QTest::newRow("cursor, not an icon") << QByteArray("\x00\x00\x02\x00", 4) << int(ImageNone);
    QTest::newRow("PNG") << QByteArray("\x89PNG\r\n\x1a\n") << int(ImagePng);
    QTest::newRow("JPG cut after 2 bytes") << QByteArray("\xFF\xD8") << int(ImageNone);
    QTest::newRow("empty") << QByteArray() << int(ImageNone);
    QTest::newRow("lower-case bm") << QByteArray("bm") << int(ImageNone);
}

void TestPreview::typeFromFirstBytes() {
    QFETCH(QByteArray, head);
    QFETCH(int, type);
    QCOMPARE(int(IsImageFile(head)), type);
    QCOMPARE(BytesToHexStr(QByteArray("\x0a\xff", 2)), QStringLiteral("0AFF"));
}

void TestPreview::fittingRule_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("box");
    QTest::addColumn<QRect>("placed");
    QTest::newRow("smaller: natural size, centred") << QSize(100, 50) << QSize(380, 200) << QRect(140, 75, 100, 50);
    QTest::newRow("exactly the box") << QSize(380, 200) << QSize(380, 200) << QRect(0, 0, 380, 200);
    QTest::newRow("twice as wide, as tall") << QSize(800, 200) << QSize(400, 200) << QRect(0, 50, 400, 100);
    QTest::newRow("too tall only") << QSize(50, 400) << QSize(200, 200) << QRect(87, 0, 25, 200);
    QTest::newRow("too wide, then still too tall") << QSize(1000, 1000) << QSize(400, 200)
                                                   << QRect(100, 0, 200, 200);
    QTest::newRow("no picture") << QSize(0, 0) << QSize(400, 200) << QRect();
}

void TestPreview::fittingRule() {
    QFETCH(QSize, picture);
    QFETCH(QSize, box);
    QFETCH(QRect, placed);
    QCOMPARE(FitImage(picture, box), placed);
}

void TestPreview::pictures_data() {
    QTest::addColumn<quint64>("record");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("status");
    QTest::newRow("BMP") << quint64(kBmp) << "pic.bmp" << "图像尺寸: 100 x 50  格式: BMP";
    QTest::newRow("GIF") << quint64(kGif) << "pic.gif" << "图像尺寸: 64 x 48  格式: GIF";
    QTest::newRow("JPG") << quint64(72) << "pic.jpg" << "图像尺寸: 320 x 200  格式: JPG";
    QTest::newRow("ICO") << quint64(73) << "pic.ico" << "图像尺寸: 32 x 32  格式: ICO";
    QTest::newRow("PNG, resident") << quint64(74) << "pic.png" << "图像尺寸: 100 x 50  格式: PNG";
    QTest::newRow("PNG under a .jpg name") << quint64(76) << "photo.jpg" << "图像尺寸: 80 x 60  格式: PNG";
    QTest::newRow("exactly 16 MiB") << quint64(84) << "limit.png" << "图像尺寸: 40 x 40  格式: PNG";
}

void TestPreview::pictures() {
    QFETCH(quint64, record);
    QFETCH(QString, name);
    QFETCH(QString, status);
    frm_Main w{Settings{}};
    QVERIFY(Scan(w, m_image));
    QVERIFY(PreviewRow(w, record));
    QCOMPARE(Caption(w), QStringLiteral("预览 - ") + name);
    QCOMPARE(Status(w), status);
    QVERIFY(w.PreviewWindow()->ImageLoaded());
    QVERIFY(!UnsupportedText(w)->isVisible());
}

void TestPreview::unsupported_data() {
    QTest::addColumn<quint64>("record");
    QTest::addColumn<QString>("name");
    QTest::newRow("text file") << quint64(77) << "notes.txt";
    QTest::newRow("PNG signature, damaged body") << quint64(78) << "broken.png";
    QTest::newRow("16 MiB and one byte") << quint64(85) << "over.png";
    QTest::newRow("empty file") << quint64(81) << "empty.dat";
}

void TestPreview::unsupported() {
    QFETCH(quint64, record);
    QFETCH(QString, name);
    frm_Main w{Settings{}};
    QVERIFY(Scan(w, m_image));
    QVERIFY(PreviewRow(w, kBmp));  // a picture first: the failure must clear it
    QVERIFY(PreviewRow(w, record));
    QCOMPARE(Caption(w), QStringLiteral("预览 - ") + name);
    QCOMPARE(Status(w), QString());
    QVERIFY(!w.PreviewWindow()->ImageLoaded());
    QLabel* text = UnsupportedText(w);
    QVERIFY(text->isVisible());
    QCOMPARE(text->text(), QStringLiteral("不支持的格式"));
    // Centred in the picture box.
    const QWidget* box = text->parentWidget();
    QVERIFY(qAbs(text->geometry().center().x() - box->width() / 2) <= 1);
    QVERIFY(qAbs(text->geometry().center().y() - box->height() / 2) <= 1);
}

void TestPreview::refitFollowAndPlace() {
    frm_Main w{Settings{}};
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(Scan(w, m_image));
    QVERIFY(PreviewRow(w, kWide));  // 1200 x 300: wider than the window
    frm_Image* preview = w.PreviewWindow();
    QCOMPARE(preview->size(), QSize(380, 255));
    const QWidget* box = preview->findChild<QWidget*>(QStringLiteral("picMain"));
    QCOMPARE(preview->ImageRect(), FitImage(QSize(1200, 300), box->size()));
    QCOMPARE(preview->ImageRect().width(), box->width());

    // Growing refits from the natural size; a small picture keeps its own.
    preview->resize(1400, 600);
    QCOMPARE(preview->ImageRect(), FitImage(QSize(1200, 300), box->size()));
    QCOMPARE(preview->ImageRect().size(), QSize(1200, 300));

    // A click on another row previews that row in the same window.
    const int bmpRow = RowOfRecord(w, kBmp);
    ResultList* lv = w.List();
    lv->scrollTo(w.Model()->index(bmpRow, 0));
    QTest::mouseClick(lv->viewport(), Qt::LeftButton, {}, lv->visualRect(w.Model()->index(bmpRow, 0)).center());
    QVERIFY(Loaded(w));
    QCOMPARE(w.PreviewWindow(), preview);
    QCOMPARE(Caption(w), QStringLiteral("预览 - pic.bmp"));
    QCOMPARE(preview->ImageRect().size(), QSize(100, 50));

    // Closed and opened again: where it was, at the size it had.
    preview->move(40, 30);
    const QRect place = preview->geometry();
    preview->close();
    QTRY_VERIFY(!w.PreviewWindow());
    QVERIFY(PreviewRow(w, kGif));
    QCOMPARE(w.PreviewWindow()->geometry(), place);
    w.PreviewWindow()->close();
}

void TestPreview::properties() {
    frm_Main w{Settings{}};
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(Scan(w, m_image));
    // No current row: nothing opens.
    w.findChild<QAction*>(QStringLiteral("mnuAttr"))->trigger();
    QVERIFY(!w.AttrWindow());

    const int row = RowOfRecord(w, kQuarterly);
    MakeCurrent(w, row);
    w.findChild<QAction*>(QStringLiteral("mnuAttr"))->trigger();
    frm_Attr* attr = w.AttrWindow();
    QVERIFY(attr);
    QCOMPARE(attr->windowTitle(), QStringLiteral("属性"));
    // The designed 264 pixels and the state box under the boxes.
    QCOMPARE(attr->size(), QSize(224, 368));
    const DeletedFileInfo& f = w.Model()->Info(row);
    auto time = [](uint64_t ft) { return QString::fromStdString(FormatFileTime(ft)); };
    const QString expected[frm_Attr::kBoxes] = {
        QStringLiteral("Quarterly Review.txt"), QStringLiteral("500"), w.Model()->CellText(row, ColType),
        QStringLiteral("是"), QStringLiteral("83"), w.Model()->CellText(row, ColCluster),
        time(f.CreationTime), time(f.ModificationTime), time(f.MftChangeTime), time(f.AccessTime),
        // ntfs-3g drops the DOS name when it deletes a file: the long one stands in.
        QStringLiteral("Quarterly Review.txt"), QStringLiteral("/")};
    const char* labels[frm_Attr::kBoxes] = {"文件名:", "文件大小:", "文件类型:", "常驻文件:", "MFT记录号:", "所在簇号:",
                                            "创建时间:", "修改时间:", "MFT修改时间:", "访问时间:", "短名:", "路径:"};
    const int tops[frm_Attr::kBoxes] = {12, 52, 72, 92, 112, 132, 152, 172, 192, 212, 32, 232};
    for (int i = 0; i < frm_Attr::kBoxes; ++i) {
        QLineEdit* box = AttrBox(attr, i);
        QVERIFY(box);
        QCOMPARE(box->text(), expected[i]);
        QVERIFY(box->isReadOnly());
        QCOMPARE(box->geometry(), QRect(84, tops[i], 129, 18));
        QVERIFY(!expected[i].isEmpty());
    }
    for (QLabel* label : attr->findChildren<QLabel*>(QStringLiteral("lblMain"))) {
        const int i = label->property("Index").toInt();
        QCOMPARE(label->text(), QString::fromUtf8(labels[i]));
        QCOMPARE(label->x(), 8);
        QVERIFY(label->geometry().intersects(QRect(0, tops[i], 84, 18)));
    }

    // A click on a non-resident file without a short name shows that file.
    const int other = RowOfRecord(w, kReportA);
    ResultList* lv = w.List();
    lv->scrollTo(w.Model()->index(other, 0));
    QTest::mouseClick(lv->viewport(), Qt::LeftButton, {}, lv->visualRect(w.Model()->index(other, 0)).center());
    QCOMPARE(AttrBox(attr, 0)->text(), QStringLiteral("report.doc"));
    QCOMPARE(AttrBox(attr, 10)->text(), QStringLiteral("report.doc"));
    QCOMPARE(AttrBox(attr, 11)->text(), QStringLiteral("/a"));  // the original folder tells the two apart
    QCOMPARE(AttrBox(attr, 3)->text(), QStringLiteral("否"));
    QCOMPARE(AttrBox(attr, 1)->text(), QStringLiteral("6000"));

    // Closed and opened again: at the place where it was closed.
    attr->move(50, 60);
    const QPoint place = attr->pos();
    attr->close();
    QTRY_VERIFY(!w.AttrWindow());
    w.findChild<QAction*>(QStringLiteral("mnuAttr"))->trigger();
    QVERIFY(w.AttrWindow());
    QCOMPARE(w.AttrWindow()->pos(), place);
}

// A short name where the record still has one (Windows keeps the DOS name
// of a deleted file; none of the fixtures made by ntfs-3g does).
void TestPreview::shortName() {
    FileTypeCache types{QIcon()};
    ResultModel model(types);
    DeletedFileInfo f;
    f.FileName = "Quarterly Financial Summary.txt";
    f.ShortName = "QUARTE~1.TXT";
    f.Size = 3000;
    model.Append(InfoTable::Part{f});
    frm_Attr attr(nullptr);
    attr.ListAttr(model, 0);
    QCOMPARE(AttrBox(&attr, 10)->text(), QStringLiteral("QUARTE~1.TXT"));
    QCOMPARE(AttrBox(&attr, 0)->text(), QStringLiteral("Quarterly Financial Summary.txt"));
    QCOMPARE(AttrBox(&attr, 6)->text(), QString());  // no time: an empty box
    attr.ListAttr(model, 5);  // no such row: every box keeps its text
    QCOMPARE(AttrBox(&attr, 10)->text(), QStringLiteral("QUARTE~1.TXT"));
}

// The window keeps its size; a name cut off at its box's edge shows whole
// as the box's tooltip, and a box whose text fits has none.
void TestPreview::longNameTooltip() {
    FileTypeCache types{QIcon()};
    ResultModel model(types);
    DeletedFileInfo longOne, shortOne;
    longOne.FileName = "Quarterly Financial Summary of the Northern Region 2013.txt";
    shortOne.FileName = "a.txt";
    model.Append(InfoTable::Part{longOne, shortOne});
    frm_Attr attr(nullptr);
    attr.show();
    attr.ListAttr(model, 0);
    QCOMPARE(AttrBox(&attr, 0)->toolTip(), QString::fromStdString(longOne.FileName.str()));
    QCOMPARE(AttrBox(&attr, 10)->toolTip(), QString::fromStdString(longOne.FileName.str()));  // no short name: the long one
    QCOMPARE(AttrBox(&attr, 3)->toolTip(), QString());  // "否" fits
    attr.ListAttr(model, 1);
    QCOMPARE(AttrBox(&attr, 0)->toolTip(), QString());
}

// A copy of the fixture with one deleted file's record damaged: its update
// sequence number no longer matches the end of the record's first sector.
// Panel 5 and the properties window say so; an intact row says nothing.
void TestPreview::damagedRecordShown() {
    QTemporaryDir work;
    const QString copy = work.filePath(QStringLiteral("damaged.img"));
    QVERIFY(QFile::copy(m_image, copy));
    {
        QFile f(copy);
        QVERIFY(f.open(QIODevice::ReadWrite));
        const QByteArray boot = f.read(512);
        auto le = [&](int at, int width) {
            quint64 v = 0;
            for (int i = width - 1; i >= 0; --i) v = (v << 8) | quint8(boot[at + i]);
            return v;
        };
        const quint64 cluster = le(0x0B, 2) * le(0x0D, 1);
        const qint8 perRecord = qint8(boot[0x40]);
        const quint64 recordSize = perRecord < 0 ? (1ULL << -perRecord) : perRecord * cluster;
        // The fixture's MFT is one run from its start: record N lies N records in.
        const qint64 at = qint64(le(0x30, 8) * cluster + kQuarterly * recordSize);
        QVERIFY(f.seek(at));
        QCOMPARE(f.read(4), QByteArray("FILE"));
        QVERIFY(f.seek(at + 510));
        QByteArray tail = f.read(2);
        tail[0] = char(~tail[0]);
        QVERIFY(f.seek(at + 510));
        QCOMPARE(f.write(tail), 2);
    }
    frm_Main w{Settings{}};
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(Scan(w, copy));
    const int damaged = RowOfRecord(w, kQuarterly), intact = RowOfRecord(w, kReportA);
    QVERIFY(damaged >= 0 && intact >= 0);
    QVERIFY(w.Model()->Info(damaged).Damaged);

    MakeCurrent(w, damaged);
    QVERIFY2(w.PanelText(5).startsWith(QStringLiteral("ID:%1  文件:Quarterly Review.txt  记录已损坏  类型:")
                                           .arg(damaged + 1)),
             qPrintable(w.PanelText(5)));
    w.findChild<QAction*>(QStringLiteral("mnuAttr"))->trigger();
    frm_Attr* attr = w.AttrWindow();
    QVERIFY(attr);
    auto* line = attr->findChild<QLabel*>(QStringLiteral("lblDamaged"));
    QVERIFY(line && attr->ShowsDamaged());
    QCOMPARE(line->text(), QStringLiteral("记录已损坏"));
    QVERIFY(attr->rect().contains(line->geometry()));

    MakeCurrent(w, intact);
    QVERIFY(!w.PanelText(5).contains(QStringLiteral("记录已损坏")));
    QVERIFY(!attr->ShowsDamaged());
    QCOMPARE(attr->size(), QSize(224, 368));
    attr->close();
}

// streams.img: with "显示备用数据流" on, the streams are rows of their own;
// the properties window says where a name came from and lists a file's
// other names, one line each below the boxes.
void TestPreview::namesAndStreamsShown() {
    const QString image = Image("streams");
    QVERIFY2(!image.isEmpty(), "fixture image missing");
    Settings settings;
    settings.ShowStreams = true;
    frm_Main w{settings};
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(Scan(w, image));
    QStringList names;
    for (int row = 0; row < w.Model()->rowCount(); ++row) names << w.Model()->CellText(row, ColName);
    QVERIFY(names.contains(QStringLiteral("one.txt:note")));
    QVERIFY(names.contains(QStringLiteral("multi.bin:Zone.Identifier")));
    QVERIFY(names.contains(QStringLiteral("文件79.jpg")));

    auto show = [&](quint64 record) {
        MakeCurrent(w, RowOfRecord(w, record));
        w.findChild<QAction*>(QStringLiteral("mnuAttr"))->trigger();
        return w.AttrWindow();
    };
    frm_Attr* attr = show(78);  // two names
    QVERIFY(attr);
    QCOMPARE(AttrBox(attr, 0)->text(), QStringLiteral("Hard Linked File.txt"));
    QCOMPARE(attr->NoteLines(), QStringList{QStringLiteral("其他名称: /links/second name.txt")});
    QCOMPARE(attr->size(), QSize(224, 388));
    // The state box stays below the note lines, inside the window.
    auto* notes = attr->findChild<QLabel*>(QStringLiteral("lblOtherNames"));
    auto* state = attr->findChild<QPlainTextEdit*>(QStringLiteral("txtState"));
    QVERIFY(notes && state);
    QVERIFY(state->geometry().top() >= notes->geometry().bottom());
    QVERIFY(attr->rect().contains(state->geometry()));
    attr = show(68);  // its name from a freed extension record's slack
    QCOMPARE(attr->NoteLines(), QStringList{QStringLiteral("名称来自残留数据")});
    attr = show(66);
    QVERIFY(attr->NoteLines().isEmpty());
    QCOMPARE(attr->size(), QSize(224, 368));
    // A stream's row tells the state of the stream's own clusters.
    int big = -1;
    for (int row = 0; row < w.Model()->rowCount(); ++row)
        if (w.Model()->CellText(row, ColName) == QStringLiteral("multi.bin:big")) big = row;
    QVERIFY(big >= 0);
    MakeCurrent(w, big);
    w.findChild<QAction*>(QStringLiteral("mnuAttr"))->trigger();
    QVERIFY2(w.AttrWindow()->StateText().contains(QStringLiteral("完好字节: 50000")),
             qPrintable(w.AttrWindow()->StateText()));
    attr->close();
}

QTEST_MAIN(TestPreview)
#include "tst_preview.moc"
