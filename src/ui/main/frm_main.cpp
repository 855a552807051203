// SPDX-License-Identifier: GPL-3.0-or-later
// frm_Main: building the window, command state, layout and closing.
#include "ui/main/frm_main.h"

#include <QAction>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QMimeDatabase>
#include <QScreen>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>

#include "ui/listview/lvw.h"
#include "ui/listview/result_model.h"
#include "ui/main/main_texts.h"
#include "ui/resources/artwork.h"
#include "ui/tasks/preview_task.h"
#include "ui/tasks/recover_task.h"
#include "ui/tasks/scan_task.h"

namespace salvora::ui {
namespace {

// The window was designed in twips; 15 twips make a pixel at 96 dpi.
constexpr int Px(int twips) { return twips / 15; }
constexpr int kDesignWidth = 14685, kDesignHeight = 8790;
constexpr int kToolBarHeight = 360, kStatusBarHeight = 330;
constexpr std::array<int, 4> kPanelWidths = {3000, 2000, 2500, 2500};
constexpr int kLastPanelMinWidth = 1440;
constexpr int kFindGap = 60;
constexpr int kAddInterval = 100;  // ms between batches of rows

QString T(const char* s) { return QString::fromUtf8(s); }

// A font by the name the settings give, with CJK faces a Linux desktop has
// standing in where that Windows face is missing.
QFont NamedFont(const std::string& name, double points) {
    QFont f;
    f.setFamilies({QString::fromStdString(name), QStringLiteral("SimSun"), QStringLiteral("Noto Sans CJK SC"),
                   QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Droid Sans Fallback")});
    if (points > 0) f.setPointSizeF(points);
    return f;
}

// Without full-row select only the first cell of a selected row shows as
// selected, as in a report list.
class RowSelectDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    bool fullRow = false;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem o(option);
        if (!fullRow && index.column() > 0) o.state &= ~QStyle::State_Selected;
        if (LvwHideSelection(option.widget) && !option.widget->hasFocus()) o.state &= ~QStyle::State_Selected;
        QStyledItemDelegate::paint(p, o, index);
    }
};

}  // namespace

frm_Main::frm_Main(const Settings& settings, QWidget* parent)
    : QMainWindow(parent), m_settings(settings), m_programIcon(ProgramIcon()), m_types(m_programIcon) {
    setObjectName(QStringLiteral("frm_Main"));
    setWindowIcon(m_programIcon);
    m_timAdd = new QTimer(this);
    m_timAdd->setObjectName(QStringLiteral("timAdd"));
    m_timAdd->setSingleShot(true);  // a tick disables it again after AddToList
    connect(m_timAdd, &QTimer::timeout, this, &frm_Main::AddToList);
    BuildMenus();
    BuildToolBar();
    BuildList();
    BuildStatusBar();
    BuildListTools();
    InitSet();
    InitRecovery();
}

frm_Main::~frm_Main() {
    CloseToolWindows();
    m_hooks.UnhookWindows();
    m_task.reset();  // stops a running walk and waits for its thread
}

void frm_Main::BuildMenus() {
    QMenuBar* bar = menuBar();
    auto menu = [&](const char* name, const char* caption) {
        QMenu* m = bar->addMenu(T(caption));
        m->setObjectName(QString::fromLatin1(name));
        return m;
    };
    auto item = [&](QMenu* m, const char* name, const char* caption, QKeySequence key, auto handler) {
        QAction* a = m->addAction(T(caption));
        a->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty()) a->setShortcut(key);
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    auto separator = [](QMenu* m, const char* name) { m->addSeparator()->setObjectName(QString::fromLatin1(name)); };

    QMenu* file = menu("mnuFile", text::kMnuFile);
    mnuStartScan = item(file, "mnuStartScan", text::kMnuStartScan, Qt::Key_F1, &frm_Main::StartScan);
    mnuStopScan = item(file, "mnuStopScan", text::kMnuStopScan, Qt::Key_F2, &frm_Main::StopScan);
    separator(file, "mnuSptFile1");
    mnuExit = item(file, "mnuExit", text::kMnuExit, {}, &QWidget::close);

    QMenu* edit = menu("mnuEdit", text::kMnuEdit);
    mnuFind = item(edit, "mnuFind", text::kMnuFind, QKeySequence(Qt::CTRL | Qt::Key_F), &frm_Main::Find);
    separator(edit, "mnuSptEdit1");
    mnuCopy = item(edit, "mnuCopy", text::kMnuCopy, QKeySequence(Qt::CTRL | Qt::Key_C), &frm_Main::CopyRows);
    mnuClear = item(edit, "mnuClear", text::kMnuClear, {}, &frm_Main::ClearList);
    separator(edit, "mnuSptEdit2");
    mnuSelectAll =
        item(edit, "mnuSelectAll", text::kMnuSelectAll, QKeySequence(Qt::CTRL | Qt::Key_A), &frm_Main::SelectAll);

    QMenu* view = menu("mnuView", text::kMnuView);
    mnuAutoColumn = item(view, "mnuAutoColumn", text::kMnuAutoColumn, Qt::Key_F6, &frm_Main::FitColumns);
    mnuFont = item(view, "mnuFont", text::kMnuFont, {}, &frm_Main::ChooseFont);

    mnuRecovery = menu("mnuRecovery", text::kMnuRecovery);
    // One menu array, one handler that receives the element index.
    const char* recoveryCaptions[2] = {text::kMnuRecoveryTo0, text::kMnuRecoveryTo1};
    for (int i = 0; i < 2; ++i) {
        QAction* a = mnuRecovery->addAction(T(recoveryCaptions[i]));
        a->setObjectName(QStringLiteral("mnuRecoveryTo"));
        a->setProperty("Index", i);
        connect(a, &QAction::triggered, this, [this, i] { Recover(i); });
        mnuRecoveryTo[static_cast<size_t>(i)] = a;
    }
    separator(mnuRecovery, "mnuSptRecovery2");
    mnuPreview = item(mnuRecovery, "mnuPreview", text::kMnuPreview, {}, &frm_Main::Preview);
    mnuAttr = item(mnuRecovery, "mnuAttr", text::kMnuAttr, Qt::Key_F4, &frm_Main::Properties);
    separator(mnuRecovery, "mnuSptRecovery1");
    mnuCopyFileName = item(mnuRecovery, "mnuCopyFileName", text::kMnuCopyFileName, {}, &frm_Main::CopyFileNames);

    QMenu* tools = menu("mnuTools", text::kMnuTools);
    mnuSet = item(tools, "mnuSet", text::kMnuSet, {}, &frm_Main::Options);
    mnuFormatViewer = item(tools, "mnuFormatViewer", text::kMnuFormatViewer, {}, &frm_Main::FormatViewer);

    QMenu* help = menu("mnuHelp", text::kMnuHelp);
    mnuHelpDoc = item(help, "mnuHelpDoc", text::kMnuHelpDoc, {}, &frm_Main::HelpDoc);
    mnuAbout = item(help, "mnuAbout", text::kMnuAbout, {}, &frm_Main::About);
}

void frm_Main::BuildToolBar() {
    m_tbMain = addToolBar(QStringLiteral("tbMain"));
    m_tbMain->setObjectName(QStringLiteral("tbMain"));
    m_tbMain->setIconSize(QSize(16, 16));
    m_tbMain->setFixedHeight(Px(kToolBarHeight) + 2);
    // A button runs exactly its menu item's command: it is that action.
    const struct {
        QAction* action;
        ToolPicture picture;
        const char* tip;
    } buttons[kButtons] = {
        {mnuStartScan, ToolPicture::StartScan, text::kTipStartScan},
        {mnuStopScan, ToolPicture::StopScan, text::kTipStopScan},
        {mnuFind, ToolPicture::Find, text::kTipFind},
        {mnuClear, ToolPicture::Clear, text::kTipClear},
        {nullptr, {}, nullptr},
        {mnuAutoColumn, ToolPicture::FitColumns, text::kTipAutoColumn},
        {mnuFont, ToolPicture::Font, text::kTipFont},
        {nullptr, {}, nullptr},
        {mnuRecoveryTo[0], ToolPicture::Recover, text::kTipRecover},
        {mnuRecoveryTo[1], ToolPicture::RecoverMany, text::kTipRecoverMany},
        {mnuPreview, ToolPicture::Preview, text::kTipPreview},
        {mnuAttr, ToolPicture::Properties, text::kTipAttr},
        {nullptr, {}, nullptr},
        {mnuFormatViewer, ToolPicture::FormatParser, text::kTipFormatViewer},
        {nullptr, {}, nullptr},
        {mnuHelpDoc, ToolPicture::Help, text::kTipHelp},
    };
    for (int i = 0; i < kButtons; ++i) {
        const auto& b = buttons[i];
        if (!b.action) {
            m_buttons[static_cast<size_t>(i)] = m_tbMain->addSeparator();
            continue;
        }
        b.action->setIcon(ToolIcon(b.picture));
        b.action->setIconVisibleInMenu(false);
        b.action->setToolTip(T(b.tip));
        m_tbMain->addAction(b.action);
        m_buttons[static_cast<size_t>(i)] = b.action;
    }
}

void frm_Main::BuildList() {
    m_central = new QWidget(this);
    m_central->setObjectName(QStringLiteral("central"));
    m_central->installEventFilter(this);  // Resize runs the layout
    setCentralWidget(m_central);

    m_fraFind = new QFrame(m_central);  // the find bar's strip, filled by its own work
    m_fraFind->setObjectName(QStringLiteral("FraFind"));
    m_fraFind->hide();

    m_model = new ResultModel(m_types, this);
    m_lvMain = new QTreeView(m_central);
    m_lvMain->setObjectName(QStringLiteral("lvMain"));
    m_lvMain->setModel(m_model);
    m_lvMain->setItemDelegate(new RowSelectDelegate(m_lvMain));
    m_lvMain->installEventFilter(this);
    m_lvMain->viewport()->installEventFilter(this);
    connect(m_lvMain->selectionModel(), &QItemSelectionModel::selectionChanged, this, &frm_Main::SetAllMenuStatus);
    connect(m_lvMain->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid()) ItemClick(current.row());
                else SetAllMenuStatus();
            });
    connect(m_lvMain, &QTreeView::clicked, this, [this](const QModelIndex& index) { ItemClick(index.row()); });
}

void frm_Main::BuildStatusBar() {
    m_sbMain = new QStatusBar(this);
    m_sbMain->setObjectName(QStringLiteral("sbMain"));
    m_sbMain->setFixedHeight(Px(kStatusBarHeight) + 2);
    setStatusBar(m_sbMain);
    for (int i = 0; i < kPanels; ++i) {
        auto* label = new QLabel(m_sbMain);
        label->setObjectName(QStringLiteral("sbMainPanel%1").arg(i + 1));
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setTextFormat(Qt::PlainText);
        if (i < 4) {
            label->setFixedWidth(Px(kPanelWidths[static_cast<size_t>(i)]));
            m_sbMain->addWidget(label);
        } else {
            label->setMinimumWidth(Px(kLastPanelMinWidth));
            m_sbMain->addWidget(label, 1);
        }
        m_panels[static_cast<size_t>(i)] = label;
    }
}

void frm_Main::InitSet() {
    // Every step runs; Qt reports no failures here that would stop the next.
    m_caption = QStringLiteral("Salvora %1.%2").arg(SALVORA_VERSION_MAJOR).arg(SALVORA_VERSION_MINOR);
    setWindowTitle(m_caption);

    resize(Px(kDesignWidth), Px(kDesignHeight));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        move(s.left() + (s.width() - width()) / 2, s.top() + (s.height() - height()) / 2);
    }

    m_lvMain->setRootIsDecorated(false);
    m_lvMain->setItemsExpandable(false);
    m_lvMain->setUniformRowHeights(true);
    m_lvMain->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_lvMain->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_lvMain->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_lvMain->setFrameShape(QFrame::NoFrame);
    m_lvMain->setIconSize(QSize(16, 16));
    m_lvMain->setAllColumnsShowFocus(m_settings.FullSelect);
    static_cast<RowSelectDelegate*>(m_lvMain->itemDelegate())->fullRow = m_settings.FullSelect;

    QFont listFont = NamedFont(m_settings.Font.Name, m_settings.Font.Size);
    listFont.setBold(m_settings.Font.Bold);
    listFont.setItalic(m_settings.Font.Italic);
    m_lvMain->setFont(listFont);

    QHeaderView* header = m_lvMain->header();
    header->setStretchLastSection(false);
    header->setSectionsMovable(false);
    for (int c = 0; c < ColumnCount; ++c)
        header->resizeSection(c, Px(kColumns[static_cast<size_t>(c)].widthTwips));

    m_lvMain->setBackgroundRole(QPalette::Base);
    SetFlatStyle(m_settings.FlatLvwHead);
    m_hooks.HookWindows(m_lvMain->viewport(), header, m_sbMain);

    m_tbMain->setMovable(false);
    m_tbMain->setFloatable(false);
    m_sbMain->setFont(NamedFont(text::kStatusFont, 9));

    mnuStopScan->setEnabled(false);  // also toolbar button 2
    m_fraFind->hide();
    m_fraFind->setFrameShape(QFrame::NoFrame);
    SetAllMenuStatus();
    m_timAdd->setInterval(kAddInterval);
    // The MIME database loads on first use; loading it now keeps that out of
    // the first batch of a scan.
    QMimeDatabase().mimeTypeForFile(QStringLiteral("Temp.txt"), QMimeDatabase::MatchExtension);
    update();
}

QString frm_Main::PanelText(int panel) const {
    return m_panels[static_cast<size_t>(panel - 1)]->text();
}

void frm_Main::SetPanel(int panel, const QString& text) {
    QLabel* label = m_panels[static_cast<size_t>(panel - 1)];
    label->setText(text);
    label->setToolTip(text);  // a long path or row outgrows its panel
}

void frm_Main::SetAllMenuStatus() {
    const bool n = m_model->rowCount() > 0;
    const bool s = n && GetLvwSelCount(m_lvMain) > 0;
    const bool c = n && m_lvMain->selectionModel()->currentIndex().isValid();
    // Toolbar buttons 3, 4, 9 to 12 are these same actions.
    for (QAction* a : {mnuFind, mnuClear, mnuSelectAll}) a->setEnabled(n);
    for (QAction* a : {mnuCopy, mnuRecoveryTo[1], mnuCopyFileName}) a->setEnabled(s);
    for (QAction* a : {mnuRecoveryTo[0], mnuPreview, mnuAttr}) a->setEnabled(c);
    RecoveryMenuStatus();
    if (!n) SetPanel(5, {});
}

void frm_Main::SetFlatStyle(bool bFlat) {
    SetLvwHeadFlat(m_lvMain, bFlat);
}

void frm_Main::SetFullSelect(bool on) {
    m_lvMain->setAllColumnsShowFocus(on);
    static_cast<RowSelectDelegate*>(m_lvMain->itemDelegate())->fullRow = on;
    m_lvMain->viewport()->update();
}

void frm_Main::Layout() {
    const int f = m_fraFind->isVisible() ? m_fraFind->height() + Px(kFindGap) : 0;
    const int w = m_central->width();
    const int h = m_central->height();
    if (m_fraFind->isVisible()) m_fraFind->setGeometry(0, 0, w, m_fraFind->height());
    m_lvMain->setGeometry(0, f, w, h > f ? h - f : 1);
    m_hooks.SetSuppressErase(false);
}

void frm_Main::closeEvent(QCloseEvent* event) {
    if (m_busy) {  // a scan or a recovery runs: refused without a word
        event->ignore();
        return;
    }
    SaveConfig(m_settings);  // a failed write stays silent
    CloseToolWindows();
    m_hooks.UnhookWindows();
    event->accept();
}

}  // namespace salvora::ui
