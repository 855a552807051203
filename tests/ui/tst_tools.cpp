// SPDX-License-Identifier: GPL-3.0-or-later
// The tool windows, offscreen: the format parser over the identification
// fixtures (dialog, drops, renaming, copying, context menu, place), the
// options and font dialogs through Set.ini, and the help and About windows.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFontDialog>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

#include <functional>

#include "core/settings/settings.h"
#include "ui/filetype/frm_format.h"
#include "ui/info/frm_help.h"
#include "ui/listview/cell_tooltip.h"
#include "ui/listview/result_list.h"
#include "ui/main/frm_main.h"

using namespace salvora;
using namespace salvora::ui;

namespace {

// The trailing slash lets every test build a fixture path as kFixtures + name; the folder comes
// from the SALVORA_TEST_DATA_DIR macro, which is pasted into the literal at compile time.
const QString kFixtures = QStringLiteral(SALVORA_TEST_DATA_DIR "/filetype/");

// Reads a cell's display text through the view's model. A row or column out of range gives an
// invalid index, whose data converts to an empty QString, so a comparison against it fails instead
// of reading elsewhere.
QString Cell(const QTreeView* lv, int row, int column) { return lv->model()->index(row, column).data().toString(); }

// Runs `f` on the next modal window once it is shown (a message box or a
// dialog run by exec), so a test can drive it from inside the nested loop.
void OnNextModal(std::function<void(QWidget*)> f) {
    // Parented to qApp, so the timer outlives the caller's frame. The caller then blocks in the
    // modal's exec(), and the 10 ms timeouts keep firing inside that nested event loop.
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, f] {
        QWidget* modal = QApplication::activeModalWidget();
        // Keeps polling until a modal widget exists and is visible, because key clicks and
        // accept() need a shown window.
        if (!modal || !modal->isVisible()) return;
        // The timer is stopped and deleted before f runs, so f fires once per call even if f opens
        // or arms another modal. deleteLater waits until control returns to the event loop, after
        // this lambda has finished.
        timer->stop();
        timer->deleteLater();
        // f was captured by value, so the std::function stays alive in the lambda after
        // OnNextModal has returned.
        f(modal);
    });
    timer->start();
}

// Accepts the next message box and keeps its text and icon, and the texts
// of its buttons when asked.
void AnswerMessageBox(QString* text, QMessageBox::Icon* icon, QStringList* buttons = nullptr) {
    OnNextModal([text, icon, buttons](QWidget* w) {
        // If the modal is not a QMessageBox, the outputs stay untouched. The timer is already
        // stopped, so nothing retries on a later modal.
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box) return;
        *text = box->text();
        *icon = box->icon();
        // Button texts are appended, not assigned, so a list passed to several calls collects the
        // texts of all of them.
        if (buttons)
            for (QAbstractButton* b : box->buttons()) buttons->append(b->text());
        // Closing the box lets its exec() return, and with it the click or trigger that opened it
        // in the test.
        box->accept();
    });
}

bool CopyFixture(const QString& name, const QString& target) {
    // Creates the target's folder first, which is needed for names such as "old.files/data".
    // QFile::copy returns false if the target already exists, so each target must be new.
    QDir().mkpath(QFileInfo(target).absolutePath());
    return QFile::copy(kFixtures + name, target);
}

// An unreadable or missing file yields an empty array, the same as an empty file. The tests check
// existence separately where it matters.
QByteArray Contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Looks the action up by objectName; a name that matches nothing gives a null pointer.
QAction* Action(QWidget& w, const char* name) { return w.findChild<QAction*>(QString::fromLatin1(name)); }

// Makes `entry` current in whichever of the font dialog's lists (face,
// style, size) offers it, as a click on it does.
bool PickInFontDialog(QFontDialog* dialog, const QString& entry) {
    // Searches every QListView in the dialog, which takes in the face, style and size lists. The
    // first row whose text equals entry wins, and later lists are not searched.
    for (QListView* list : dialog->findChildren<QListView*>()) {
        const QAbstractItemModel* model = list->model();
        for (int r = 0; model && r < model->rowCount(); ++r) {
            // The match is on the exact, case-sensitive display text, so "bold" or a localised
            // style name would not match "Bold".
            if (model->index(r, 0).data().toString() != entry) continue;
            list->setCurrentIndex(model->index(r, 0));
            return true;
        }
    }
    // Returns false when no list offers the entry. fontDialog ANDs three picks, so any one miss
    // fails it.
    return false;
}

}  // namespace

// QtTest runs these private slots in declaration order. Each case builds its own windows, but they
// share the settings file on disk, which is why several cases remove SettingsFilePath() once their
// main window has closed.
class TestTools : public QObject {
    Q_OBJECT
private slots:
    void identifiesFixtureFolder();
    void openDialogAndDrops();
    void renameRun();
    void renameWithoutSelection();
    void copyAndContextMenu();
    void cutOffCellsShowWholeText();
    void placeAndLayout();
    void openedAndClosedWithMainWindow();
    void optionsRoundTripThroughSetIni();
    void optionsCancelChangesNothing();
    void fontDialog();
    void helpWindow();
    void aboutWindow();
};

// Lists every *.bin fixture sorted by name, then a path that does not exist. ListFormat appends
// one row per call, so row r belongs to files[r] and the missing file comes last.
void TestTools::identifiesFixtureFolder() {
    std::optional<QRect> place;
    frm_Format w(nullptr, place);
    const QStringList files = QDir(kFixtures).entryList({QStringLiteral("*.bin")}, QDir::Files, QDir::Name);
    // Requiring at least 50 fixtures stops an empty or wrong folder from passing the per-row loop
    // with nothing to check.
    QVERIFY(files.size() >= 50);
    for (const QString& f : files) w.ListFormat(kFixtures + f);
    w.ListFormat(kFixtures + QStringLiteral("missing.bin"));
    QTreeView* lv = w.List();
    // The +1 is missing.bin: a file that cannot be opened still gets a row.
    QCOMPARE(lv->model()->rowCount(), files.size() + 1);
    QCOMPARE(lv->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("实际格式"));
    for (int r = 0; r < files.size(); ++r) {
        const QString name = files[r];
        QCOMPARE(Cell(lv, r, 0), kFixtures + name);
        QVERIFY2(!Cell(lv, r, 2).isEmpty(), qPrintable(name));
        // Only the rowNN_EXT fixtures carry their expected extension in the name; the special_*
        // fixtures are checked one by one below.
        if (name.startsWith(QLatin1String("row"))) {
            // rowNN_EXT.bin: EXT is one of the formats the row names.
            const QString ext = name.section(u'_', 1).section(u'.', 0, 0);
            QVERIFY2(Cell(lv, r, 1).split(u',').contains(ext), qPrintable(name + u' ' + Cell(lv, r, 1)));
            QVERIFY(!Cell(lv, r, 3).isEmpty());
        }
    }
    // The index in files equals the list row because rows were added in that order. An absent name
    // gives -1, the cell then reads as empty, and the comparison fails.
    const auto rowOf = [&](const char* name) { return files.indexOf(QString::fromLatin1(name)); };
    QCOMPARE(Cell(lv, rowOf("row07_doc.bin"), 1), QStringLiteral("doc,xls,ppt"));
    // Column 2 shows the leading bytes as hex pairs separated by spaces; 11 characters cover
    // exactly four bytes ("xx xx xx xx").
    QCOMPARE(Cell(lv, rowOf("row44_zip.bin"), 2).left(11), QStringLiteral("50 4B 03 04"));
    QCOMPARE(Cell(lv, rowOf("special_exe.bin"), 1), QStringLiteral("exe,dll,sys,ocx"));
    QCOMPARE(Cell(lv, rowOf("special_exe.bin"), 3), QStringLiteral("Windows可执行文件"));
    // The tagged variant is reported as mp3 only, not as the exe group that the plain special_exe
    // fixture gets.
    QCOMPARE(Cell(lv, rowOf("special_exe_tagged.bin"), 1), QStringLiteral("mp3"));
    // The untagged fixture gets the fallback text in column 1 and an empty description in column
    // 3.
    QCOMPARE(Cell(lv, rowOf("special_mp3_untagged.bin"), 1), QStringLiteral("txt/未知格式"));
    QCOMPARE(Cell(lv, rowOf("special_mp3_untagged.bin"), 3), QString());
    // A file that cannot be examined is listed with nothing found.
    const int missing = files.size();
    QCOMPARE(Cell(lv, missing, 0), kFixtures + QStringLiteral("missing.bin"));
    for (int c = 1; c < 4; ++c) QCOMPARE(Cell(lv, missing, c), QString());
}

void TestTools::openDialogAndDrops() {
    std::optional<QRect> place;
    frm_Format w(nullptr, place);
    w.show();
    QTreeView* lv = w.List();
    QStringList chosen;
    QString titleAsked;
    // The chooser returns whatever `chosen` holds when it is called, because it is captured by
    // reference. The first click gets an empty list, which stands for a cancelled dialog.
    w.SetFileChooser([&](QWidget*, const QString& title) {
        titleAsked = title;
        return chosen;
    });
    auto* cmdTest = w.findChild<QPushButton*>(QStringLiteral("cmdTest"));
    // cmdTest is the default button, so Enter in the window runs the same command.
    QVERIFY(cmdTest->isDefault());
    cmdTest->click();  // cancelled: nothing
    QCOMPARE(titleAsked, QStringLiteral("选择一个或多个文件"));
    QCOMPARE(lv->model()->rowCount(), 0);

    chosen = {kFixtures + QStringLiteral("row02_bmp.bin"), kFixtures + QStringLiteral("row27_png.bin"),
              kFixtures + QStringLiteral("row16_jpg.bin")};
    cmdTest->click();
    QCOMPARE(lv->model()->rowCount(), 3);
    // Rows keep the chooser's order (bmp, png, jpg), not sorted by name.
    for (int r = 0; r < 3; ++r) QCOMPARE(Cell(lv, r, 0), chosen[r]);
    QCOMPARE(Cell(lv, 1, 1), QStringLiteral("png"));
    // Adding rows leaves no current row and no selection.
    QVERIFY(!lv->selectionModel()->currentIndex().isValid());
    QCOMPARE(lv->selectionModel()->selectedRows().size(), 0);

    // The same file dropped twice is listed twice, in the drop's order; a
    // web address has no local bytes and is passed over.
    QMimeData data;
    const QUrl zip = QUrl::fromLocalFile(kFixtures + QStringLiteral("row44_zip.bin"));
    // A local file, a web address, then the same local file again. Only the two local entries are
    // expected to become rows.
    data.setUrls({zip, QUrl(QStringLiteral("https://example.invalid/a.zip")), zip});
    const QPoint at = w.rect().center();
    // The drag-enter has to be accepted before a drop is meaningful; both events are sent straight
    // to the window, with the same mime data.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &drop);
    // 3 + 2 = 5: the web address is skipped and the duplicate zip is listed twice, at rows 3 and
    // 4.
    QCOMPARE(lv->model()->rowCount(), 5);
    QCOMPARE(Cell(lv, 3, 0), zip.toLocalFile());
    QCOMPARE(Cell(lv, 4, 0), zip.toLocalFile());
    QCOMPARE(Cell(lv, 4, 1), QStringLiteral("zip"));

    w.findChild<QPushButton*>(QStringLiteral("cmdClear"))->click();
    QCOMPARE(lv->model()->rowCount(), 0);
}

void TestTools::renameRun() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The path ends with '/', so the relative names in cases join on directly.
    const QString d = dir.path() + u'/';
    const struct {
        const char* fixture;
        const char* name;
        const char* after;  // the name the file then has
    } cases[] = {
        {"row07_doc.bin", "report.dat", "report.doc"},         // several extensions: the first one
        {"row35_rm.bin", "clip.rmvb", "clip.rmvb"},            // already one the format lists
        {"row16_jpg.bin", "photo.JPG", "photo.JPG"},           // letter case does not matter
        {"row36_rtf.bin", "readme", "readme.rtf"},             // no extension yet
        {"row44_zip.bin", "old.files/data", "old.files/data.zip"},  // a dot in the folder only
        {"special_mp3_untagged.bin", "notes.bin", "notes.bin"},     // unknown format: skipped
        {"row26_pdf.bin", "clash.bin", "clash.bin"},           // clash.pdf exists: left alone
    };
    // clash.pdf is created first and holds the bmp fixture's bytes. Renaming clash.bin, which
    // holds pdf data, to clash.pdf would collide with it, and the check below shows its bytes are
    // untouched.
    QVERIFY(CopyFixture(QStringLiteral("row02_bmp.bin"), d + QStringLiteral("clash.pdf")));
    std::optional<QRect> place;
    frm_Format w(nullptr, place);
    w.show();
    // Each file is copied and then listed, so row i belongs to cases[i]; the loop further down
    // relies on that.
    for (const auto& c : cases) {
        QVERIFY(CopyFixture(QString::fromLatin1(c.fixture), d + QString::fromLatin1(c.name)));
        w.ListFormat(d + QString::fromLatin1(c.name));
    }
    w.List()->selectAll();
    QString message;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The answer is armed before the click, because the click does not return until the message
    // box's exec() has been ended by the timer.
    AnswerMessageBox(&message, &icon);
    w.findChild<QPushButton*>(QStringLiteral("cmdRestore"))->click();
    QCOMPARE(message, QStringLiteral("恢复完成，个别文件需手动确认。"));
    QCOMPARE(icon, QMessageBox::Information);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const QString after = d + QString::fromLatin1(c.after);
        QVERIFY2(QFile::exists(after), c.after);
        // A rename keeps the bytes: each file, under whatever name it now has, still equals its
        // fixture.
        QCOMPARE(Contents(after), Contents(kFixtures + QString::fromLatin1(c.fixture)));
        // Each row shows the name its file now has.
        QCOMPARE(Cell(w.List(), static_cast<int>(i), 0), after);
    }
    QCOMPARE(Contents(d + QStringLiteral("clash.pdf")), Contents(kFixtures + QStringLiteral("row02_bmp.bin")));
    // Seven files: the seven case files, renamed or not, plus clash.pdf, minus clash.bin's missing
    // rename. Exactly 6 case names plus clash.pdf means no file was copied or duplicated.
    QCOMPARE(QDir(d).entryList(QDir::Files).size(), 7);

    // Again through the context entry: the renamed rows now fit; clash.bin
    // still cannot become clash.pdf, so the user is still asked to check.
    AnswerMessageBox(&message, &icon);
    // The message is cleared after arming, so the text left from the first run cannot satisfy the
    // next comparison.
    message.clear();
    Action(w, "mnuRename")->trigger();
    QCOMPARE(message, QStringLiteral("恢复完成，个别文件需手动确认。"));
    // Still seven files: the second run creates nothing new, and report.doc keeps its new name.
    QCOMPARE(QDir(d).entryList(QDir::Files).size(), 7);
    QVERIFY(QFile::exists(d + QStringLiteral("report.doc")));

    // Without the clash every selected file fits or has no known format:
    // nothing was renamed, and the message says so.
    const int clashRow = static_cast<int>(std::size(cases)) - 1;
    // Deselect together with Rows takes the whole row out of the selection, leaving the other six
    // rows selected.
    w.List()->selectionModel()->select(w.List()->model()->index(clashRow, 0),
                                       QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    AnswerMessageBox(&message, &icon);
    message.clear();
    w.findChild<QPushButton*>(QStringLiteral("cmdRestore"))->click();
    // All the remaining selected files either already fit or have no known format, so nothing is
    // renamed and this message replaces the one asking for a manual check.
    QCOMPARE(message, QStringLiteral("没有需要恢复文件名的文件。"));
    QCOMPARE(icon, QMessageBox::Information);
    QCOMPARE(QDir(d).entryList(QDir::Files).size(), 7);
}

void TestTools::renameWithoutSelection() {
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/readme");
    QVERIFY(CopyFixture(QStringLiteral("row36_rtf.bin"), path));
    std::optional<QRect> place;
    frm_Format w(nullptr, place);
    w.show();
    w.ListFormat(path);
    QString message;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    // The button texts are collected to check that the warning offers a single OK button.
    AnswerMessageBox(&message, &icon, &buttons);
    w.findChild<QPushButton*>(QStringLiteral("cmdRestore"))->click();
    QCOMPARE(message, QStringLiteral("没有选择"));
    QCOMPARE(icon, QMessageBox::Warning);
    QCOMPARE(buttons, QStringList{QStringLiteral("确定")});  // Qt's own text, in Chinese whatever LANG says
    // The file keeps its name: no readme.rtf was made from the unselected row.
    QVERIFY(QFile::exists(path));
}

void TestTools::copyAndContextMenu() {
    std::optional<QRect> place;
    frm_Format w(nullptr, place);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTreeView* lv = w.List();
    // The context menu and its two entries are found by objectName.
    auto* menu = w.findChild<QMenu*>(QStringLiteral("mnuMain"));
    QAction* rename = Action(w, "mnuRename");
    QAction* copy = Action(w, "mnuCopy");
    QCOMPARE(rename->text(), QStringLiteral("恢复(&R)"));
    QCOMPARE(copy->text(), QStringLiteral("复制(&C)"));

    // A right click on the empty list shows the menu with both entries off.
    QTest::mouseClick(lv->viewport(), Qt::RightButton, {}, QPoint(50, 50));
    // QTRY_VERIFY runs the event loop until the menu shows, up to its default timeout.
    QTRY_VERIFY(menu->isVisible());
    QVERIFY(!rename->isEnabled());
    QVERIFY(!copy->isEnabled());
    menu->hide();

    w.ListFormat(kFixtures + QStringLiteral("row11_gif.bin"));
    w.ListFormat(kFixtures + QStringLiteral("row13_html.bin"));
    w.ListFormat(kFixtures + QStringLiteral("row44_zip.bin"));
    // Right-clicking row 1 (html) makes it the only selected row, as the check after the menu
    // shows.
    const QRect second = lv->visualRect(lv->model()->index(1, 0));
    QTest::mouseClick(lv->viewport(), Qt::RightButton, {}, second.center());
    QTRY_VERIFY(menu->isVisible());
    QVERIFY(rename->isEnabled());
    QVERIFY(copy->isEnabled());
    menu->hide();
    QCOMPARE(lv->selectionModel()->selectedRows().size(), 1);

    // Selected rows only, no header, cells padded to 30 bytes, CR LF lines.
    lv->selectionModel()->select(lv->model()->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    copy->trigger();
    const QString text = QGuiApplication::clipboard()->text();
    // Two lines, each ended by CR LF, split into three parts, the last one empty.
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[2], QString());
    QVERIFY(lines[0].startsWith(kFixtures + QStringLiteral("row13_html.bin")));
    QVERIFY(lines[0].contains(QStringLiteral("html")));
    // The hex text of column 2 is part of the copied line, next to the path and the format.
    QVERIFY(lines[0].contains(QStringLiteral("3C 68 74 6D 6C 3E")));
    QVERIFY(lines[1].startsWith(kFixtures + QStringLiteral("row44_zip.bin")));
    QVERIFY(!text.contains(QStringLiteral("实际格式")));
    QVERIFY(!text.contains(QStringLiteral("row11_gif")));

    // A press where no row lies leaves the list without a current row.
    QTest::mouseClick(lv->viewport(), Qt::LeftButton, {}, QPoint(5, lv->viewport()->height() - 3));
    QVERIFY(!lv->selectionModel()->currentIndex().isValid());
}

// Paths run past their column: the pointer on a cut-off cell shows its
// whole text below the row; on a cell that fits, nothing.
void TestTools::cutOffCellsShowWholeText() {
    std::optional<QRect> place;
    frm_Format w(nullptr, place);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTreeView* lv = w.List();
    const QString path = kFixtures + QStringLiteral("row44_zip.bin");
    w.ListFormat(path);
    // At 80 px the full fixture path in column 0 is cut off, while "zip" in column 1 still fits.
    lv->header()->resizeSection(0, 80);
    QTextEdit* box = w.ToolTip()->Box();
    auto moveTo = [lv](int column) {
        const QPoint at = lv->visualRect(lv->model()->index(0, column)).center();
        // The move is sent to the viewport, the widget a tree view's mouse events arrive at. The
        // local point is mapped to global, so both positions in the event agree.
        QMouseEvent e(QEvent::MouseMove, at, lv->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(lv->viewport(), &e);
    };
    moveTo(1);  // "zip" fits
    QVERIFY(!box->isVisible());
    moveTo(0);
    QVERIFY(box->isVisible());
    QCOMPARE(box->toPlainText(), path);
    // Leaving the viewport hides the box. The move to column 1 and back to column 0 then shows
    // that it can appear again after a Leave.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(lv->viewport(), &leave);
    QVERIFY(!box->isVisible());
    moveTo(1);
    moveTo(0);
    QVERIFY(box->isVisible());
    // Clearing the list also hides the box, so no full text is left showing for a row that is
    // gone.
    w.findChild<QPushButton*>(QStringLiteral("cmdClear"))->click();
    QVERIFY(!box->isVisible());
}

void TestTools::placeAndLayout() {
    std::optional<QRect> place;
    // The owner lives on the stack; frm_Format is created with new as its child, so the owner
    // destroys whichever window is still its child when the test ends.
    QWidget owner;
    owner.setGeometry(100, 100, 900, 600);
    auto* w = new frm_Format(&owner, place);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    auto* list = w->List();
    auto* frame = w->findChild<QFrame*>(QStringLiteral("fraMain"));
    // 570 twips below the list, the buttons 90 twips under it, at the right.
    w->resize(700, 400);
    // At 15 twips per pixel, 570 twips is 38 px, so the list fills 400 − 38 = 362 px. Likewise 90
    // twips is 6 px, and the frame's top is at 362 + 6 = 368.
    QTRY_COMPARE(list->height(), 400 - 38);
    QCOMPARE(frame->geometry().topLeft(), QPoint(700 - frame->width(), 400 - 38 + 6));
    // 600 twips is 40 px, so at a height of 40 the list would be 0 or less and is held at 1; the
    // frame then sits at 1 + 6 = 7.
    w->resize(700, 40);  // 600 twips or less: the list shrinks to 1
    QTRY_COMPARE(list->height(), 1);
    QCOMPARE(frame->y(), 1 + 6);

    w->setGeometry(120, 130, 640, 320);
    // Closing through cmdClose writes the window's geometry into place.
    w->findChild<QPushButton*>(QStringLiteral("cmdClose"))->click();
    QVERIFY(place.has_value());
    const QRect stored = *place;
    // Only the size is compared here; the position is checked after reopening.
    QCOMPARE(stored.size(), QSize(640, 320));

    // A new window built with the same place takes the stored size and position.
    w = new frm_Format(&owner, place);  // opens where it was closed
    QCOMPARE(w->size(), stored.size());
    QCOMPARE(w->pos(), stored.topLeft());
    w->showMaximized();
    // Escape closes it while it is maximised, and place still holds the geometry stored before
    // maximising.
    QTest::keyClick(w, Qt::Key_Escape);  // a maximised close keeps the last place
    QCOMPARE(*place, stored);
}

void TestTools::openedAndClosedWithMainWindow() {
    frm_Main main{Settings{}};
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    Action(main, "mnuFormatViewer")->trigger();
    // A QPointer becomes null when its object is destroyed, so the test can see the window go.
    QPointer<frm_Format> format = main.FormatWindow();
    QVERIFY(format);
    QVERIFY(format->isVisible());
    QCOMPARE(format->parentWidget(), nullptr);  // no owner
    QCOMPARE(format->windowTitle(), QStringLiteral("文件格式解析器"));
    // A second trigger brings the open window forward instead of creating another one.
    Action(main, "mnuFormatViewer")->trigger();  // the open one comes forward
    QCOMPARE(main.FormatWindow(), format.data());
    QVERIFY(main.close());
    // QTRY_VERIFY lets the event loop run, since the window may be destroyed after close()
    // returns.
    QTRY_VERIFY(!format);
    // A closed main window writes the settings file (see optionsRoundTripThroughSetIni), so it is
    // removed to let later cases start from defaults.
    QFile::remove(QString::fromStdString(SettingsFilePath()));

    // It keeps its place in the main window, so it goes with it even
    // without a close.
    {
        // This window is never shown or closed. Leaving the scope destroys it, and the format
        // window goes with it.
        frm_Main other{Settings{}};
        Action(other, "mnuFormatViewer")->trigger();
        format = other.FormatWindow();
        QVERIFY(format);
    }
    QVERIFY(!format);
}

void TestTools::optionsRoundTripThroughSetIni() {
    const QString ini = QString::fromStdString(SettingsFilePath());
    // The file is removed first so that LoadConfig gives defaults, which the dialog must then show
    // with all five boxes unticked.
    QFile::remove(ini);
    {
        frm_Main main{LoadConfig()};
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        bool startedEmpty = false;
        OnNextModal([&](QWidget* w) {
            QCOMPARE(w->objectName(), QStringLiteral("frm_Set"));
            QCOMPARE(w->windowTitle(), QStringLiteral("选项"));
            startedEmpty = true;
            for (const char* name : {"chkRecoverFileTime", "chkFullSelect", "chkFlatLvwHead", "chkKeepFolders",
                                     "chkShowStreams"}) {
                auto* box = w->findChild<QCheckBox*>(QString::fromLatin1(name));
                // startedEmpty stays true only if every one of the five boxes was unticked before
                // being ticked.
                startedEmpty = startedEmpty && !box->isChecked();
                box->setChecked(true);
            }
            QTest::keyClick(w, Qt::Key_Return);  // OK is the default button
        });
        Action(main, "mnuSet")->trigger();
        QVERIFY(startedEmpty);
        QVERIFY(main.CurrentSettings().RecoverFileTime);
        QVERIFY(main.CurrentSettings().FullSelect);
        QVERIFY(main.CurrentSettings().FlatLvwHead);
        QVERIFY(main.CurrentSettings().KeepFolders);
        QVERIFY(main.CurrentSettings().ShowStreams);
        // FullSelect shows as allColumnsShowFocus and FlatLvwHead as a header style sheet; both
        // take effect before the dialog's caller returns.
        QVERIFY(main.List()->allColumnsShowFocus());  // applied at once
        QVERIFY(!main.List()->header()->styleSheet().isEmpty());
        QVERIFY(!QFile::exists(ini));  // written only at close
        QVERIFY(main.close());
    }
    // Reads the file that main wrote at close, through its explicit path.
    const Settings saved = LoadConfig(ini.toStdString());
    QVERIFY(saved.RecoverFileTime && saved.FullSelect && saved.FlatLvwHead && saved.KeepFolders &&
            saved.ShowStreams);

    // This window loads the file just written, so the dialog must open with those boxes ticked.
    frm_Main again{LoadConfig()};
    bool shownTicked = false;
    OnNextModal([&](QWidget* w) {
        shownTicked = w->findChild<QCheckBox*>(QStringLiteral("chkFullSelect"))->isChecked() &&
                      w->findChild<QCheckBox*>(QStringLiteral("chkFlatLvwHead"))->isChecked();
        // Unticking FlatLvwHead and pressing OK clears the header style sheet at once and, after
        // close, saves false.
        w->findChild<QCheckBox*>(QStringLiteral("chkFlatLvwHead"))->setChecked(false);
        w->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
    });
    Action(again, "mnuSet")->trigger();
    QVERIFY(shownTicked);
    QVERIFY(again.List()->header()->styleSheet().isEmpty());
    QVERIFY(again.close());
    QVERIFY(!LoadConfig(ini.toStdString()).FlatLvwHead);
    QFile::remove(ini);
}

void TestTools::optionsCancelChangesNothing() {
    frm_Main main{Settings{}};
    const QString sheet = main.List()->header()->styleSheet();
    OnNextModal([](QWidget* w) {
        // Every box is ticked and then Escape rejects the dialog, so none of the ticks may reach
        // the settings, the list or the header.
        for (QCheckBox* box : w->findChildren<QCheckBox*>()) box->setChecked(true);
        QTest::keyClick(w, Qt::Key_Escape);
    });
    Action(main, "mnuSet")->trigger();
    // The whole Settings struct is compared with operator==.
    QCOMPARE(main.CurrentSettings(), Settings{});
    QVERIFY(!main.List()->allColumnsShowFocus());
    QCOMPARE(main.List()->header()->styleSheet(), sheet);
}

void TestTools::fontDialog() {
    Settings settings;
    // A size of 11 lets the dialog's starting size be told apart from a default.
    settings.Font.Size = 11;
    frm_Main main{settings};
    const QFont before = main.List()->font();

    // Starts at the list's font; sizes 5..72 only; cancel changes nothing.
    QString startFamily;
    qreal startSize = 0;
    int bottom = 0, top = 0;
    OnNextModal([&](QWidget* w) {
        auto* dialog = qobject_cast<QFontDialog*>(w);
        QVERIFY(dialog);
        startFamily = dialog->currentFont().family();
        startSize = dialog->currentFont().pointSizeF();
        // The size field is the line edit carrying a QIntValidator; its bottom and top give the
        // range the dialog accepts.
        for (QLineEdit* edit : dialog->findChildren<QLineEdit*>())
            if (const auto* v = qobject_cast<const QIntValidator*>(edit->validator())) {
                bottom = v->bottom();
                top = v->top();
            }
        // Rejecting must leave the list's font as it was.
        dialog->reject();
    });
    Action(main, "mnuFont")->trigger();
    // QFontInfo gives the family actually resolved, which can differ from the requested one when
    // that family is not installed.
    QCOMPARE(startFamily, QFontInfo(before).family());
    QCOMPARE(startSize, 11.0);
    QCOMPARE(bottom, 5);
    QCOMPARE(top, 72);
    QCOMPARE(main.List()->font(), before);

    // Face, style and size picked in the dialog's lists, as clicks do.
    bool picked = false;
    OnNextModal([&picked](QWidget* w) {
        auto* dialog = qobject_cast<QFontDialog*>(w);
        // && stops at the first failed pick, so picked is true only if face, style and size were
        // all found.
        picked = PickInFontDialog(dialog, QStringLiteral("DejaVu Sans")) &&
                 PickInFontDialog(dialog, QStringLiteral("Bold")) && PickInFontDialog(dialog, QStringLiteral("14"));
        dialog->accept();
    });
    Action(main, "mnuFont")->trigger();
    QVERIFY(picked);
    QCOMPARE(main.List()->font().family(), QStringLiteral("DejaVu Sans"));
    QCOMPARE(main.List()->font().pointSizeF(), 14.0);
    QVERIFY(main.List()->font().bold());
    // The settings take over the chosen font: name, size as float 14.0f, bold on, italic off.
    QCOMPARE(main.CurrentSettings().Font.Name, std::string("DejaVu Sans"));
    QCOMPARE(main.CurrentSettings().Font.Size, 14.0f);
    QVERIFY(main.CurrentSettings().Font.Bold);
    QVERIFY(!main.CurrentSettings().Font.Italic);

    // OK without a change keeps the font as it was: the dialog starts at the
    // bold style, also in Chinese, where Qt names that weight "粗体 (Bold)".
    const QFont bold = main.List()->font();
    // Accepting without a pick must keep the current bold 14-point font.
    OnNextModal([](QWidget* w) { qobject_cast<QFontDialog*>(w)->accept(); });
    Action(main, "mnuFont")->trigger();
    QVERIFY(main.List()->font().bold());
    QVERIFY(!main.List()->font().italic());
    QCOMPARE(main.List()->font().family(), bold.family());
    QCOMPARE(main.List()->font().pointSizeF(), 14.0);
}

void TestTools::helpWindow() {
    frm_Main main{Settings{}};
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    Action(main, "mnuHelpDoc")->trigger();
    frm_Help* help = main.HelpWindow();
    QVERIFY(help);
    QVERIFY(help->isVisible());
    // The help window is not modal and is a child of the main window.
    QVERIFY(!help->isModal());
    QCOMPARE(help->parentWidget(), &main);
    QCOMPARE(help->windowTitle(), QStringLiteral("帮助"));
    // The help text as UTF-8 bytes, with CR LF line ends, exactly as HelpText() must return it.
    const QByteArray expected =
        "    功能：快速找回被彻底删除的任何文件，通常可以在几秒内寻遍单个\r\n"
        "分区下所有被删除的文件；百分之百恢复没有被覆盖的文件，实现完全还\r\n"
        "原文件内容。如果文件数据已经被覆盖，则仍有可能恢复文件部分内容。\r\n"
        "支持恢复单个文件和批量恢复文件；支持bmp/jpg/gif等格式的图片预览功\r\n"
        "能；显示被删除的文件的详细信息，包括创建时间/修改时间/文件大小/类\r\n"
        "型等。可在恢复后保留文件未删除前的时间信息；内置文件格式解析器，\r\n"
        "能够分析几十种常见文件的实际格式和类型，并能将其纠正为正确的文件\r\n"
        "名。\r\n"
        "    注意：文件被误删除后，请不要再对文件所在分区进行任何操作，这\r\n"
        "样有可能会造成数据覆盖。该软件目前只支持NTFS文件系统的分区，对其\r\n"
        "它类型的分区暂不支持。\r\n";
    QCOMPARE(help->HelpText().toUtf8(), expected);
    auto* txt = help->findChild<QPlainTextEdit*>(QStringLiteral("txtHelp"));
    QVERIFY(txt->isReadOnly());
    // The text can be neither edited nor selected with the keyboard, and the viewport shows an
    // arrow cursor; typing "x" below must leave the text unchanged.
    QVERIFY(!(txt->textInteractionFlags() & (Qt::TextEditable | Qt::TextSelectableByKeyboard)));
    QCOMPARE(txt->viewport()->cursor().shape(), Qt::ArrowCursor);
    QTest::keyClicks(txt, QStringLiteral("x"));
    QCOMPARE(help->HelpText().toUtf8(), expected);

    Action(main, "mnuHelpDoc")->trigger();  // a second use: the same window
    QCOMPARE(main.HelpWindow(), help);
    // Guards the window so the test can see it being deleted after it closes.
    QPointer<frm_Help> alive = help;
    txt->setFocus();
    // Return closes the window through its default button even with focus in the text field.
    QTest::keyClick(help, Qt::Key_Return);  // the close button is the default
    QTRY_VERIFY(!alive);
    QVERIFY(main.close());
    // Main's close wrote the settings file, so it is removed for the cases that follow.
    QFile::remove(QString::fromStdString(SettingsFilePath()));
}

void TestTools::aboutWindow() {
    frm_Main main{Settings{}};
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QString caption, name, version, date, contact;
    bool modal = false;
    // The texts are copied out inside the callback, because the dialog is gone by the time the
    // trigger returns.
    OnNextModal([&](QWidget* w) {
        caption = w->windowTitle();
        modal = w->isModal();
        name = w->findChild<QLabel*>(QStringLiteral("lblName"))->text();
        version = w->findChild<QLabel*>(QStringLiteral("lblVer"))->text();
        date = w->findChild<QLabel*>(QStringLiteral("lblDate"))->text();
        contact = w->findChild<QLabel*>(QStringLiteral("lblEmail"))->text();
        QTest::keyClick(w, Qt::Key_Return);
    });
    Action(main, "mnuAbout")->trigger();  // returns once Enter has closed it
    QCOMPARE(caption, QStringLiteral("关于"));
    QVERIFY(modal);
    QCOMPARE(name, QStringLiteral("Salvora"));
    QCOMPARE(version, QStringLiteral("版本: 1.0.0"));
    QCOMPARE(date, QStringLiteral("2013-5-8"));
    // The contact label is only checked for not holding an '@'.
    QVERIFY(!contact.contains(u'@'));
    QVERIFY(main.close());
    QFile::remove(QString::fromStdString(SettingsFilePath()));
}

// QTEST_MAIN builds the QApplication that the widgets and clipboard need, then runs each private
// slot in declaration order.
QTEST_MAIN(TestTools)
#include "tst_tools.moc"
