// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/listview/result_model.h"

#include <QColor>
#include <QIcon>

#include <limits>

#include "core/text/file_time.h"
#include "core/text/size_text.h"

namespace salvora::ui {
namespace {

// Qt counts rows in int, and a row keeps its InfoTable index in 32 bits.
constexpr size_t kMaxRows = static_cast<size_t>(std::numeric_limits<int>::max());

QString Utf8(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

ResultModel::ResultModel(FileTypeCache& types, QObject* parent)
    : QAbstractTableModel(parent), m_types(types) {}

int ResultModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int ResultModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QString ResultModel::Key(int row) const {
    return QStringLiteral("k_") + QString::number(static_cast<qulonglong>(InfoIndex(row)) + 1);
}

QString ResultModel::CellText(int row, int column) const {
    const DeletedFileInfo& f = Info(row);
    switch (column) {
    case ColName: return Utf8(f.FileName);
    case ColType: return m_types.TypeName(m_rows[static_cast<size_t>(row)].type);
    case ColSize: {
        const std::string text = SizeText(f);
        return text.empty() ? QStringLiteral(" ") : Utf8(text);
    }
    case ColRecord: return QString::number(static_cast<qulonglong>(f.RecordNumber));
    case ColCluster: return Utf8(FormatSize(f.MftCluster));
    case ColCreated: return Utf8(FormatFileTime(f.CreationTime));
    case ColModified: return Utf8(FormatFileTime(f.ModificationTime));
    case ColSnapshot: {
        if (!f.Snapshot) return {};
        QString text = QString::number(f.Snapshot);
        for (const SnapshotInfo& s : m_snapshots)
            if (s.number == f.Snapshot) text += QStringLiteral(" · ") + Utf8(FormatFileTime(s.created)).left(16);
        return text;
    }
    default: return {};
    }
}

QVariant ResultModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole:
        return CellText(row, index.column());
    case Qt::DecorationRole:
        if (index.column() == ColName) return m_types.Icon(m_rows[static_cast<size_t>(row)].type);
        return {};
    case Qt::ForegroundRole:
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

void ResultModel::Append(std::vector<InfoTable::Part>&& parts) {
    size_t room = std::min(kMaxRows - m_rows.size(),
                           static_cast<size_t>(std::numeric_limits<uint32_t>::max()) - m_infos.size());
    size_t n = 0;
    for (auto& part : parts) {
        if (part.size() > room - n) part.resize(room - n);  // past the limit nothing more is listed
        n += part.size();
    }
    if (n == 0) return;
    const int first = static_cast<int>(m_rows.size());
    beginInsertRows({}, first, first + static_cast<int>(n) - 1);
    for (auto& part : parts) {
        for (const DeletedFileInfo& f : part)
            m_rows.push_back({static_cast<uint32_t>(m_infos.size() + (&f - part.data())), m_types.Lookup(f.FileName)});
        m_infos.Append(std::move(part));
    }
    endInsertRows();
}

void ResultModel::Append(InfoTable::Part&& part) {
    std::vector<InfoTable::Part> parts;
    parts.push_back(std::move(part));
    Append(std::move(parts));
}

void ResultModel::ClearRows() {
    if (m_rows.empty()) return;
    beginResetModel();
    m_rows.clear();
    m_rows.shrink_to_fit();
    endResetModel();
}

void ResultModel::SetSnapshots(std::vector<SnapshotInfo> snapshots) {
    m_snapshots = std::move(snapshots);
    if (!m_rows.empty()) emit dataChanged(index(0, ColSnapshot), index(rowCount() - 1, ColSnapshot));
}

InfoTable ResultModel::Reset() {
    beginResetModel();
    m_snapshots.clear();
    m_rows.clear();
    m_rows.shrink_to_fit();
    InfoTable old = std::exchange(m_infos, {});
    m_types.Clear();
    endResetModel();
    return old;
}

uint64_t KeyToIndex(const QString& key) {
    if (!key.startsWith(QLatin1String("k_"))) return 0;
    bool ok = false;
    const qulonglong n = key.mid(2).toULongLong(&ok);
    return ok ? n : 0;
}

}  // namespace salvora::ui
