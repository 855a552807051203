// SPDX-License-Identifier: GPL-3.0-or-later
// The main list's model: one row per deleted file shown, over the scan's
// InfoTable. Cell texts are made when the view asks for them, so a row costs
// the table entry plus two indices.
#pragma once

#include <QAbstractTableModel>

#include <array>
#include <cstdint>
#include <vector>

#include "core/recoverability/report.h"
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

    // After the walk: each file's state (the report's rows are InfoTable
    // indices, in the order found). The state column fills in.
    void ApplyRecoverability(RecoverabilityReport&& report);
    bool StatesKnown() const { return m_statesKnown; }
    // The details of InfoTable entry `info` (owners, the file freed later), or null.
    const RecoverabilityDetail* Detail(uint32_t info) const { return m_report.Detail(info); }
    FreedRule Rule() const { return m_report.rule; }
    // The content check's verdict for InfoTable entry `info`.
    void SetContent(uint32_t info, ContentVerdict verdict);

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
    RecoverabilityReport m_report;  // rows emptied once applied: details and figures stay
    bool m_statesKnown = false;
};

// n of a row key "k_" + n; 0 when the text is not such a key.
uint64_t KeyToIndex(const QString& key);

}  // namespace salvora::ui
