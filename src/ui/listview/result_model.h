// SPDX-License-Identifier: GPL-3.0-or-later
// The main list's model: one row per deleted file shown, over the scan's
// InfoTable. Cell texts are made when the view asks for them, so a row costs
// the table entry plus two indices.
#pragma once

#include <QAbstractTableModel>

#include <array>
#include <cstdint>
#include <vector>

#include "core/snapshot/shadow_copy.h"
#include "core/scan/deleted_file.h"
#include "ui/listview/columns.h"
#include "ui/listview/file_types.h"
#include "ui/listview/info_table.h"

namespace salvora::ui {

class ResultModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role {
        KeyRole = Qt::UserRole + 1,  // "k_" + n, n = InfoTable index + 1
        InfoIndexRole,               // the InfoTable index itself
    };

    explicit ResultModel(FileTypeCache& types, QObject* parent = nullptr);

    // index, flags and hasChildren are asked for every row each time the
    // view lays out its rows (once per batch), so they answer without the
    // checks the base class repeats through virtual calls.
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override {
        if (parent.isValid() || row < 0 || column < 0 || column >= ColumnCount ||
            static_cast<size_t>(row) >= m_rows.size())
            return {};
        return createIndex(row, column);
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren
                               : Qt::NoItemFlags;
    }
    bool hasChildren(const QModelIndex& parent = {}) const override { return !parent.isValid() && !m_rows.empty(); }
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Puts the rows present now in the column's order; stable, so rows that
    // compare equal keep their places relative to each other. Only the row
    // indices move; selections and the current row follow their files. Rows
    // appended later go to the end.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // One batch: the files join InfoTable and get a row each, in order.
    void Append(std::vector<InfoTable::Part>&& parts);
    void Append(InfoTable::Part&& part);
    // Removes every row; InfoTable stays, so keys already handed out still
    // name their files and later rows keep numbering on from the table.
    void ClearRows();
    // A new scan: no rows, an empty InfoTable and no extension entries. The
    // old table is handed back, to be freed where it does not hold up the UI.
    [[nodiscard]] InfoTable Reset();

    // The scanned volume's shadow copies, which name the rows of files only
    // a snapshot holds ("2 · 2026-11-02 10:31"); a new scan forgets them.
    void SetSnapshots(std::vector<SnapshotInfo> snapshots);

    const InfoTable& Infos() const { return m_infos; }
    uint32_t InfoIndex(int row) const { return m_rows[static_cast<size_t>(row)].info; }
    const DeletedFileInfo& Info(int row) const { return m_infos[InfoIndex(row)]; }
    QString Key(int row) const;
    QString CellText(int row, int column) const;
    bool IsGrey(int row) const { return Info(row).Size == 0; }

private:
    struct Row {
        uint32_t info;  // InfoTable index
        uint32_t type;  // FileTypeCache id
    };
    FileTypeCache& m_types;
    InfoTable m_infos;
    std::vector<Row> m_rows;
    std::vector<SnapshotInfo> m_snapshots;
};

// n of a row key "k_" + n; 0 when the text is not such a key.
uint64_t KeyToIndex(const QString& key);

}  // namespace salvora::ui
