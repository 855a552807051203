// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main/frm_result.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/platform/target.h"
#include "core/recovery/messages.h"
#include "ui/design.h"
#include "ui/main/core_path.h"
#include "ui/main/message_box.h"

namespace salvora::ui {
namespace {

// Captions, turned into QString by T when used.
constexpr const char* kTitle = "恢复结果";
constexpr const char* kColumns[] = {"文件名", "原路径", "结果"};
constexpr const char* kCopy = "复制";
constexpr const char* kSave = "保存清单...";
constexpr const char* kClose = "关闭";
constexpr const char* kCsvFilter = "CSV 文件 (*.csv)";
constexpr const char* kDefaultCsvName = "恢复结果.csv";
constexpr const char* kSaveFailed = "无法保存清单: ";

// A field is quoted only if it holds a comma, a quote, CR or LF, and inner quotes are doubled. For
// example, a"b,c becomes "a""b,c", while abc is returned as is.
QString CsvField(const QString& s) {
    if (!s.contains(u',') && !s.contains(u'"') && !s.contains(u'\n') && !s.contains(u'\r')) return s;
    QString quoted = s;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

// This is the default chooser. An empty result means the user cancelled.
QString ChooseCsv(QWidget* owner) {
    return QFileDialog::getSaveFileName(owner, T(kSave), T(kDefaultCsvName), T(kCsvFilter));
}

}  // namespace

// The rows are moved in and are what Copy, Csv and the tree read. With WA_DeleteOnClose the dialog
// deletes itself when closed.
frm_Result::frm_Result(QWidget* owner, const QString& summary, std::vector<RecoveryResultRow> rows,
                       const QString& source)
    : QDialog(owner), m_rows(std::move(rows)), m_chooseSave(ChooseCsv), m_source(source) {
    setObjectName(QStringLiteral("frmResult"));
    setWindowTitle(T(kTitle));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(640, 360);

    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(summary, this);
    label->setObjectName(QStringLiteral("lblSummary"));
    layout->addWidget(label);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("twResult"));
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setHeaderLabels({T(kColumns[0]), T(kColumns[1]), T(kColumns[2])});
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(m_rows.size()));
    // One tree item per row, in m_rows order, added in a single call.
    for (const RecoveryResultRow& r : m_rows) items.append(new QTreeWidgetItem(QStringList{r.name, r.folder, r.result}));
    m_list->addTopLevelItems(items);
    m_list->header()->resizeSection(0, 200);
    m_list->header()->resizeSection(1, 200);
    layout->addWidget(m_list, 1);

    auto* buttons = new QDialogButtonBox(this);
    auto* copy = buttons->addButton(T(kCopy), QDialogButtonBox::ActionRole);
    copy->setObjectName(QStringLiteral("cmdCopy"));
    auto* save = buttons->addButton(T(kSave), QDialogButtonBox::ActionRole);
    save->setObjectName(QStringLiteral("cmdSave"));
    auto* close = buttons->addButton(T(kClose), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("cmdClose"));
    connect(copy, &QPushButton::clicked, this, &frm_Result::Copy);
    // Save's result is dropped here because each failure already shows its own message.
    connect(save, &QPushButton::clicked, this, [this] { (void)Save(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    layout->addWidget(buttons);
}

// Copy builds its text from m_rows, not from the tree, so every row is copied whatever is
// selected.
void frm_Result::Copy() const {
    QString text = T(kColumns[0]) + u'\t' + T(kColumns[1]) + u'\t' + T(kColumns[2]) + QStringLiteral("\r\n");
    for (const RecoveryResultRow& r : m_rows) text += r.name + u'\t' + r.folder + u'\t' + r.result + QStringLiteral("\r\n");
    QApplication::clipboard()->setText(text);
}

QString frm_Result::Csv() const {
    // The CSV header has fixed field names, separate from the tree's captions.
    QString csv = QStringLiteral("name,folder,result\r\n");
    for (const RecoveryResultRow& r : m_rows)
        csv += CsvField(r.name) + u',' + CsvField(r.folder) + u',' + CsvField(r.result) + QStringLiteral("\r\n");
    return csv;
}

// Returns false on cancel, on a refused target or on a write failure, and true once the file is
// written and flushed.
bool frm_Result::Save() {
    const QString path = m_chooseSave(this);
    if (path.isEmpty()) return false;
    // Even a short list written onto the scanned volume could take the
    // clusters of a file not yet recovered.
    if (!m_source.isEmpty()) {
        const auto checked = platform::CheckTargetOffSource(ToCorePath(QFileInfo(path).absolutePath()),
                                                            ToCorePath(path), ToCorePath(m_source));
        // NotFound is let through, so the open below fails and is reported. Any other failure of
        // the check refuses the path.
        if (!checked && checked.error().code != ErrorCode::NotFound) {
            ShowMessage(this, true, T(msg::kTargetOnSource), QStringLiteral("msgTargetRefused"));
            return false;
        }
    }
    QFile file(path);
    // A byte-order mark, so spreadsheet programs read the UTF-8 names right.
    const QByteArray bytes = QByteArray("\xEF\xBB\xBF") + Csv().toUtf8();
    // Truncate replaces an existing file's contents. A short write or a failed flush counts as
    // failure, and the message shows the file's error string.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() ||
        !file.flush()) {
        ShowMessage(this, true, T(kSaveFailed) + file.errorString(), QStringLiteral("msgSaveFailed"));
        return false;
    }
    return true;
}

}  // namespace salvora::ui
