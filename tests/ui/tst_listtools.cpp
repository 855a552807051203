// SPDX-License-Identifier: GPL-3.0-or-later
// The list tools of the main window, offscreen: the copy commands and their
// clipboard bytes, select all, Clear, fit columns, sorting, the find bar and
// the cell tooltip. Real scans of the fixture images and the demo volume;
// hand-made rows only where no volume shows the case.
#include <QAction>
#include <QCollator>
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <numeric>

#include "core/fixtures.h"
#include "core/text/list_text.h"
#include "ui/listview/cell_tooltip.h"
#include "ui/listview/find_name.h"
#include "ui/listview/lvw.h"
#include "ui/listview/result_model.h"
#include "ui/main/frm_main.h"
#include "ui_fixture.h"

using namespace salvora;
using namespace salvora::ui;
using namespace salvora::ui::test;

namespace {

QString DemoImage() { return QStringLiteral(SALVORA_TEST_DATA_DIR "/../../samples/demo.img"); }

// A shown, active main window, so that focus moves as a user sees it.
struct Window {
    frm_Main w{Settings{}};
    ResultList* lv = nullptr;
    bool Open(const QString& source) {
        w.show();
        w.activateWindow();
        if (!QTest::qWaitForWindowActive(&w)) return false;
        lv = w.List();
        return source.isEmpty() || Scan(w, source);
    }
    QStringList Names() const {
        QStringList names;
        for (int r = 0; r < w.Model()->rowCount(); ++r) names << w.Model()->CellText(r, ColName);
        return names;
    }
    void ClickHeader(int section) {
        QHeaderView* h = lv->header();
        const QPoint at(h->sectionViewportPosition(section) + h->sectionSize(section) / 2, h->height() / 2);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, at);
    }
    void Select(std::initializer_list<int> rows) {
        for (int r : rows)
            lv->selectionModel()->select(w.Model()->index(r, 0),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    int Current() const {
        const QModelIndex c = lv->selectionModel()->currentIndex();
        return c.isValid() ? c.row() : -1;
    }
    std::vector<int> Selected() const { return GetLvwSelectedRows(lv); }
};

// Answers the next modal message box with `button`, noting what it showed.
struct BoxAnswer {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    bool asked = false;
    QString yesText, noText;  // the captions of those buttons, when there
};
void AnswerNextBox(QObject* context, QMessageBox::StandardButton button, BoxAnswer* seen) {
    QTimer::singleShot(0, context, [button, seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        *seen = {box->windowTitle(), box->text(), box->icon(), box->standardButtons(), true, {}, {}};
        if (box->button(QMessageBox::Yes)) seen->yesText = box->button(QMessageBox::Yes)->text();
        if (box->button(QMessageBox::No)) seen->noText = box->button(QMessageBox::No)->text();
        box->button(button)->click();
    });
}

DeletedFileInfo File(const char* name, uint64_t size, uint64_t record, uint64_t cluster = 0, uint64_t created = 0) {
    DeletedFileInfo f;
    f.FileName = name;
    f.Size = size;
    f.RecordNumber = record;
    f.MftCluster = cluster;
    f.CreationTime = created;
    f.ModificationTime = created;
    return f;
}

// A cell filled out to 30 ANSI bytes as the copied text has it; `bytes` is
// what the text takes in GBK (a Chinese character counts 2).
QString Cell(const QString& text, int bytes) { return text + QString(bytes >= 30 ? 2 : 30 - bytes, u' '); }

void MoveTo(QWidget* viewport, QPoint local, Qt::MouseButtons buttons = Qt::NoButton) {
    QMouseEvent e(QEvent::MouseMove, local, viewport->mapToGlobal(local), Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(viewport, &e);
}

// What the column's visible cells need (the view's own, reached through the
// public base).
int ContentWidth(ResultList* lv, int column) {
    return static_cast<QAbstractItemView*>(lv)->sizeHintForColumn(column);
}

// The copy text as core's GetLvwText lays out each cell's CellUtf8 text:
// what the list copied before it wrote its text straight into UTF-16.
QString CellsText(const ResultModel& m, const std::vector<int>& rows, const std::vector<int>& columns, int width,
                  bool noHeader) {
    std::vector<std::string> header;
    for (int c : columns) header.push_back(m.headerData(c, Qt::Horizontal).toString().toStdString());
    std::vector<LvwRow> lines;
    for (int r : rows) {
        LvwRow& line = lines.emplace_back();
        for (int c : columns) line.push_back(m.CellUtf8(r, c));
    }
    return QString::fromStdString(salvora::GetLvwText(header, lines, width, noHeader));
}

// Every way of copying `lv`'s rows, checked against CellsText.
void CompareCopies(ResultList* lv, const ResultModel& m) {
    std::vector<int> columns;
    for (int c = 0; c < ColumnCount; ++c)
        if (!lv->isColumnHidden(c)) columns.push_back(c);
    std::vector<int> all(static_cast<size_t>(m.rowCount()));
    std::iota(all.begin(), all.end(), 0);
    const std::vector<int> selected = GetLvwSelectedRows(lv);
    for (const int width : {30, 8, 0})
        for (const bool noHeader : {false, true}) {
            QCOMPARE(GetLvwText(lv, width, true, noHeader), CellsText(m, all, columns, width, noHeader));
            QCOMPARE(GetLvwText(lv, width, false, noHeader), CellsText(m, selected, columns, width, noHeader));
        }
}

QPoint CellPoint(ResultList* lv, int row, int column, int dx = 0) {
    const QRect r = lv->visualRect(lv->model()->index(row, column));
    return {r.center().x() + dx, r.center().y()};
}

}  // namespace

class TestListTools : public QObject {
    Q_OBJECT
private slots:
    void copyRowsText();
    void copyFollowsViewOrder();
    void copyTextIsCellTexts();
    void copyTextOfHandMadeRows();
    void selectAllClearAndFit();
    void clearOnlyOnYes();
    void textsKeepRoomAfterLookChanges();
    void sortFlipsOneSharedOrder();
    void sortColumnKeys_data();
    void sortColumnKeys();
    void sortNamesByLocale();
    void sortKeepsSelectionAndAppendsLaterRows();
    void sortIsStableForEveryColumn();
    void nameMatcher_data();
    void nameMatcher();
    void findBarShowAndClose();
    void findIncrementalAndNext();
    void findNoMatchAndEmptyText();
    void findKeys();
    void toolTipShowsCutOffCellsOnly();
    void toolTipFitsByTwelvePixels_data();
    void toolTipFitsByTwelvePixels();
    void toolTipPlacement();
    void toolTipWrapsWideText();
    void toolTipScrolledCell();
};

// Copy rows: the header line keeps its fill spaces, data lines lose them,
// every line ends in CR LF, cells are 30 GBK bytes wide.
void TestListTools::copyRowsText() {
    Window t;
    QVERIFY(t.Open(Image("c4096")));
    const ResultModel* m = t.w.Model();
    QCOMPARE(m->CellText(5, ColName), QStringLiteral("报告.txt"));  // record 76
    t.Select({5, 0});
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    Action(t.w, "mnuCopy")->trigger();

    const QString header = Cell(QStringLiteral("已删除的文件"), 12) + Cell(QStringLiteral("类型"), 4) +
                           Cell(QStringLiteral("大小"), 4) + Cell(QStringLiteral("MFT记录号"), 9) +
                           Cell(QStringLiteral("MFT簇号"), 7) + Cell(QStringLiteral("创建时间"), 8) +
                           Cell(QStringLiteral("修改时间"), 8) + Cell(QStringLiteral("状态"), 4) +
                           Cell(QStringLiteral("路径"), 4) + QStringLiteral("\r\n");
    // In GBK a Chinese character (报告, the Chinese type names) takes 2
    // bytes, an ASCII one 1.
    auto gbkBytes = [](const QString& text) {
        int bytes = 0;
        for (QChar ch : text) bytes += ch.unicode() < 0x80 ? 1 : 2;
        return bytes;
    };
    auto line = [&](int row) {
        QString s;
        for (int c = 0; c < ColumnCount; ++c) {
            if (t.lv->isColumnHidden(c)) continue;  // hidden columns are not copied
            const QString cell = m->CellText(row, c);
            s += Cell(cell, gbkBytes(cell));
        }
        while (s.endsWith(u' ')) s.chop(1);
        return s + QStringLiteral("\r\n");
    };
    QCOMPARE(QGuiApplication::clipboard()->text(), header + line(0) + line(5));
    QVERIFY(QGuiApplication::clipboard()->text().startsWith(
        QStringLiteral("已删除的文件") + QString(18, u' ') + QStringLiteral("类型") + QString(26, u' ')));

    Action(t.w, "mnuCopyFileName")->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("tiny.txt\r\n报告.txt\r\n"));

    // Nothing selected: both copy commands are off, as their command state
    // says; the shortcut changes nothing either.
    t.lv->selectionModel()->setCurrentIndex(t.w.Model()->index(3, 0), QItemSelectionModel::NoUpdate);
    t.lv->clearSelection();
    QVERIFY(!Action(t.w, "mnuCopy")->isEnabled());
    t.lv->setFocus();
    QTest::keyClick(t.lv, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("tiny.txt\r\n报告.txt\r\n"));
}

// The copy is written straight into UTF-16 with folder paths, type names,
// states and dates made once each; it must still be the cells' own texts,
// on real volumes (folders, states, Chinese names), sorted, with a column
// hidden, all rows or some.
void TestListTools::copyTextIsCellTexts() {
    for (const QString& image : {DemoImage(), Image("c4096"), Image("folders")}) {
        Window t;
        QVERIFY(t.Open(image));
        const ResultModel* m = t.w.Model();
        QVERIFY(m->rowCount() > 3);
        QVERIFY(m->StatesKnown());
        t.Select({2, 0, m->rowCount() - 1});
        CompareCopies(t.lv, *m);
        t.ClickHeader(ColName);
        t.lv->setColumnHidden(ColType, true);
        CompareCopies(t.lv, *m);
    }
}

// Rows no volume at hand shows: bad UTF-8 (ending a cell, or the whole
// text), a byte-order mark first, names of the width and wider, trailing
// spaces, a find of the deep scan, times no calendar holds, files only a
// shadow copy holds, states before and after the walk's.
void TestListTools::copyTextOfHandMadeRows() {
    FileTypeCache types;
    ResultModel model(types);
    const FolderRef root = FolderRef::Root();
    const FolderRef deep = root.Child("照片").Child("2013 ");
    std::vector<DeletedFileInfo> rows{
        File("\xEF\xBB\xBF" "bom.txt", 1, 40, 1, 130000000000000000ULL),
        File("bad\xC3", 2, 41), File("bad\xE4\xB8", 3, 42), File("\xFF\xFE", 4, 43),
        File("abc\xED\xA0\x80.doc", 5, 44), File("ends in spaces  ", 6, 45),
        File("exactly thirty bytes long.txt!", 7, 46), File("much longer than the thirty bytes of a cell.txt", 8, 47),
        File("照片照片照片照片照片照片照片照片", 9, 48), File("", 10, 49), File("\xE4", 0, 50),
        File("unconvertible", 11, 51, 2, 0x8000000000000000ULL), File("largest", ~0ULL, ~0ULL, ~0ULL, ~0ULL),
        File("1601", 12, 52, 3, 1), File("carved.jpg", 13, 0, 77), File("snap.bin", 14, 53, 4, 131000000000000000ULL),
    };
    rows[1].Folder = deep;
    rows[2].Folder = root;
    rows[3].Folder = deep;
    rows[14].Origin = RowOrigin::Carved;
    rows[15].Snapshot = 2;
    rows[15].State = FileState::InSnapshot;
    model.Append(std::move(rows));
    model.SetSnapshots({SnapshotInfo{2, 130500000000000000ULL}});
    ResultList lv;
    lv.setModel(&model);
    lv.setSelectionMode(QAbstractItemView::ExtendedSelection);
    lv.setSelectionBehavior(QAbstractItemView::SelectRows);
    lv.selectionModel()->select(model.index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    lv.selectionModel()->select(model.index(15, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    CompareCopies(&lv, model);

    RecoverabilityReport report;
    report.rows.resize(16);
    report.rows[0].state = FileState::Intact;
    report.rows[1] = {FileState::PartlyOverwritten, 37, 0, 0};
    report.rows[2] = {FileState::PartlyOverwritten, 37, 0, 0};
    report.rows[3].state = FileState::Overwritten;
    report.rows[15].state = FileState::InSnapshot;
    model.ApplyRecoverability(std::move(report));
    QVERIFY(QTest::qWaitFor([&] { return model.StatesKnown(); }));
    CompareCopies(&lv, model);

    // A long copy takes its room from its first lines; later lines much
    // longer than those outgrow it.
    std::vector<DeletedFileInfo> more;
    for (int i = 0; i < 3000; ++i) {
        more.push_back(File(std::string(static_cast<size_t>(i / 10), i % 2 ? 'x' : '\xC3').c_str(), 1, 100 + i));
        more.back().Folder = i % 3 ? deep : root;
    }
    model.Append(std::move(more));
    CompareCopies(&lv, model);
}

void TestListTools::copyFollowsViewOrder() {
    Window t;
    QVERIFY(t.Open(Image("c4096")));
    t.ClickHeader(ColSize);  // descending: the largest first
    Action(t.w, "mnuSelectAll")->trigger();
    Action(t.w, "mnuCopyFileName")->trigger();
    const QStringList names = QGuiApplication::clipboard()->text().split(QStringLiteral("\r\n"));
    QCOMPARE(names.size(), 16);  // 15 names and the empty text after the last CR LF
    QCOMPARE(names.mid(0, 3), QStringList({"sparse.bin", "big.bin", "frag_a.bin"}));
    QCOMPARE(names[14], QStringLiteral("empty.dat"));
}

void TestListTools::selectAllClearAndFit() {
    Window t;
    QVERIFY(t.Open({}));
    QHeaderView* h = t.lv->header();
    // Fit columns on an empty list changes nothing.
    QList<int> widths;
    for (int c = 0; c < ColumnCount; ++c) widths << h->sectionSize(c);
    QVERIFY(Action(t.w, "mnuAutoColumn")->isEnabled());
    Action(t.w, "mnuAutoColumn")->trigger();
    for (int c = 0; c < ColumnCount; ++c) QCOMPARE(h->sectionSize(c), widths[c]);

    QVERIFY(Scan(t.w, Image("c4096")));
    h->resizeSection(ColName, 20);
    Action(t.w, "mnuAutoColumn")->trigger();
    QVERIFY(h->sectionSize(ColName) > 20);
    for (const QString& name : t.Names())
        QVERIFY(h->sectionSize(ColName) >= QFontMetrics(t.lv->font()).horizontalAdvance(name) + 16);
    // Neighbouring columns keep a gap: a right-aligned number never touches
    // the date beside it.
    const int digit = QFontMetrics(t.lv->font()).horizontalAdvance(QLatin1Char('0'));
    for (int c = 0; c < ColModified; ++c)
        QVERIFY2(h->sectionSize(c) >= ContentWidth(t.lv, c) + digit, qPrintable(QString::number(c)));
    // The last column also takes the rest of the list's width.
    const int last = ColumnCount - 1;
    QCOMPARE(h->sectionViewportPosition(last) + h->sectionSize(last), t.lv->viewport()->width());

    t.w.findChild<QLineEdit*>(QStringLiteral("txtFind"))->setFocus();
    Action(t.w, "mnuSelectAll")->trigger();
    QCOMPARE(GetLvwSelCount(t.lv), 15);
    QVERIFY(t.lv->hasFocus());
    QVERIFY(Action(t.w, "mnuCopy")->isEnabled());
}

// A larger list font widens the columns with it, so sizes and dates are not
// cut to "3…"; the flat header gives every caption at least its own width.
void TestListTools::textsKeepRoomAfterLookChanges() {
    Window t;
    QVERIFY(t.Open(Image("c4096")));
    QHeaderView* h = t.lv->header();
    QFont big = t.lv->font();
    big.setPointSizeF(big.pointSizeF() * 2);
    t.w.ApplyListFont(big);
    for (int c : {int(ColSize), int(ColRecord), int(ColCreated)})
        QVERIFY2(h->sectionSize(c) >= ContentWidth(t.lv, c), qPrintable(QString::number(c)));
    // The rows grow with it: one line of the larger text fits each row.
    QVERIFY(t.lv->rowHeight(0) >= QFontMetrics(t.lv->font()).height());
    QCOMPARE(t.lv->rowHeight(1), t.lv->rowHeight(0));

    QFont bigHeader = h->font();
    bigHeader.setPointSizeF(bigHeader.pointSizeF() * 2.5);
    h->setFont(bigHeader);
    t.w.SetFlatStyle(true);
    for (int c = 0; c < ColumnCount; ++c)
        QVERIFY2(h->sectionSize(c) >= h->sectionSizeHint(c), qPrintable(QString::number(c)));
}

void TestListTools::clearOnlyOnYes() {
    Window t;
    QVERIFY(t.Open(Image("c4096")));
    BoxAnswer seen;
    AnswerNextBox(&t.w, QMessageBox::No, &seen);
    Action(t.w, "mnuClear")->trigger();
    QVERIFY(seen.asked);
    QCOMPARE(seen.title, QStringLiteral("Salvora"));
    QCOMPARE(seen.text, QStringLiteral("确认清除所有数据？"));
    QCOMPARE(seen.icon, QMessageBox::Information);
    QCOMPARE(seen.buttons, QMessageBox::Yes | QMessageBox::No);
    // Qt's own captions, in Chinese whatever LANG says.
    QCOMPARE(seen.yesText, QStringLiteral("是(&Y)"));
    QCOMPARE(seen.noText, QStringLiteral("否(&N)"));
    QCOMPARE(t.w.Model()->rowCount(), 15);

    AnswerNextBox(&t.w, QMessageBox::Yes, &seen);
    Action(t.w, "mnuClear")->trigger();
    QCOMPARE(t.w.Model()->rowCount(), 0);
    QCOMPARE(t.w.Model()->Infos().size(), size_t{15});  // the scan's table stays
    for (int p = 1; p <= 5; ++p) QCOMPARE(t.w.PanelText(p), QString());
    QVERIFY(!t.w.Hooks().ClearingList());
    QVERIFY(!Action(t.w, "mnuClear")->isEnabled());  // on an empty list there is nothing to ask
}

// One order for the list: every header click flips it, whichever column.
void TestListTools::sortFlipsOneSharedOrder() {
    Window t;
    QVERIFY(t.Open(Image("c4096")));
    QCOMPARE(t.w.SortOrder(), Qt::AscendingOrder);
    t.ClickHeader(ColSize);
    QCOMPARE(t.w.SortOrder(), Qt::DescendingOrder);
    QCOMPARE(t.Names().front(), QStringLiteral("sparse.bin"));
    t.ClickHeader(ColSize);
    QCOMPARE(t.Names().front(), QStringLiteral("empty.dat"));
    QCOMPARE(t.Names().back(), QStringLiteral("sparse.bin"));
    t.ClickHeader(ColRecord);  // another column: descending again
    QCOMPARE(t.Names().front(), QStringLiteral("b.bin"));      // record 86
    QCOMPARE(t.Names().back(), QStringLiteral("tiny.txt"));    // record 71
    // Keys still lead to their own files.
    const ResultModel* m = t.w.Model();
    for (int r = 0; r < m->rowCount(); ++r)
        QCOMPARE(QString::fromStdString(m->Infos()[KeyToIndex(m->Key(r)) - 1].FileName.str()), m->CellText(r, ColName));
}

// Numbers by value (the digit strings would put 100 before 9), times by
// time with the empty and the unconvertible ones first; equal keys keep
// their order.
void TestListTools::sortColumnKeys_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("ascending");
    QTest::newRow("size") << int(ColSize) << QStringList{"e", "b", "c", "a", "d"};
    QTest::newRow("record") << int(ColRecord) << QStringList{"a", "b", "c", "d", "e"};
    QTest::newRow("cluster") << int(ColCluster) << QStringList{"c", "a", "d", "b", "e"};
    QTest::newRow("created") << int(ColCreated) << QStringList{"c", "e", "d", "a", "b"};
}

void TestListTools::sortColumnKeys() {
    QFETCH(int, column);
    QFETCH(QStringList, ascending);
    FileTypeCache types;
    ResultModel model(types);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const uint64_t day = 864000000000ULL;
    const uint64_t t2013 = 130000000000000000ULL;
    model.Append(std::vector<DeletedFileInfo>{
        File("a", 100, 9, 12, t2013 + day),
        File("b", 9, 10, 100, t2013 + 2 * day),
        File("c", 10, 99, 7, 0),                       // no time: empty cell
        File("d", 1000, 100, 99, t2013),
        File("e", 0, 1000, 1000, 0x8000000000000000ULL),  // shown as zeros
    });
    QCOMPARE(model.CellText(4, ColCreated), QStringLiteral("0000-00-00 00:00:00"));
    model.sort(column, Qt::AscendingOrder);
    QStringList names;
    for (int r = 0; r < 5; ++r) names << model.CellText(r, ColName);
    QCOMPARE(names, ascending);
    model.sort(column, Qt::DescendingOrder);
    names.clear();
    for (int r = 0; r < 5; ++r) names << model.CellText(r, ColName);
    std::reverse(ascending.begin(), ascending.end());
    QCOMPARE(names, ascending);
}

// Names by the collation of the user's locale: letter case does not lead,
// and Chinese names go by their reading.
void TestListTools::sortNamesByLocale() {
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    Window t;
    QVERIFY(t.Open(DemoImage()));
    t.ClickHeader(ColName);
    t.ClickHeader(ColName);  // ascending
    QLocale::setDefault(before);
    const QStringList names = t.Names();
    const auto at = [&](const char* n) { return names.indexOf(QString::fromUtf8(n)); };
    QVERIFY(at("panorama.bmp") < at("Quarterly Review 2013.doc"));
    QVERIFY(at("Quarterly Review 2013.doc") < at("readme.txt"));
    // 会议 (hui), 说明 (shuo), 照片 (zhao): by their reading, and in the
    // Chinese collation before the Latin names.
    QCOMPARE(at("会议纪要.txt"), 0);
    QCOMPARE(at("说明.txt"), 1);
    QCOMPARE(at("照片 2013.jpg"), 2);
}

// A sort moves rows, not files: the selection and the current row stay on
// their files, and rows found later come at the end, unsorted.
void TestListTools::sortKeepsSelectionAndAppendsLaterRows() {
    Window t;
    QVERIFY(t.Open(Image("c4096")));
    ResultModel* m = t.w.Model();
    QAbstractItemModelTester tester(m, QAbstractItemModelTester::FailureReportingMode::QtTest);
    t.Select({1, 4});  // empty.dat, big.bin
    t.lv->selectionModel()->setCurrentIndex(m->index(4, 0), QItemSelectionModel::NoUpdate);
    t.ClickHeader(ColSize);
    QStringList selected;
    for (int r : t.Selected()) selected << m->CellText(r, ColName);
    QCOMPARE(selected, QStringList({"big.bin", "empty.dat"}));
    QCOMPARE(m->CellText(t.Current(), ColName), QStringLiteral("big.bin"));

    m->Append(std::vector<DeletedFileInfo>{File("zz-huge.bin", 1ULL << 40, 500), File("aa-tiny", 1, 501)});
    QCOMPARE(t.Names().mid(15), QStringList({"zz-huge.bin", "aa-tiny"}));
    QCOMPARE(m->Key(15), QStringLiteral("k_16"));
}

// Every column's sort (integer keys for sizes, times, states, type and
// folder ranks; collation keys for names) must give the order a stable sort
// by the column's rule gives, from the order the list had: ties keep it,
// ascending or descending. Many rows, keys from 0 to the largest, many ties.
void TestListTools::sortIsStableForEveryColumn() {
    FileTypeCache types;
    ResultModel model(types);
    const FolderRef root = FolderRef::Root();
    const std::vector<FolderRef> folders{root, root.Child("b"), root.Child("B").Child("x"), root.Child("照片"),
                                         root.Child("a")};
    const char* const exts[] = {".txt", ".JPG", ".jpg", ".doc", "", ".zip"};
    const uint64_t specials[] = {0, 1, 0x7FFFFFFFFFFFFFFFULL, 0x8000000000000000ULL, ~0ULL, 130000000000000000ULL};
    const FileState states[] = {FileState::Unknown, FileState::Intact, FileState::PartlyOverwritten,
                                FileState::Overwritten, FileState::NoData, FileState::InSnapshot};
    std::vector<DeletedFileInfo> rows;
    uint64_t seed = 7;
    auto next = [&] { return seed = seed * 6364136223846793005ULL + 1442695040888963407ULL; };
    for (int i = 0; i < 3000; ++i) {
        const uint64_t r = next();
        const std::string name = "f" + std::to_string(r % 50) + exts[(r >> 8) % 6];
        DeletedFileInfo f = File(name.c_str(), r % 7 == 0 ? specials[(r >> 3) % 6] : (r >> 20) % 1000, (r >> 30) % 200,
                                 (r >> 40) % 3 == 0 ? (r >> 12) : 5,
                                 r % 5 == 0 ? specials[(r >> 4) % 6] : 130000000000000000ULL + (r >> 44) * 10000000);
        f.ModificationTime = (r >> 17) % 4 == 0 ? 0 : f.CreationTime + (r >> 50) % 3;
        f.Folder = folders[(r >> 24) % folders.size()];
        f.State = states[(r >> 33) % 6];
        f.IntactPercent = static_cast<uint8_t>((r >> 36) % 3 * 50);
        f.Snapshot = static_cast<uint16_t>((r >> 39) % 3);
        rows.push_back(std::move(f));
    }
    model.Append(std::move(rows));

    // Each column's rule, as a comparison of two files.
    const auto timeClass = [](uint64_t t) { return t == 0 ? 0 : t >= 0x8000000000000000ULL ? 1 : 2; };
    const auto stateRank = [&](FileState s) {
        const FileState order[] = {FileState::Intact,  FileState::MaybeOverwritten, FileState::PartlyOverwritten,
                                   FileState::Overwritten, FileState::InSnapshot, FileState::Incomplete,
                                   FileState::NoData, FileState::Damaged};
        return static_cast<int>(std::find(std::begin(order), std::end(order), s) - std::begin(order));
    };
    QCollator collator{QLocale()};
    const auto less = [&](int column, const DeletedFileInfo& a, const DeletedFileInfo& b) {
        switch (column) {
        case ColSize: return a.Size < b.Size;
        case ColRecord: return a.RecordNumber < b.RecordNumber;
        case ColCluster: return a.MftCluster < b.MftCluster;
        case ColSnapshot: return a.Snapshot < b.Snapshot;
        case ColCreated:
            return std::pair(timeClass(a.CreationTime), a.CreationTime) <
                   std::pair(timeClass(b.CreationTime), b.CreationTime);
        case ColModified:
            return std::pair(timeClass(a.ModificationTime), a.ModificationTime) <
                   std::pair(timeClass(b.ModificationTime), b.ModificationTime);
        case ColState:
            return std::pair(stateRank(a.State), 100 - a.IntactPercent) <
                   std::pair(stateRank(b.State), 100 - b.IntactPercent);
        case ColName:
            return collator.compare(QString::fromUtf8(a.FileName.str()), QString::fromUtf8(b.FileName.str())) < 0;
        case ColType: return collator.compare(types.TypeName(types.Lookup(a.FileName)),
                                              types.TypeName(types.Lookup(b.FileName))) < 0;
        case ColPath:
            return collator.compare(QString::fromStdString(a.Folder.ShownText()),
                                    QString::fromStdString(b.Folder.ShownText())) < 0;
        default: return false;
        }
    };
    const auto listed = [&] {
        std::vector<uint32_t> infos;
        for (int r = 0; r < model.rowCount(); ++r) infos.push_back(model.InfoIndex(r));
        return infos;
    };
    for (const int column : {ColSize, ColCreated, ColState, ColRecord, ColModified, ColType, ColCluster, ColPath,
                             ColSnapshot, ColName, ColState, ColSize, ColName})
        for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            std::vector<uint32_t> expected = listed();
            std::stable_sort(expected.begin(), expected.end(), [&](uint32_t a, uint32_t b) {
                return order == Qt::AscendingOrder ? less(column, model.Infos()[a], model.Infos()[b])
                                                   : less(column, model.Infos()[b], model.Infos()[a]);
            });
            model.sort(column, order);
            QVERIFY2(listed() == expected, qPrintable(QStringLiteral("column %1, order %2").arg(column).arg(order)));
        }
}

void TestListTools::nameMatcher_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("matches");
    QTest::newRow("capitals find small") << "photo.jpg" << "JPG" << true;
    QTest::newRow("small find capitals") << "PHOTO.JPG" << "photo" << true;
    QTest::newRow("middle") << "Quarterly Review" << "ly re" << true;
    QTest::newRow("no trimming") << "x.txt" << " x" << false;
    QTest::newRow("no wildcards") << "a.txt" << "*.txt" << false;
    QTest::newRow("star as a letter") << "a*b" << "*" << true;
    QTest::newRow("longer than name") << "ab" << "abc" << false;
    QTest::newRow("empty text, named") << "a" << "" << true;
    QTest::newRow("empty text, no name") << "" << "" << false;
    QTest::newRow("chinese") << "照片 2013.jpg" << "照片" << true;
    QTest::newRow("accented capitals") << "ÉTÉ.txt" << "été" << true;
    QTest::newRow("after an accent") << "é-Report" << "REPORT" << true;
    QTest::newRow("accent in text, plain name") << "cafe" << "É" << false;
    QTest::newRow("kelvin sign lowers to k") << QString::fromUtf8("\u212A.txt") << "k" << true;
    QTest::newRow("lower case, not folding") << "Straße" << "STRASSE" << false;
}

void TestListTools::nameMatcher() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(bool, matches);
    QCOMPARE(NameMatcher(text).Matches(name.toStdString()), matches);
}

void TestListTools::findBarShowAndClose() {
    Window t;
    QVERIFY(t.Open(DemoImage()));
    auto* bar = t.w.findChild<QFrame*>(QStringLiteral("FraFind"));
    auto* txt = t.w.findChild<QLineEdit*>(QStringLiteral("txtFind"));
    QCOMPARE(t.w.findChild<QLabel*>(QStringLiteral("lblFind"))->text(), QStringLiteral("查找文件"));
    QCOMPARE(t.w.findChild<QPushButton*>(QStringLiteral("cmdFindNext"))->text(), QStringLiteral("下一个"));
    QCOMPARE(t.w.findChild<QPushButton*>(QStringLiteral("cmdCloseFind"))->text(), QStringLiteral("关闭"));
    QCOMPARE(txt->maxLength(), 260);
    QVERIFY(!bar->isVisible());
    QCOMPARE(bar->height(), 21);  // 315 twips
    const int listTop = t.lv->y();

    t.Select({2, 3});
    QTest::keyClick(&t.w, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->pos(), QPoint(0, 0));  // directly below the toolbar
    QCOMPARE(t.lv->y(), listTop + 21 + 4);
    QVERIFY(txt->hasFocus());
    QVERIFY(t.Selected().empty());

    QTest::keyClicks(txt, QStringLiteral("bank"));
    QCOMPARE(t.Current(), 2);
    QVERIFY(!LvwHideSelection(t.lv));
    // Opening the bar again selects the text left in the box.
    t.lv->setFocus();
    QVERIFY(LvwHideSelection(t.lv));  // the box lost the focus
    t.Select({5});
    Action(t.w, "mnuFind")->trigger();
    QCOMPARE(txt->selectedText(), QStringLiteral("bank"));
    QVERIFY(t.Selected().empty());

    QTest::mouseClick(t.w.findChild<QPushButton*>(QStringLiteral("cmdCloseFind")), Qt::LeftButton);
    QVERIFY(!bar->isVisible());
    QCOMPARE(t.lv->y(), listTop);
    QVERIFY(LvwHideSelection(t.lv));
    QCOMPARE(txt->text(), QStringLiteral("bank"));  // kept for the next showing
}

// Typing searches from the top each time; Find next goes on from the row
// after the current one and does not wrap.
void TestListTools::findIncrementalAndNext() {
    Window t;
    QVERIFY(t.Open(DemoImage()));
    Action(t.w, "mnuFind")->trigger();
    auto* txt = t.w.findChild<QLineEdit*>(QStringLiteral("txtFind"));
    auto* next = t.w.findChild<QPushButton*>(QStringLiteral("cmdFindNext"));
    const ResultModel* m = t.w.Model();
    auto found = [&] { return t.Current() < 0 ? QString() : m->CellText(t.Current(), ColName); };

    QTest::keyClicks(txt, QStringLiteral(".tx"));
    QCOMPARE(found(), QStringLiteral("notes.txt"));
    QTest::mouseClick(next, Qt::LeftButton);
    QCOMPARE(found(), QStringLiteral("empty.txt"));
    QTest::mouseClick(next, Qt::LeftButton);
    QCOMPARE(found(), QStringLiteral("letter-to-bank.txt"));
    QCOMPARE(t.Selected(), std::vector<int>{2});
    QVERIFY(!LvwHideSelection(t.lv));  // shown although the focus left the box
    QVERIFY(t.w.PanelText(5).startsWith(QStringLiteral("ID:3  文件:letter-to-bank.txt  ")));
    txt->setFocus();
    QTest::keyClick(txt, Qt::Key_T);  // ".txt": from the top again
    QCOMPARE(found(), QStringLiteral("notes.txt"));

    txt->clear();
    QTest::keyClicks(txt, QStringLiteral("QUARTERLY"));
    QCOMPARE(found(), QStringLiteral("Quarterly Review 2013.doc"));
    txt->setText(QStringLiteral("照片"));  // typed through an input method
    QCOMPARE(found(), QStringLiteral("照片 2013.jpg"));

    // The last match current.
    txt->selectAll();
    QTest::keyClicks(txt, QStringLiteral(".BMP"));
    QCOMPARE(found(), QStringLiteral("scan.bmp"));
    QTest::mouseClick(next, Qt::LeftButton);
    QCOMPARE(found(), QStringLiteral("panorama.bmp"));
    QVERIFY(t.lv->visualRect(m->index(t.Current(), 0)).intersects(t.lv->viewport()->rect()));
    // Past the last match: the row stays and panel 5 says why nothing moved;
    // pressed again, from the top.
    QTest::mouseClick(next, Qt::LeftButton);
    QCOMPARE(found(), QStringLiteral("panorama.bmp"));
    QCOMPARE(t.Selected().size(), size_t{1});
    QCOMPARE(t.w.PanelText(5), QStringLiteral("已是最后一个匹配的文件, 再按\"下一个\"从头查找"));
    QTest::mouseClick(next, Qt::LeftButton);
    QCOMPARE(found(), QStringLiteral("scan.bmp"));

    // The search follows the list's current order.
    t.ClickHeader(ColSize);  // descending
    t.lv->selectionModel()->setCurrentIndex({}, QItemSelectionModel::Clear);
    QTest::mouseClick(next, Qt::LeftButton);
    QCOMPARE(found(), QStringLiteral("panorama.bmp"));  // 240138 bytes, before scan.bmp
}

void TestListTools::findNoMatchAndEmptyText() {
    Window t;
    QVERIFY(t.Open(DemoImage()));
    Action(t.w, "mnuFind")->trigger();
    auto* txt = t.w.findChild<QLineEdit*>(QStringLiteral("txtFind"));
    QTest::keyClicks(txt, QStringLiteral("beach"));
    QVERIFY(!t.w.PanelText(5).isEmpty());
    QTest::keyClicks(txt, QStringLiteral("zz"));
    QCOMPARE(t.Current(), -1);
    QVERIFY(t.Selected().empty());
    QCOMPARE(t.w.PanelText(5), QString());
    QVERIFY(LvwHideSelection(t.lv));
    // The box shows that nothing matches.
    const QColor noMatch(255, 204, 204);
    QCOMPARE(txt->palette().color(QPalette::Base), noMatch);
    for (int i = 0; i < 7; ++i) QTest::keyClick(txt, Qt::Key_Backspace);
    QCOMPARE(txt->text(), QString());
    QVERIFY(txt->palette().color(QPalette::Base) != noMatch);
    QCOMPARE(t.Current(), 0);  // the first row with a name
    QCOMPARE(t.Selected(), std::vector<int>{0});
}

// Enter = "下一个", Esc = "关闭" in the bar; F3 finds the next match also
// with the bar hidden, and opens it when nothing was searched yet.
void TestListTools::findKeys() {
    Window t;
    QVERIFY(t.Open(DemoImage()));
    auto* bar = t.w.findChild<QFrame*>(QStringLiteral("FraFind"));
    auto* txt = t.w.findChild<QLineEdit*>(QStringLiteral("txtFind"));
    const ResultModel* m = t.w.Model();
    auto found = [&] { return t.Current() < 0 ? QString() : m->CellText(t.Current(), ColName); };

    QTest::keyClick(&t.w, Qt::Key_F3);  // nothing searched yet: the bar opens
    QVERIFY(bar->isVisible());
    QVERIFY(txt->hasFocus());
    QTest::keyClicks(txt, QStringLiteral(".tx"));
    QCOMPARE(found(), QStringLiteral("notes.txt"));
    QTest::keyClick(txt, Qt::Key_Return);
    QCOMPARE(found(), QStringLiteral("empty.txt"));
    QTest::keyClick(txt, Qt::Key_Escape);
    QVERIFY(!bar->isVisible());
    t.lv->setFocus();
    QTest::keyClick(t.lv, Qt::Key_F3);
    QVERIFY(!bar->isVisible());
    QCOMPARE(found(), QStringLiteral("letter-to-bank.txt"));
}

// The box shows the whole text of a cut-off cell, and nothing for a cell
// that fits; leaving the rows forgets the cell.
void TestListTools::toolTipShowsCutOffCellsOnly() {
    Window t;
    QVERIFY(t.Open(DemoImage()));
    QWidget* vp = t.lv->viewport();
    QTextEdit* box = t.w.ToolTip()->Box();
    QVERIFY(!box->isVisible());
    QCOMPARE(box->objectName(), QStringLiteral("lblTT"));
    QVERIFY(!t.w.findChild<QLabel*>(QStringLiteral("lblToolText"))->isVisible());

    const int row = t.Names().indexOf(QStringLiteral("Quarterly Review 2013.doc"));
    MoveTo(vp, CellPoint(t.lv, 0, ColName));  // notes.txt fits
    QVERIFY(!box->isVisible());
    MoveTo(vp, CellPoint(t.lv, row, ColName));
    QVERIFY(box->isVisible());
    QCOMPARE(box->toPlainText(), QStringLiteral("Quarterly Review 2013.doc"));
    QCOMPARE(box->font().family(), t.lv->font().family());

    // Widen the column: the same cell is measured only on entering it again.
    t.lv->header()->resizeSection(ColName, 400);
    const int measured = t.w.ToolTip()->Measurements();
    MoveTo(vp, CellPoint(t.lv, row, ColName, 3));
    QCOMPARE(t.w.ToolTip()->Measurements(), measured);
    QVERIFY(box->isVisible());
    MoveTo(vp, CellPoint(t.lv, row, ColType));
    MoveTo(vp, CellPoint(t.lv, row, ColName));
    QVERIFY(!box->isVisible());
    QCOMPARE(box->toPlainText(), QString());

    t.lv->header()->resizeSection(ColName, 60);
    MoveTo(vp, CellPoint(t.lv, row, ColName));
    QVERIFY(!box->isVisible());  // still the same cell
    // Off the rows (right of the last column) and back to the same cell:
    // measured again. (The path column goes, to leave room right of the rest.)
    t.lv->header()->setSectionHidden(ColPath, true);
    MoveTo(vp, QPoint(vp->width() - 2, CellPoint(t.lv, row, ColName).y()));
    QCOMPARE(t.w.ToolTip()->LastRow(), -1);
    MoveTo(vp, CellPoint(t.lv, row, ColName, 1));
    QVERIFY(box->isVisible());
    // Leaving the list hides it as well.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(vp, &leave);
    QVERIFY(!box->isVisible());
}

// A text fits when it leaves 12 pixels of its cell free.
void TestListTools::toolTipFitsByTwelvePixels_data() {
    QTest::addColumn<int>("spare");
    QTest::addColumn<bool>("shown");
    QTest::newRow("12 pixels free") << 12 << false;
    QTest::newRow("11 pixels free") << 11 << true;
}

void TestListTools::toolTipFitsByTwelvePixels() {
    QFETCH(int, spare);
    QFETCH(bool, shown);
    Window t;
    QVERIFY(t.Open(Image("c4096")));
    const QString type = t.w.Model()->CellText(0, ColType);
    const int width = QFontMetrics(t.lv->font()).horizontalAdvance(type);
    t.lv->header()->resizeSection(ColType, width + spare);
    MoveTo(t.lv->viewport(), CellPoint(t.lv, 0, ColType));
    QCOMPARE(t.w.ToolTip()->Box()->isVisible(), shown);
}

// The box's top is 240 twips below the row whatever the pointer's height;
// sideways it follows the pointer 240 twips to the right and stops at W.
void TestListTools::toolTipPlacement() {
    Window t;
    QVERIFY(t.Open(DemoImage()));
    QWidget* vp = t.lv->viewport();
    QTextEdit* box = t.w.ToolTip()->Box();
    t.lv->header()->resizeSection(ColType, 30);
    const int row = 3;
    const QRect cell = t.lv->visualRect(t.w.Model()->index(row, ColType));
    const int rowBottom = vp->mapTo(&t.w, cell.bottomLeft()).y() + 1;
    MoveTo(vp, QPoint(cell.left() + 5, cell.top() + 1));
    QVERIFY(box->isVisible());
    QCOMPARE(box->y(), rowBottom + 16);
    const int x0 = vp->mapTo(&t.w, QPoint(cell.left() + 5, 0)).x() + 16;
    QCOMPARE(box->x(), x0);
    const int measured = t.w.ToolTip()->Measurements();
    MoveTo(vp, QPoint(cell.left() + 12, cell.bottom()));
    QCOMPARE(box->x(), x0 + 7);  // sideways only
    QCOMPARE(box->y(), rowBottom + 16);
    QCOMPARE(t.w.ToolTip()->Measurements(), measured);
    // The label measured the text; the box is 120 twips larger each way.
    QLabel probe(t.w.Model()->CellText(row, ColType));
    probe.setFont(t.lv->font());
    probe.resize(probe.sizeHint());  // a top-level label would stop at the screen's width
    QCOMPARE(box->size(), probe.size() + QSize(8, 8));

    // Near the right edge the box ends at W = the list's width less 120 twips.
    QHeaderView* h = t.lv->header();
    h->moveSection(h->visualIndex(ColType), h->count() - 1);
    h->resizeSection(ColType, 30);
    h->resizeSection(ColModified, t.lv->viewport()->width());
    t.lv->horizontalScrollBar()->setValue(t.lv->horizontalScrollBar()->maximum());
    const QRect right = t.lv->visualRect(t.w.Model()->index(row, ColType));
    MoveTo(vp, QPoint(right.right() - 2, right.center().y()));
    QVERIFY(box->isVisible());
    QCOMPARE(box->x() + box->width(), t.lv->width() - 8);
}

// Wider than the list: as wide as W, 60 twips from the left, and as many
// one-line heights as the widths give.
void TestListTools::toolTipWrapsWideText() {
    Window t;
    QVERIFY(t.Open({}));
    const QString name = QString(40, u'x') + QStringLiteral(" ") + QString(160, u'W') + QStringLiteral(".txt");
    t.w.Model()->Append(std::vector<DeletedFileInfo>{File(name.toUtf8().constData(), 1, 70)});
    t.lv->header()->resizeSection(ColName, 100);
    MoveTo(t.lv->viewport(), CellPoint(t.lv, 0, ColName));
    QTextEdit* box = t.w.ToolTip()->Box();
    QVERIFY(box->isVisible());
    QLabel probe(name);
    probe.setFont(t.lv->font());
    probe.resize(probe.sizeHint());  // a top-level label would stop at the screen's width
    const int W = t.lv->width() - 8;
    const int w = probe.width() + 8;
    QVERIFY2(w > W, qPrintable(QStringLiteral("%1 %2").arg(w).arg(W)));
    QCOMPARE(box->width(), W);
    QCOMPARE(box->x(), 4);
    const int lines = (w + W - 1) / W;
    QVERIFY(box->height() >= (probe.height() + 8) * lines);
    QVERIFY(box->height() <= (probe.height() + 8) * lines + probe.height());
    // Moving within the cell leaves a wrapped box where it is.
    MoveTo(t.lv->viewport(), CellPoint(t.lv, 0, ColName, 10));
    QCOMPARE(box->x(), 4);
    QCOMPARE(box->width(), W);
}

// A cell that starts left of the visible area counts as cut off.
void TestListTools::toolTipScrolledCell() {
    Window t;
    QVERIFY(t.Open(Image("c4096")));
    QHeaderView* h = t.lv->header();
    h->resizeSection(ColName, 2000);
    h->resizeSection(ColType, 300);  // "plain text document" fits well
    t.lv->horizontalScrollBar()->setValue(h->sectionPosition(ColType) + 10);
    MoveTo(t.lv->viewport(), QPoint(h->sectionViewportPosition(ColType) + 100, CellPoint(t.lv, 0, ColType).y()));
    QVERIFY(t.w.ToolTip()->Box()->isVisible());
    t.lv->horizontalScrollBar()->setValue(h->sectionPosition(ColType) - 10);
    MoveTo(t.lv->viewport(), QPoint(5, t.lv->viewport()->height() - 2));  // off the rows
    MoveTo(t.lv->viewport(), QPoint(h->sectionViewportPosition(ColType) + 100, CellPoint(t.lv, 0, ColType).y()));
    QVERIFY(!t.w.ToolTip()->Box()->isVisible());
}

QTEST_MAIN(TestListTools)
#include "tst_listtools.moc"
