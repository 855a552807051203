// SPDX-License-Identifier: GPL-3.0-or-later
// The main list's model: one row per deleted file shown, over the scan's
// InfoTable. Cell texts are made when the view asks for them, so a row costs
// the table entry plus two indices. A filter is one more index layer: the
// rows that pass, in the list's order, never a copy of the files.
#pragma once

#include <QAbstractTableModel>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/filter/file_filter.h"
#include "core/recoverability/report.h"
#include "core/scan/deleted_file.h"
#include "core/snapshot/shadow_copy.h"
#include "ui/listview/columns.h"
#include "ui/listview/file_types.h"
#include "ui/listview/info_table.h"
#include "ui/listview/realloc_vector.h"

namespace salvora::ui {

// Folder paths show as the platform writes them.
#ifdef _WIN32
inline constexpr char kShownSeparator = '\\';
#else
inline constexpr char kShownSeparator = '/';
#endif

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
            static_cast<size_t>(row) >= Shown().size())
            return {};
        return createIndex(row, column);
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren
                               : Qt::NoItemFlags;
    }
    bool hasChildren(const QModelIndex& parent = {}) const override { return !parent.isValid() && !Shown().empty(); }
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Puts the rows present now in the column's order; stable, so rows that
    // compare equal keep their places relative to each other. Only the row
    // indices move; selections and the current row follow their files. Rows
    // appended later go to the end.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // Shows only the rows the filter passes (an empty filter: every row).
    // Rows added later are tested as they arrive. The selection is cleared.
    void SetFilter(const FileFilter& filter);
    const FileFilter& Filter() const { return m_fullFilter; }
    bool Filtered() const { return m_filtered; }
    // Rows of the list with and without the filter.
    int TotalRows() const { return static_cast<int>(m_all.size()); }
    // Row i of the list without the filter.
    const DeletedFileInfo& ListedInfo(size_t i) const { return m_infos[m_all[i].info]; }
    uint32_t ListedIndex(size_t i) const { return m_all[i].info; }  // its InfoTable index

    // One batch: the files join InfoTable and get a row each, in order.
    void Append(std::vector<InfoTable::Part>&& parts);
    void Append(InfoTable::Part&& part);
    // Room for `rows` rows before a scan streams them in (the MFT's record
    // count): a row vector that doubled during the scan would copy all the
    // rows so far within one batch, tens of milliseconds at half a million.
    // The room is address space only until rows fill it.
    void ReserveRows(size_t rows);
    // The walk is over: the room kept for rows that did not come (records
    // in use) is given back.
    void FitRows();
    // Removes every row; InfoTable stays, so keys already handed out still
    // name their files and later rows keep numbering on from the table.
    void ClearRows();
    // A new scan: no rows, an empty InfoTable and no extension entries. The
    // old table is handed back, to be freed where it does not hold up the UI.
    [[nodiscard]] InfoTable Reset();

    // The scanned volume's shadow copies, which name the rows of files only
    // a snapshot holds ("2 · 2026-11-02 10:31"); a new scan forgets them.
    void SetSnapshots(std::vector<SnapshotInfo> snapshots);

    // After the walk: each file's state (the report's rows are InfoTable
    // indices, in the order found). The state column fills in. A long list
    // takes its states a slice per turn of the event loop, so the window
    // never waits for a million rows at once; StatesApplied comes when all
    // are in (at once for a short list).
    void ApplyRecoverability(RecoverabilityReport&& report);
    bool StatesKnown() const { return m_statesKnown; }
    bool ApplyingStates() const { return m_applying; }
    // The details of InfoTable entry `info` (owners, the file freed later), or null.
    const RecoverabilityDetail* Detail(uint32_t info) const { return m_report.Detail(info); }
    FreedRule Rule() const { return m_report.rule; }
    // The content check's verdict for InfoTable entry `info`.
    void SetContent(uint32_t info, ContentVerdict verdict);

    const InfoTable& Infos() const { return m_infos; }
    uint32_t InfoIndex(int row) const { return Shown()[static_cast<size_t>(row)].info; }
    const DeletedFileInfo& Info(int row) const { return m_infos[InfoIndex(row)]; }
    QString Key(int row) const;
    QString CellText(int row, int column) const;
    // The same text as UTF-8, without the trip through QString (copying a
    // million rows).
    std::string CellUtf8(int row, int column) const;
    // The copy text of rows `rows` (in that order) for `columns`: the lines
    // core's GetLvwText makes of their CellUtf8 texts, cells filled out to
    // `width` ANSI bytes, each line ended by CR LF; appended to `out`.
    void AppendRowsText(QString& out, std::span<const int> rows, std::span<const int> columns, int width) const;
    bool IsGrey(int row) const { return Info(row).Size == 0; }

signals:
    // Files joined the list: InfoTable entries first .. first + count - 1
    // (shown or not).
    void FilesAdded(quint64 first, quint64 count);
    // The list lost every row (Clear, a new scan).
    void RowsCleared();
    // Every row has its state (ApplyRecoverability is over).
    void StatesApplied();

private:
    struct Row {
        uint32_t info;  // InfoTable index
        uint32_t type;  // FileTypeCache id
    };
    // The rows the view sees: all of them, or those the filter passes.
    using Rows = ReallocVector<Row>;
    const Rows& Shown() const { return m_filtered ? m_rows : m_all; }
    bool Passes(const Row& r) const;
    void Refilter();
    void ApplyStatesSlice();
    void StatesDone();

    FileTypeCache& m_types;
    InfoTable m_infos;
    Rows m_all;   // every row of the list, in its order
    Rows m_rows;  // with a filter: the rows that pass, in the same order
    bool m_filtered = false;
    FileFilter m_fullFilter;
    FilterMatcher m_filter;  // all of it but the type group
    // The filter's type group by FileTypeCache id: one test per extension.
    mutable std::vector<int8_t> m_typePasses;
    RecoverabilityReport m_report;  // rows emptied once applied: details and figures stay
    bool m_statesKnown = false;
    // States being applied: the next InfoTable index, the walk's rows, and a
    // number that a new list changes so a slice queued for the old one stops.
    bool m_applying = false;
    size_t m_applyNext = 0;
    std::vector<RowRecoverability> m_applyRows;
    uint64_t m_generation = 0;
    std::vector<SnapshotInfo> m_snapshots;
};

// n of a row key "k_" + n; 0 when the text is not such a key.
uint64_t KeyToIndex(const QString& key);

}  // namespace salvora::ui
