// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/listview/result_model.h"

#include <QColor>
#include <QIcon>
#include <QTimer>

#include <limits>

#include "core/text/file_time.h"
#include "core/text/size_text.h"

namespace salvora::ui {
namespace {

// Qt counts rows in int, and a row keeps its InfoTable index in 32 bits.
constexpr size_t kMaxRows = static_cast<size_t>(std::numeric_limits<int>::max());

// Converts by the string's length, so a 0 byte does not end it.
QString Utf8(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

// Keeps only a reference to the type cache, which must outlive the model.
ResultModel::ResultModel(FileTypeCache& types, QObject* parent)
    : QAbstractTableModel(parent), m_types(types) {}

// A flat table: an index with a parent has no children.
int ResultModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(Shown().size());
}

int ResultModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

// The row's InfoTable index plus 1: index 41 gives "k_42". KeyToIndex reads back 42, not 41, and
// gives 0 for any key it cannot read.
QString ResultModel::Key(int row) const {
    return QStringLiteral("k_") + QString::number(static_cast<qulonglong>(InfoIndex(row)) + 1);
}

// ColType and ColSnapshot take their text from Qt strings; CellText builds those two itself, so
// the two methods never call each other in a loop.
std::string ResultModel::CellUtf8(int row, int column) const {
    const DeletedFileInfo& f = Info(row);
    switch (column) {
    case ColName: return f.FileName.str();
    case ColType: return m_types.TypeName(Shown()[static_cast<size_t>(row)].type).toStdString();
    case ColSize: {
        std::string text = SizeText(f);
        return text.empty() ? std::string(" ") : text;
    }
    // A deep-scan find has no record; its cluster column holds its first cluster.
    case ColRecord: return IsCarved(f) ? std::string() : std::to_string(f.RecordNumber);
    case ColCluster: return FormatSize(f.MftCluster);
    case ColCreated: return FormatFileTime(f.CreationTime);
    case ColModified: return FormatFileTime(f.ModificationTime);
    // Blank until the walk is over: only then is it known who took what.
    // A file only a shadow copy holds is known from the start.
    case ColState: return m_statesKnown || f.Snapshot ? StateLabel(f.State, f.IntactPercent) : std::string();
    case ColPath: return f.Folder.ShownText(kShownSeparator);
    case ColSnapshot: return CellText(row, column).toStdString();
    default: return {};
    }
}

// A snapshot cell is the snapshot's number, then the first 16 characters of the creation time of
// each listed snapshot with that number; a row with snapshot 0 shows nothing.
QString ResultModel::CellText(int row, int column) const {
    switch (column) {
    case ColType: return m_types.TypeName(Shown()[static_cast<size_t>(row)].type);
    case ColSnapshot: {
        const DeletedFileInfo& f = Info(row);
        if (!f.Snapshot) return {};
        QString text = QString::number(f.Snapshot);
        for (const SnapshotInfo& s : m_snapshots)
            if (s.number == f.Snapshot) text += QStringLiteral(" · ") + Utf8(FormatFileTime(s.created)).left(16);
        return text;
    }
    default: return Utf8(CellUtf8(row, column));
    }
}

// Indices that are invalid or have a parent get no data.
QVariant ResultModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole:
        return CellText(row, index.column());
    case Qt::DecorationRole:
        if (index.column() == ColName) return m_types.Icon(Shown()[static_cast<size_t>(row)].type);
        return {};
    case Qt::ForegroundRole:
        // Red only in the state cell, and only once the walk's states are known; other cells of a
        // greyed row are grey.
        if (index.column() == ColState && m_statesKnown && Info(row).State == FileState::Overwritten)
            return QColor(192, 0, 0);
        if (IsGrey(row)) return QColor(128, 128, 128);
        return {};
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(ColumnAlignment(index.column()));
    case KeyRole:
        return Key(row);
    case InfoIndexRole:
        return static_cast<qulonglong>(InfoIndex(row));
    default:
        return {};
    }
}

QVariant ResultModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount) return {};
    if (role == Qt::DisplayRole) return QString::fromUtf8(ColumnAt(section).header);
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(ColumnAlignment(section));
    return {};
}

// The type-group answer is cached per type id in m_typePasses (-1 not yet known, 0 fails, 1
// passes). It is worked out from the first row seen with that type and then reused for every row
// of that type. The matcher then judges the rest of the filter.
bool ResultModel::Passes(const Row& r) const {
    if (!m_filtered) return true;
    if (m_fullFilter.type) {
        if (m_typePasses.size() <= r.type) m_typePasses.resize(r.type + 1, -1);
        int8_t& known = m_typePasses[r.type];
        if (known < 0) known = TypeGroupOf(m_infos[r.info].FileName) == *m_fullFilter.type ? 1 : 0;
        if (!known) return false;
    }
    return m_filter.Matches(m_infos[r.info]);
}

void ResultModel::Refilter() {
    m_rows.clear();
    if (!m_filtered) {
        m_rows.shrink_to_fit();
        return;
    }
    // Append pushes passing rows into m_rows, so giving it m_all's room keeps a scan from
    // reallocating it.
    m_rows.reserve(m_all.capacity());  // as much room as the unfiltered rows have
    for (const Row& r : m_all)
        if (Passes(r)) m_rows.push_back(r);
}

// The whole change happens inside one model reset. The type cache is cleared because the new
// filter may name another group.
void ResultModel::SetFilter(const FileFilter& filter) {
    beginResetModel();
    m_fullFilter = filter;
    m_filtered = !filter.IsEmpty();
    // The type group is tested once per extension (Passes); the matcher does the rest.
    FileFilter rest = filter;
    rest.type.reset();
    m_filter = FilterMatcher(std::move(rest));
    m_typePasses.clear();
    Refilter();
    endResetModel();
}

// Rows stop at the smaller of Qt's int limit and the 32-bit index space. With room for 10 rows and
// parts of 6 and 7, the second part is cut to 4, and any later part to 0.
void ResultModel::Append(std::vector<InfoTable::Part>&& parts) {
    size_t room = std::min(kMaxRows - m_all.size(),
                           static_cast<size_t>(std::numeric_limits<uint32_t>::max()) - m_infos.size());
    size_t n = 0;
    for (auto& part : parts) {
        if (part.size() > room - n) part.resize(room - n);  // past the limit nothing more is listed
        n += part.size();
    }
    if (n == 0) return;
    const size_t firstNew = m_all.size();
    const quint64 firstInfo = m_infos.size();
    if (!m_filtered) beginInsertRows({}, static_cast<int>(firstNew), static_cast<int>(firstNew + n) - 1);
    for (auto& part : parts) {
        for (const DeletedFileInfo& f : part)
            m_all.push_back({static_cast<uint32_t>(m_infos.size() + (&f - part.data())), m_types.Lookup(f.FileName)});
        m_infos.Append(std::move(part));
    }
    if (!m_filtered) {
        endInsertRows();
        emit FilesAdded(firstInfo, n);
        return;
    }
    // Rows streaming in are filtered as they arrive; the view hears only of
    // those that pass.
    const size_t before = m_rows.size();
    for (size_t i = firstNew; i < m_all.size(); ++i)
        if (Passes(m_all[i])) m_rows.push_back(m_all[i]);
    const size_t added = m_rows.size() - before;
    // FilesAdded always reports all n files appended, even when none of them are shown.
    if (added == 0) {
        emit FilesAdded(firstInfo, n);
        return;
    }
    // The passing rows are taken out again and put back between beginInsertRows and endInsertRows,
    // so the view never sees m_rows grow outside those two calls.
    std::vector<Row> tail(m_rows.begin() + before, m_rows.end());
    m_rows.resize(before);
    beginInsertRows({}, static_cast<int>(before), static_cast<int>(before + added) - 1);
    m_rows.append(tail.data(), tail.data() + tail.size());
    endInsertRows();
    emit FilesAdded(firstInfo, n);
}

void ResultModel::ReserveRows(size_t rows) {
    rows = std::min(rows, kMaxRows);
    m_all.reserve(rows);
    // Without a filter m_rows stays empty, so only a filtered list reserves room in it.
    if (m_filtered) m_rows.reserve(rows);
}

void ResultModel::FitRows() {
    m_all.shrink_to_fit();
    m_rows.shrink_to_fit();
}

void ResultModel::Append(InfoTable::Part&& part) {
    std::vector<InfoTable::Part> parts;
    parts.push_back(std::move(part));
    Append(std::move(parts));
}

// Only the rows go; m_infos and the type cache stay, unlike in Reset.
void ResultModel::ClearRows() {
    if (m_all.empty()) return;
    beginResetModel();
    m_all.clear();
    m_all.shrink_to_fit();
    m_rows.clear();
    m_rows.shrink_to_fit();
    endResetModel();
    emit RowsCleared();
}

namespace {
// Rows given their state per turn of the event loop: a few milliseconds.
constexpr size_t kStatesPerSlice = 65536;
}  // namespace

void ResultModel::ApplyRecoverability(RecoverabilityReport&& report) {
    // The rows are taken out of the report before it is stored. ApplyStatesSlice then handles
    // kStatesPerSlice rows per turn of the event loop.
    m_applyRows = std::exchange(report.rows, {});
    m_report = std::move(report);
    m_applyNext = 0;
    m_applying = true;
    ApplyStatesSlice();
}

void ResultModel::ApplyStatesSlice() {
    // 200,000 rows take four slices, ending at 65536, 131072, 196608 and 200000.
    const size_t n = std::min(m_applyRows.size(), m_infos.size());
    const size_t end = std::min(n, m_applyNext + kStatesPerSlice);
    m_infos.MutateRange(m_applyNext, end,
                        [&](size_t i, DeletedFileInfo& f) { salvora::ApplyRecoverability(f, m_applyRows[i]); });
    m_applyNext = end;
    if (end < n) {
        const uint64_t generation = m_generation;
        // A slice scheduled before a Reset finds m_generation changed, or m_applying false, and
        // does nothing.
        QTimer::singleShot(0, this, [this, generation] {
            if (generation == m_generation && m_applying) ApplyStatesSlice();
        });
        return;
    }
    StatesDone();
}

void ResultModel::StatesDone() {
    // Its room too: a vector assigned {} keeps it (a million rows' states).
    std::vector<RowRecoverability>().swap(m_applyRows);
    m_applying = false;
    m_statesKnown = true;
    // Only a filter that leaves out some states needs rows judged again; otherwise the state
    // column is just repainted.
    if (m_filtered && (m_fullFilter.states & kAllStates) != kAllStates) {
        // A filter on states judged the rows by what the records alone told;
        // now the walk's states decide which rows pass.
        beginResetModel();
        Refilter();
        endResetModel();
    } else if (const size_t shown = Shown().size()) {
        emit dataChanged(index(0, ColState), index(static_cast<int>(shown) - 1, ColState));
    }
    emit StatesApplied();
}

void ResultModel::SetContent(uint32_t info, ContentVerdict verdict) {
    if (info < m_infos.size()) m_infos.Mutable(info).Content = verdict;
}

void ResultModel::SetSnapshots(std::vector<SnapshotInfo> snapshots) {
    m_snapshots = std::move(snapshots);
    if (rowCount() > 0) emit dataChanged(index(0, ColSnapshot), index(rowCount() - 1, ColSnapshot));
}

// Raising m_generation stops any pending slice. The old InfoTable is moved out to the caller, and
// the type cache is cleared with the rows that refer to its ids.
InfoTable ResultModel::Reset() {
    m_report = {};
    m_statesKnown = false;
    m_applying = false;
    std::vector<RowRecoverability>().swap(m_applyRows);
    ++m_generation;
    beginResetModel();
    m_snapshots.clear();
    m_all.clear();
    m_all.shrink_to_fit();
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_typePasses.clear();
    // Rebuilds the matcher from its own filter, so it drops what it held of the old rows' folders.
    m_filter = FilterMatcher(m_filter.Filter());  // lets go of the old rows' folders
    InfoTable old = std::exchange(m_infos, {});
    m_types.Clear();
    endResetModel();
    emit RowsCleared();
    return old;
}

uint64_t KeyToIndex(const QString& key) {
    if (!key.startsWith(QLatin1String("k_"))) return 0;
    bool ok = false;
    const qulonglong n = key.mid(2).toULongLong(&ok);
    return ok ? n : 0;
}

}  // namespace salvora::ui
