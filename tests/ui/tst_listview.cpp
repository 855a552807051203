// SPDX-License-Identifier: GPL-3.0-or-later
// The result model, the extension table and the shared list helpers.
#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeView>

#include "ui/listview/file_types.h"
#include "ui/listview/lvw.h"
#include "ui/listview/realloc_vector.h"
#include "ui/listview/result_model.h"

using namespace salvora;
using namespace salvora::ui;

namespace {

DeletedFileInfo File(const char* name, uint64_t size, uint64_t record) {
    DeletedFileInfo f;
    f.FileName = name;
    f.Size = size;
    f.RecordNumber = record;
    return f;
}

std::vector<DeletedFileInfo> Files(std::initializer_list<const char*> names, uint64_t firstRecord) {
    std::vector<DeletedFileInfo> v;
    for (const char* n : names) v.push_back(File(n, 10, firstRecord++));
    return v;
}

}  // namespace

class TestListView : public QObject {
    Q_OBJECT
private slots:
    void filterIsAnIndexLayer();
    void extension_data();
    void extension();
    void extensionsShareOneLookup();
    void typeNamesInChinese_data();
    void typeNamesInChinese();
    void extensionsPastTheBoundGetNeutralType();
    void keysNameTheirOwnEntryAcrossClear();
    void cellsGreyAndAlignment();
    void lvwText();
    void clearSelectedItemKeepsOtherSelections();
    void rowsKeepTheirValuesAsTheirRoomChanges();
};

// The filter narrows the rows without touching the table: rows arriving
// later are tested on arrival, a sort orders the hidden rows too, and the
// current row follows its file through both.
void TestListView::filterIsAnIndexLayer() {
    FileTypeCache types;
    ResultModel model(types);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.Append(Files({"b.jpg", "a.txt", "c.jpg"}, 70));
    FileFilter f;
    f.type = TypeGroup::Image;
    model.SetFilter(f);
    QVERIFY(model.Filtered());
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.TotalRows(), 3);
    QCOMPARE(model.CellText(1, ColName), QStringLiteral("c.jpg"));

    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    model.Append(Files({"d.doc", "e.png"}, 73));
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(inserted[0][1].toInt(), 2);  // only e.png reaches the view
    QCOMPARE(inserted[0][2].toInt(), 2);
    model.Append(Files({"f.doc"}, 75));
    QCOMPARE(inserted.size(), 1);  // nothing that passes: nothing told

    QItemSelectionModel sel(&model);
    sel.setCurrentIndex(model.index(0, 0), QItemSelectionModel::ClearAndSelect);  // b.jpg
    model.sort(ColName, Qt::DescendingOrder);
    QCOMPARE(model.CellText(0, ColName), QStringLiteral("e.png"));
    QCOMPARE(model.CellText(2, ColName), QStringLiteral("b.jpg"));
    QCOMPARE(sel.currentIndex().row(), 2);

    model.SetFilter({});  // every row again, in the sorted order
    QCOMPARE(model.rowCount(), 6);
    QCOMPARE(model.CellText(0, ColName), QStringLiteral("f.doc"));
    QCOMPARE(model.Key(5), QStringLiteral("k_2"));  // a.txt keeps its key
}

void TestListView::extension_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("ext");
    QTest::newRow("upper case") << "report.JPG" << ".jpg";
    QTest::newRow("no dot") << "README" << ".";
    QTest::newRow("ends in dot") << "name." << ".";
    QTest::newRow("dot first") << ".htaccess" << ".htaccess";
    QTest::newRow("last dot wins") << "a.b.c" << ".c";
    QTest::newRow("chinese") << QString::fromUtf8("报告.TXT") << ".txt";
}

void TestListView::extension() {
    QFETCH(QString, name);
    QFETCH(QString, ext);
    QCOMPARE(FileTypeCache::Extension(name), ext);
    FileTypeCache cache;
    QCOMPARE(cache.ExtensionOf(cache.Lookup(name.toStdString())), ext);
}

void TestListView::extensionsShareOneLookup() {
    FileTypeCache cache;
    const uint32_t jpg = cache.Lookup("report.JPG");
    QCOMPARE(cache.Lookup("photo.jpg"), jpg);
    QCOMPARE(cache.Lookup("README"), cache.Lookup("name."));
    QCOMPARE(cache.Lookups(), size_t{2});
    QVERIFY(!cache.TypeName(jpg).isEmpty());
}

// The program's language, not the user's locale, decides: the tests run
// under LANG=C.UTF-8 as well as zh_CN.UTF-8.
void TestListView::typeNamesInChinese_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    QTest::newRow("text") << "notes.txt" << QString::fromUtf8("纯文本文档");
    QTest::newRow("picture") << "photo.JPG" << QString::fromUtf8("JPEG 图像");
}

void TestListView::typeNamesInChinese() {
    QFETCH(QString, name);
    QFETCH(QString, type);
    FileTypeCache cache;
    QCOMPARE(cache.TypeName(cache.Lookup(name.toStdString())), type);
}

// A hostile volume with a distinct extension per file: past the bound a new
// extension looks like data of no known kind, never like the last file
// looked up (here a JPEG), and the platform is not asked again.
void TestListView::extensionsPastTheBoundGetNeutralType() {
    FileTypeCache cache;
    const uint32_t unknown = cache.Lookup("f.zq0");
    for (size_t i = 1; i + 1 < FileTypeCache::kMaxTypes; ++i) cache.Lookup("f.zq" + std::to_string(i));
    const uint32_t jpg = cache.Lookup("last.jpg");
    QCOMPARE(cache.Lookups(), FileTypeCache::kMaxTypes);

    const uint32_t png = cache.Lookup("late.png");
    QVERIFY(png != jpg);
    QCOMPARE(cache.TypeName(png), cache.TypeName(unknown));
    QCOMPARE(cache.ExtensionOf(png), QString());
    QCOMPARE(cache.Lookup("later.ZIP"), png);
    QCOMPARE(cache.Lookups(), FileTypeCache::kMaxTypes);
    // Extensions met before the bound keep their own entries.
    QCOMPARE(cache.Lookup("again.JPG"), jpg);
    QCOMPARE(cache.TypeName(jpg), QString::fromUtf8("JPEG 图像"));

    // A new scan starts a new count.
    cache.Clear();
    QCOMPARE(cache.ExtensionOf(cache.Lookup("late.png")), QStringLiteral(".png"));
}

// A Clear during a scan empties the rows, not InfoTable: every later row must
// still lead to its own file.
void TestListView::keysNameTheirOwnEntryAcrossClear() {
    FileTypeCache types;
    ResultModel model(types);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.Append(Files({"a.txt", "b.txt", "c.txt"}, 100));
    model.ClearRows();
    QCOMPARE(model.rowCount(), 0);
    model.Append(Files({"d.txt", "e.txt"}, 103));
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.Infos().size(), size_t{5});
    for (int row = 0; row < 2; ++row) {
        const QString key = model.index(row, 0).data(ResultModel::KeyRole).toString();
        QCOMPARE(key, QStringLiteral("k_%1").arg(row + 4));
        const DeletedFileInfo& f = model.Infos()[KeyToIndex(key) - 1];
        QCOMPARE(QString::fromStdString(f.FileName.str()), model.index(row, ColName).data().toString());
        QCOMPARE(f.RecordNumber, uint64_t(103 + row));
    }
    const InfoTable old = model.Reset();
    QCOMPARE(old.size(), size_t{5});
    QCOMPARE(model.Infos().size(), size_t{0});
    model.Append(Files({"f.txt"}, 1));
    QCOMPARE(model.index(0, 0).data(ResultModel::KeyRole).toString(), QStringLiteral("k_1"));
}

void TestListView::cellsGreyAndAlignment() {
    FileTypeCache types;
    ResultModel model(types);
    std::vector<DeletedFileInfo> batch{File("empty.dat", 0, 72), File("small.bin", 5000, 73)};
    batch[1].MftCluster = 4;
    batch[1].CreationTime = 0;
    model.Append(std::move(batch));
    QCOMPARE(model.index(0, ColSize).data().toString(), QStringLiteral("0"));
    QCOMPARE(model.index(0, ColModified).data(Qt::ForegroundRole).value<QColor>(), QColor(128, 128, 128));
    QVERIFY(!model.index(1, ColName).data(Qt::ForegroundRole).isValid());
    QCOMPARE(model.index(1, ColSize).data().toString(), QStringLiteral("5000"));
    QCOMPARE(model.index(1, ColRecord).data().toString(), QStringLiteral("73"));
    QCOMPARE(model.index(1, ColCluster).data().toString(), QStringLiteral("4"));
    QCOMPARE(model.index(1, ColCreated).data().toString(), QString());  // zero FILETIME
    for (int c = 0; c < ColumnCount; ++c) {
        const auto align = model.index(1, c).data(Qt::TextAlignmentRole).value<Qt::Alignment>();
        QCOMPARE(bool(align & Qt::AlignRight), c == ColSize || c == ColRecord || c == ColCluster);
    }
}

void TestListView::lvwText() {
    QStandardItemModel model(0, 2);
    model.setHorizontalHeaderLabels({QStringLiteral("名称"), QStringLiteral("大小")});
    const QString thirteen = QString::fromUtf8("照片照片照片照片照片照片照");  // 26 bytes
    const QString thirty = QString(30, u'x');
    model.appendRow({new QStandardItem(thirteen), new QStandardItem(QStringLiteral("1"))});
    model.appendRow({new QStandardItem(thirty), new QStandardItem(QStringLiteral("22"))});
    QTreeView view;
    view.setModel(&model);
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);

    const QString header = QString::fromUtf8("名称") + QString(26, u' ') + QString::fromUtf8("大小") + QString(26, u' ');
    const QString row1 = thirteen + QString(4, u' ') + QStringLiteral("1\r\n");
    const QString row2 = thirty + QStringLiteral("  22\r\n");
    QCOMPARE(GetLvwText(&view, 30, true, false), header + "\r\n" + row1 + row2);
    // Nothing selected: the header line alone, or nothing at all.
    QCOMPARE(GetLvwText(&view, 30, false, false), header + "\r\n");
    QCOMPARE(GetLvwText(&view, 30, false, true), QString());
    view.selectionModel()->select(model.index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QCOMPARE(GetLvwText(&view, 30, false, true), row2);
    QCOMPARE(GetLvwSelCount(&view), 1);
}

void TestListView::clearSelectedItemKeepsOtherSelections() {
    QStandardItemModel model(4, 1);
    QTreeView view;
    view.setModel(&model);
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto* sel = view.selectionModel();
    for (int r : {0, 1, 2}) sel->select(model.index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    sel->setCurrentIndex(model.index(1, 0), QItemSelectionModel::NoUpdate);
    QCOMPARE(GetLvwSelCount(&view), 3);
    ClearLvwSelectedItem(&view);
    QVERIFY(!sel->currentIndex().isValid());
    QVERIFY(sel->isRowSelected(0, {}) && sel->isRowSelected(2, {}));
    QVERIFY(!sel->isRowSelected(1, {}));
    QCOMPARE(GetLvwSelCount(&view), 2);
}

// The list's rows grow, give back room, are copied and moved without a
// value lost or changed; room given back is gone.
void TestListView::rowsKeepTheirValuesAsTheirRoomChanges() {
    struct Pair {
        uint32_t a, b;
    };
    ReallocVector<Pair> v;
    auto intact = [](const ReallocVector<Pair>& x, size_t n) {
        if (x.size() != n) return false;
        for (size_t i = 0; i < n; ++i)
            if (x[i].a != i || x[i].b != ~static_cast<uint32_t>(i)) return false;
        return true;
    };
    for (uint32_t i = 0; i < 100000; ++i) v.push_back({i, ~i});
    QVERIFY(intact(v, 100000));
    v.reserve(5000000);  // room for every record of a large MFT, as before a scan
    QVERIFY(v.capacity() >= 5000000);
    v.shrink_to_fit();
    QCOMPARE(v.capacity(), v.size());
    QVERIFY(intact(v, 100000));
    std::vector<Pair> more;
    for (uint32_t i = 100000; i < 300000; ++i) more.push_back({i, ~i});
    v.append(more.data(), more.data() + more.size());
    QVERIFY(intact(v, 300000));
    ReallocVector<Pair> copy = v;
    ReallocVector<Pair> moved = std::move(v);
    QVERIFY(intact(copy, 300000) && intact(moved, 300000));
    QVERIFY(v.empty() && v.capacity() == 0);
    copy.resize(300002);  // new values are zero
    QVERIFY(copy[300001].a == 0 && copy[300001].b == 0);
    copy.clear();
    copy.shrink_to_fit();
    QVERIFY(copy.empty() && copy.capacity() == 0 && copy.data() == nullptr);
}

QTEST_MAIN(TestListView)
#include "tst_listview.moc"
