// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "cli/blocks_in_order.h"
#include "cli/commands.h"
#include "cli/filter_args.h"
#include "cli/output.h"
#include "cli/progress_line.h"
#include "cli/stop_signal.h"
#include "core/platform/platform.h"
#include "core/platform/open_source.h"
#include "core/recoverability/content_check.h"
#include "core/scan/scanner.h"
#include "core/snapshot/snapshot_files.h"
#include "core/text/file_time.h"

namespace salvora::cli {
namespace {

const std::string kScanUsage = std::string(
    "用法: salvora-cli scan SOURCE [--csv | --json] [--check-content] [--streams] [--stream]\n"
    "                        [--progress | --quiet] [--snapshot N | --snapshots] [筛选选项]\n"
    "\n"
    "列出NTFS卷 SOURCE 上每个被删除的文件: 文件名、大小、MFT记录号、MFT簇号、\n"
    "创建时间、修改时间、原文件夹、状态(完好、部分覆盖、已覆盖……)。扫描完整个MFT\n"
    "后才知道各文件的簇是否已被其他文件占用，所以在扫描结束时输出。\n"
    "  --csv            CSV格式，带标题行(UTF-8，时间为UTC，ISO 8601格式)\n"
    "  --json           每行一个JSON对象，键与CSV标题行相同\n"
    "  --check-content  再读取每个文件的开头，与其扩展名的文件头标志比较(content列)\n"
    "  --streams        备用数据流也各占一行(\"文件名:流名\")\n"
    "  --stream         边扫描边输出，内存不随删除文件的数量增长: 先读一遍MFT得出各文件\n"
    "                   的状态，再读一遍，找到文件就输出(读两遍MFT，输出的行与不加时相同；\n"
    "                   在第一遍中按 Ctrl+C 则不输出文件)\n"
    "  --progress       即使标准错误不是终端也显示进度\n"
    "  --quiet          不显示进度\n"
    "  --snapshot N     扫描该卷的第 N 个卷影副本(见 'salvora-cli snapshots')\n"
    "  --snapshots      另外列出卷影副本中仍有、而卷上已没有的文件(状态为卷影副本中，\n"
    "                   最后一列是卷影副本的编号；恢复时从该卷影副本读取)\n"
    "筛选选项(只列出全部条件都符合的文件):\n") + kFilterUsage +
    "按 Ctrl+C 停止扫描: 已找到的文件照样输出，状态为未知(unknown)。\n"
    "退出码: 0 完成，1 无法打开或识别该卷，2 用法错误，4 无法写入标准输出，130 已停止。\n";

enum class Format { Text, Csv, Json };

constexpr const char* kCsvHeader =
    "record,sequence,name,short_name,size,resident,mft_cluster,created,modified,mft_changed,"
    "accessed,folder,damaged,state,intact_bytes,overwritten_bytes,overwritten_by";
// After the content column (--check-content), where there is one.
constexpr const char* kCsvHeaderTail = ",name_source,stream,snapshot";

// A block's text written through a cursor. The string grows in large steps
// ahead of the rows, each row first asking for room for the most it may
// write (Room), so that its fields are copied in place rather than appended
// one by one; the string is cut to what was written at the end.
class BlockText {
public:
    explicit BlockText(std::string& s) : m_s(s), m_used(s.size()) {}
    ~BlockText() { m_s.resize(m_used); }
    BlockText(const BlockText&) = delete;
    BlockText& operator=(const BlockText&) = delete;

    char* Room(size_t bytes) {
        if (m_s.size() - m_used < bytes) m_s.resize(m_used + std::max(bytes, kStep));
        return m_s.data() + m_used;
    }
    void Wrote(const char* end) { m_used = static_cast<size_t>(end - m_s.data()); }

private:
    static constexpr size_t kStep = 64 * 1024;
    std::string& m_s;
    size_t m_used;
};

char* Put(char* p, std::string_view s) {
    if (!s.empty()) std::memcpy(p, s.data(), s.size());
    return p + s.size();
}
char* PutNumber(char* p, uint64_t v) {
    // Sequence numbers, flags and the bytes of whole files are mostly one digit.
    if (v < 10) {
        *p = static_cast<char>('0' + v);
        return p + 1;
    }
    return std::to_chars(p, p + 20, v).ptr;
}
// The records whose data took a file's clusters, as "12;345".
char* PutOwners(char* p, const RecoverabilityDetail* d) {
    if (!d) return p;
    for (size_t i = 0; i < d->owners.size(); ++i) {
        if (i) *p++ = ';';
        p = PutNumber(p, d->owners[i]);
    }
    return p;
}
// The most a line holds beyond its names, stream, folder and owners: its
// numbers (20 digits each), four times, the keys and the JSON's field names.
constexpr size_t kLineFixedBytes = 1024;
constexpr size_t kOwnerBytes = 21;  // a record number and its ';'

// A row's line in the chosen form. Each formatting thread has one of its
// own: the filter and the folder field keep caches.
class RowFormatter {
public:
    RowFormatter(Format f, bool checkContent, const FilterMatcher& filter)
        : m_format(f), m_checkContent(checkContent), m_filter(filter) {}

    // The rows of one block, `firstRow` being the first one's place among
    // all rows: after a content check (`contentChecked`) each is given the
    // verdict Unknown where none was reached; then the lines of the rows the
    // filter takes are added to `out`, with the report's details of each.
    // Returns how many it took.
    size_t Append(std::span<DeletedFileInfo> rows, uint64_t firstRow, const RecoverabilityReport& report,
                  bool contentChecked, std::string& out) {
        const auto& details = report.details;
        auto detail = std::lower_bound(details.cbegin(), details.cend(), firstRow,
                                       [](const RecoverabilityDetail& d, uint64_t row) { return d.row < row; });
        size_t shown = 0;
        std::optional<BlockText> text;  // the CSV and JSON lines' cursor
        if (m_format != Format::Text) text.emplace(out);
        for (size_t i = 0; i < rows.size(); ++i) {
            DeletedFileInfo& f = rows[i];
            const uint64_t row = firstRow + i;
            if (contentChecked && f.Content == ContentVerdict::NotChecked) f.Content = ContentVerdict::Unknown;
            while (detail != details.cend() && detail->row < row) ++detail;
            const RecoverabilityDetail* d = detail != details.cend() && detail->row == row ? &*detail : nullptr;
            // The filter comes last: it may ask for a state or a content verdict.
            if (!m_filter.Matches(f)) continue;
            ++shown;
            if (m_format == Format::Text) TextLine(f, out);
            else if (m_format == Format::Csv) CsvLine(f, d, *text);
            else JsonLine(f, d, *text);
        }
        return shown;
    }

private:
    // The text listing's line, appended piece by piece.
    void TextLine(const DeletedFileInfo& f, std::string& line) {
        auto num = [&line](uint64_t v) {
            char buf[24];
            line.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
        };
        line += EscapeForTerminal(f.FileName);
        (line += '\t') += SizeText(f);
        line += '\t';
        num(f.RecordNumber);
        line += '\t';
        num(f.MftCluster);
        (line += '\t') += m_localTimes.Format(f.CreationTime);
        (line += '\t') += m_localTimes.Format(f.ModificationTime);
        (line += '\t') += FolderField(f.Folder);
        (line += '\t') += StateLabel(f.State, f.IntactPercent);
        if (m_checkContent) (line += '\t') += ContentText(f.Content);
        if (f.Snapshot) {
            line += "\t卷影副本 ";
            num(f.Snapshot);
        }
        line += '\n';
    }

    // A line's fields of any length, escaped in the listing's form (the
    // names in scratch texts of the formatter's), and room for them and the
    // most the other fields can take.
    struct Fields {
        std::string_view name, shortName, stream, folder;
        size_t owners = 0;
        char* room = nullptr;
    };
    Fields Begin(const DeletedFileInfo& f, const RecoverabilityDetail* d, BlockText& text) {
        auto escape = [this](std::string_view raw, std::string& scratch) -> std::string_view {
            if (m_format == Format::Csv) return CsvFieldView(raw, scratch);
            scratch.clear();
            AppendJsonString(scratch, raw);
            return scratch;
        };
        Fields l;
        l.name = escape(f.FileName, m_name);
        l.shortName = escape(f.ShortName, m_shortName);
        l.stream = escape(StreamName(f), m_stream);
        l.folder = FolderField(f.Folder);
        l.owners = d ? d->owners.size() : 0;
        l.room = text.Room(kLineFixedBytes + l.name.size() + l.shortName.size() + l.stream.size() + l.folder.size() +
                           l.owners * kOwnerBytes);
        return l;
    }

    // The CSV and JSON lines are written in place (BlockText): a listing
    // prints millions of them.
    void CsvLine(const DeletedFileInfo& f, const RecoverabilityDetail* d, BlockText& text) {
        const Fields l = Begin(f, d, text);
        char* p = l.room;
        p = PutNumber(p, f.RecordNumber);
        *p++ = ',';
        p = PutNumber(p, f.Sequence);
        *p++ = ',';
        p = Put(p, l.name);
        *p++ = ',';
        p = Put(p, l.shortName);
        *p++ = ',';
        p = PutNumber(p, f.Size);
        p = Put(p, f.Resident ? ",1," : ",0,");
        p = PutNumber(p, f.MftCluster);
        for (uint64_t t : {f.CreationTime, f.ModificationTime, f.MftChangeTime, f.AccessTime}) {
            *p++ = ',';
            p = PutFileTimeIso(p, t);
        }
        *p++ = ',';
        p = Put(p, l.folder);
        p = Put(p, f.Damaged ? ",1," : ",0,");
        p = Put(p, StateKey(f.State));
        *p++ = ',';
        p = PutNumber(p, f.IntactBytes);
        *p++ = ',';
        p = PutNumber(p, f.OverwrittenBytes);
        *p++ = ',';
        p = PutOwners(p, d);
        if (m_checkContent) {
            *p++ = ',';
            p = Put(p, ContentKey(f.Content));
        }
        *p++ = ',';
        p = Put(p, NameSourceKey(f.NameFrom));
        *p++ = ',';
        p = Put(p, l.stream);
        *p++ = ',';
        if (f.Snapshot) p = PutNumber(p, f.Snapshot);
        *p++ = '\n';
        text.Wrote(p);
    }

    void JsonLine(const DeletedFileInfo& f, const RecoverabilityDetail* d, BlockText& text) {
        const Fields l = Begin(f, d, text);
        char* p = l.room;
        // A time's text holds nothing JSON escapes (digits, "-:.TZ").
        auto time = [&p](std::string_view key, uint64_t t) {
            p = Put(p, key);
            *p++ = '"';
            p = PutFileTimeIso(p, t);
            *p++ = '"';
        };
        p = Put(p, "{\"record\":");
        p = PutNumber(p, f.RecordNumber);
        p = Put(p, ",\"sequence\":");
        p = PutNumber(p, f.Sequence);
        p = Put(p, ",\"name\":");
        p = Put(p, l.name);
        p = Put(p, ",\"short_name\":");
        p = Put(p, l.shortName);
        p = Put(p, ",\"size\":");
        p = PutNumber(p, f.Size);
        p = Put(p, f.Resident ? ",\"resident\":1" : ",\"resident\":0");
        p = Put(p, ",\"mft_cluster\":");
        p = PutNumber(p, f.MftCluster);
        time(",\"created\":", f.CreationTime);
        time(",\"modified\":", f.ModificationTime);
        time(",\"mft_changed\":", f.MftChangeTime);
        time(",\"accessed\":", f.AccessTime);
        p = Put(p, ",\"folder\":");
        p = Put(p, l.folder);
        p = Put(p, f.Damaged ? ",\"damaged\":1" : ",\"damaged\":0");
        // The keys below need no escape: lower-case letters and '_'.
        p = Put(p, ",\"state\":\"");
        p = Put(p, StateKey(f.State));
        p = Put(p, "\",\"intact_bytes\":");
        p = PutNumber(p, f.IntactBytes);
        p = Put(p, ",\"overwritten_bytes\":");
        p = PutNumber(p, f.OverwrittenBytes);
        // Record numbers and ";" need no escape.
        p = Put(p, ",\"overwritten_by\":\"");
        p = PutOwners(p, d);
        *p++ = '"';
        if (m_checkContent) {
            p = Put(p, ",\"content\":\"");
            p = Put(p, ContentKey(f.Content));
            *p++ = '"';
        }
        p = Put(p, ",\"name_source\":\"");
        p = Put(p, NameSourceKey(f.NameFrom));
        p = Put(p, "\",\"stream\":");
        p = Put(p, l.stream);
        p = Put(p, ",\"snapshot\":");
        if (f.Snapshot) p = PutNumber(p, f.Snapshot);
        else p = Put(p, "null");
        p = Put(p, "}\n");
        text.Wrote(p);
    }

    // A folder's field in the listing's form, kept while the rows stay in
    // that folder (files come folder by folder more often than not).
    const std::string& FolderField(const FolderRef& folder) {
        if (!(folder == m_folder) || !m_folderKnown) {
            m_folder = folder;
            m_folderKnown = true;
            const std::string text = folder.Text();
            m_folderField = m_format == Format::Csv    ? CsvField(text)
                            : m_format == Format::Json ? JsonString(text)
                                                       : EscapeForTerminal(text);
        }
        return m_folderField;
    }

    Format m_format;
    bool m_checkContent;
    LocalTimeFormatter m_localTimes;  // the text listing's dates
    bool m_folderKnown = false;
    FolderRef m_folder;  // held, so that its node cannot be freed and its address reused
    std::string m_folderField;
    std::string m_name, m_shortName, m_stream;  // a line's escaped fields
    FilterMatcher m_filter;
};

// Rows formatted as one piece of work: at most the scan's batch size, and
// fewer where their text could pass kBlockBytes (rows in deep folders carry
// up to 96 KiB of folder each).
constexpr size_t kBlockRows = 4096;
constexpr size_t kBlockBytes = 4u << 20;
// About the most text a row can make: its names escaped, its folder (each
// level's name at most 255 UTF-16 units, the whole at most kMaxPathUnits),
// twice over for escapes, and the other fields.
size_t TextBound(const DeletedFileInfo& f) {
    const size_t folder = std::min<size_t>(size_t{f.Folder.Depth()} * 766, kMaxPathUnits * 3);
    return 1024 + 6 * (f.FileName.size() + f.ShortName.size()) + 2 * folder;
}
// The rows of the block that starts at `first`: at least one.
size_t BlockRows(std::span<const DeletedFileInfo> rows, size_t first) {
    size_t n = 0, bytes = 0;
    while (first + n < rows.size() && n < kBlockRows && (n == 0 || bytes < kBlockBytes))
        bytes += TextBound(rows[first + n++]);
    return n;
}

// --stream: the states come from a first walk, so the second prints each
// batch of files as it is given out. Nothing is held but the details of the
// batch in hand; the walk halts once the user stops it or the output fails.
class StreamSink final : public ScanSink {
public:
    StreamSink(Format f, bool checkContent, ProgressLine& progress, const FileFilter& filter, const Volume& volume)
        : m_checkContent(checkContent), m_progress(progress), m_volume(volume),
          m_lines(checkContent ? LoadSignatureTable() : SignatureLines()), m_extensions(m_lines),
          m_formatter(f, checkContent, FilterMatcher(filter)) {
    }
    uint64_t Shown() const { return m_shown; }
    const std::atomic<bool>& Halt() const { return m_halt; }

    // The first walk's progress is the first half, the second's the rest.
    void FirstWalk(uint64_t walked, uint64_t total) { m_progress.Scan(walked, 2 * total); }
    void OnProgress(uint64_t walked, uint64_t total, uint64_t /*scanned*/) override {
        m_progress.Scan(total + walked, 2 * total);
        CheckHalt();
    }
    void OnFileDetail(RecoverabilityDetail&& detail) override { m_report.details.push_back(std::move(detail)); }

    void OnFiles(std::vector<DeletedFileInfo>&& batch) override {
        if (batch.empty() || m_halt) return;
        if (m_checkContent) {
            // Files left out of the check are marked Unknown as the rows are formatted.
            for (DeletedFileInfo& f : batch) {
                if (StopRequested()) break;
                if (WorthChecking(f, m_extensions)) f.Content = CheckContent(m_volume, f, m_lines);
            }
        }
        m_progress.Clear();
        for (size_t first = 0; first < batch.size() && !m_halt;) {
            const size_t n = BlockRows(batch, first);
            m_text.clear();
            m_shown += m_formatter.Append(std::span(batch).subspan(first, n), m_row, m_report, m_checkContent, m_text);
            m_row += n;
            first += n;
            WriteOut(m_text);
            CheckHalt();
        }
        m_report.details.clear();
    }

private:
    void CheckHalt() {
        if (StopRequested() || OutputFailed()) m_halt = true;
    }

    bool m_checkContent;
    ProgressLine& m_progress;
    const Volume& m_volume;
    SignatureLines m_lines;
    SignatureExtensions m_extensions;
    RowFormatter m_formatter;
    RecoverabilityReport m_report;  // the batch's details
    uint64_t m_row = 0;             // rows given out before the batch
    uint64_t m_shown = 0;
    std::string m_text;
    std::atomic<bool> m_halt = false;
};

// The first walk's progress, into a StreamSink's line.
class FirstWalkProgress final : public ScanSink {
public:
    explicit FirstWalkProgress(StreamSink& sink) : m_sink(sink) {}
    void OnFiles(std::vector<DeletedFileInfo>&& /*batch*/) override {}
    void OnProgress(uint64_t walked, uint64_t total, uint64_t /*scanned*/) override { m_sink.FirstWalk(walked, total); }

private:
    StreamSink& m_sink;
};

// The files are held until the walk is over: only then is it known which
// of their clusters live files took.
class PrintSink final : public ScanSink {
public:
    PrintSink(Format f, bool checkContent, ProgressLine& progress, FileFilter filter)
        : m_format(f), m_checkContent(checkContent), m_progress(progress), m_filter(std::move(filter)) {}
    uint64_t Shown() const { return m_shown; }

    // Batches are kept as they come: moving every file into one growing
    // table cost more than the walk's own work.
    void OnFiles(std::vector<DeletedFileInfo>&& batch) override {
        if (batch.empty()) return;
        m_count += batch.size();
        m_starts.push_back(m_count);
        m_batches.push_back(std::move(batch));
    }

    void OnProgress(uint64_t walked, uint64_t total, uint64_t /*scanned*/) override {
        m_progress.Scan(walked, total);
    }

    // Each file's state goes straight into its row: a table of states
    // beside the rows would be fresh memory, which costs more to come by
    // than the work of filling it. Files given out after the walk (those of
    // shadow copies) have states of their own.
    bool TakesStatesOneByOne() const override { return true; }
    void OnFileState(uint64_t row, const RowRecoverability& state) override {
        if (row >= m_count) return;
        ApplyRecoverability(Row(row), state);
        if (m_checkContent) {
            if (m_firstLcn.empty()) m_firstLcn.assign(m_count, UINT64_MAX);
            m_firstLcn[row] = state.firstLcn;
        }
    }
    // The report then has no rows; its details (the files' owners) are
    // printed with the rows they belong to.
    void OnRecoverability(RecoverabilityReport&& report) override { m_report = std::move(report); }

    // Content check (in the order of the files' first clusters), then every row.
    void Finish(const Volume& volume) {
        bool contentChecked = false;
        if (m_checkContent && !StopRequested()) {
            const SignatureLines lines = LoadSignatureTable();
            const auto order = ContentCheckOrder(m_count, [&](size_t i) -> const DeletedFileInfo& { return Row(i); },
                                                 m_firstLcn, lines, &StopFlag());
            std::vector<uint64_t>().swap(m_firstLcn);
            m_progress.Begin(order.size());
            for (size_t i = 0; i < order.size() && !StopRequested(); ++i) {
                m_progress.Scan(i, order.size());
                DeletedFileInfo& f = Row(order[i]);
                f.Content = CheckContent(volume, f, lines);
            }
            m_progress.Clear();
            contentChecked = true;
        }
        Print(contentChecked);
        std::fflush(stdout);
        LeaveRowsToExit();
    }

private:
    // Blocks of rows are formatted on several threads and written in order
    // by this one; a batch is let go once all of it is formatted.
    void Print(bool contentChecked) {
        struct Block {
            size_t batch;
            size_t first;  // within the batch
            size_t count;
            uint64_t row;  // among all rows
        };
        std::vector<Block> blocks;
        uint64_t row = 0;
        for (size_t b = 0; b < m_batches.size(); ++b) {
            const std::vector<DeletedFileInfo>& batch = m_batches[b];
            for (size_t first = 0; first < batch.size();) {
                // A few blocks are held at once.
                const size_t n = BlockRows(batch, first);
                blocks.push_back({b, first, n, row});
                first += n;
                row += n;
            }
        }
        const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 2u, kMaxThreads);
        std::vector<RowFormatter> formatters(threads, RowFormatter(m_format, m_checkContent, m_filter));
        std::vector<size_t> shown(blocks.size());
        MakeBlocksInOrder(
            blocks.size(), threads, 2 * threads,
            [&](unsigned worker, size_t i, std::string& text) {
                const Block& k = blocks[i];
                const std::span<DeletedFileInfo> rows(m_batches[k.batch].data() + k.first, k.count);
                shown[i] = formatters[worker].Append(rows, k.row, m_report, contentChecked, text);
            },
            [&](size_t i, const std::string& text) {
                WriteOut(text);
                m_shown += shown[i];
            });
    }

    // The command ends once the rows are printed: their memory goes back to
    // the system with the process, in one piece, rather than name by name
    // (on a million-record volume freeing 400,000 rows took about 10 ms of
    // the scan's 220). They stay reachable, so that leak checkers let them be.
    void LeaveRowsToExit() {
        static auto* const kept = new std::vector<std::vector<std::vector<DeletedFileInfo>>>();
        kept->push_back(std::move(m_batches));
        m_batches.clear();
        m_starts.clear();
        m_count = 0;
    }

    DeletedFileInfo& Row(size_t i) {
        // Rows are mostly asked for in order: the last batch found first.
        size_t b = m_lastBatch;
        if (b >= m_starts.size() || i >= m_starts[b] || (b && i < m_starts[b - 1]))
            b = m_lastBatch = static_cast<size_t>(std::upper_bound(m_starts.begin(), m_starts.end(), i) - m_starts.begin());
        return m_batches[b][i - (b ? m_starts[b - 1] : 0)];
    }

    // Beyond a few threads the one writing is the limit.
    static constexpr unsigned kMaxThreads = 4;

    Format m_format;
    bool m_checkContent;
    ProgressLine& m_progress;
    std::vector<std::vector<DeletedFileInfo>> m_batches;
    std::vector<size_t> m_starts;  // rows up to and including each batch
    size_t m_lastBatch = 0;        // the batch Row() found last
    size_t m_count = 0;
    std::vector<uint64_t> m_firstLcn;  // each row's first cluster, for the content check
    RecoverabilityReport m_report;
    FilterMatcher m_filter;
    uint64_t m_shown = 0;
};

}  // namespace

bool ReportUnreadableMft(const std::string& source, const ScanStats& stats) {
    if (stats.MftUnreadable()) {
        std::fprintf(stderr, "salvora-cli: %s: 无法读取MFT (丢失%llu个记录)\n",
                     EscapeForTerminal(source).c_str(), (unsigned long long)stats.UnreadableRecords);
        return true;
    }
    if (stats.UnreadableRecords)
        std::fprintf(stderr, "salvora-cli: %s: %llu个MFT记录无法读取\n", EscapeForTerminal(source).c_str(),
                     (unsigned long long)stats.UnreadableRecords);
    return false;
}

int RunScan(const Args& args) {
    Format format = Format::Text;
    bool checkContent = false;
    ProgressLine::Mode progressMode = ProgressLine::Mode::Auto;
    ScanOptions options;
    std::string source;
    int snapshot = 0;
    bool snapshots = false;
    bool stream = false;
    FileFilter filter;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string why;
        const FilterArg f = ParseFilterArg(args, i, filter, why);
        if (f == FilterArg::Bad) {
            std::fprintf(stderr, "salvora-cli scan: %s\n%s", EscapeForTerminal(why).c_str(), kScanUsage.c_str());
            return kExitUsage;
        }
        if (f == FilterArg::Taken) continue;
        if (a == "--help" || a == "-h") {
            std::fputs(kScanUsage.c_str(), stdout);
            return kExitOk;
        } else if (a == "--snapshot") {
            const std::string n = i + 1 < args.size() ? args[++i] : std::string();
            if (n.empty() || n.size() > 5 || n.find_first_not_of("0123456789") != std::string::npos ||
                (snapshot = std::stoi(n)) <= 0) {
                std::fprintf(stderr, "salvora-cli scan: --snapshot 需要一个卷影副本编号\n%s", kScanUsage.c_str());
                return kExitUsage;
            }
        } else if (a == "--snapshots") {
            snapshots = true;
        } else if (a == "--csv") {
            format = Format::Csv;
        } else if (a == "--json") {
            format = Format::Json;
        } else if (a == "--streams") {
            options.streams = true;
        } else if (a == "--check-content") {
            checkContent = true;
        } else if (a == "--stream") {
            stream = true;
        } else if (a == "--progress") {
            progressMode = ProgressLine::Mode::Forced;
        } else if (a == "--quiet") {
            progressMode = ProgressLine::Mode::Hidden;
        } else if (!a.empty() && a[0] == '-' && a.size() > 1) {
            std::fprintf(stderr, "salvora-cli scan: 未知选项 '%s'\n%s", EscapeForTerminal(a).c_str(), kScanUsage.c_str());
            return kExitUsage;
        } else if (source.empty()) {
            source = a;
        } else {
            std::fprintf(stderr, "salvora-cli scan: 只能指定一个来源\n%s", kScanUsage.c_str());
            return kExitUsage;
        }
    }
    if (source.empty()) {
        std::fputs(kScanUsage.c_str(), stderr);
        return kExitUsage;
    }
    if (snapshot && snapshots) {
        std::fprintf(stderr, "salvora-cli scan: --snapshot 与 --snapshots 不能同时使用\n%s", kScanUsage.c_str());
        return kExitUsage;
    }
    if ((snapshot || snapshots) && !ShadowCopiesAvailable()) {
        std::fprintf(stderr, "salvora-cli: %s\n", msg::kNoShadowCopies);
        return kExitPrepareFailed;
    }

    InstallStopHandler();
    const std::string scanned = snapshot ? SnapshotSourceName(source, snapshot) : source;
    auto prepared = PrepareVolume(scanned);
    if (!prepared.ok()) {
        // The reason names the source itself.
        std::fprintf(stderr, "salvora-cli: %s: %s\n", prepared.failure.userMessage.c_str(),
                     EscapeForTerminal(prepared.failure.reason).c_str());
        return kExitPrepareFailed;
    }
    if (format == Format::Csv) std::printf("%s%s%s\n", kCsvHeader, checkContent ? ",content" : "", kCsvHeaderTail);
    std::fflush(stdout);
    ProgressLine progress(progressMode);
    progress.Begin(prepared.volume->mftRecordCount);
    const bool filtered = !filter.IsEmpty();
    std::optional<PrintSink> printSink;
    std::optional<StreamSink> streamSink;
    ScanStats stats;
    if (stream) {
        streamSink.emplace(format, checkContent, progress, filter, *prepared.volume);
        // A stop in the first walk leaves nothing to print: no state is known yet.
        KnownStates known;
        FirstWalkProgress first(*streamSink);
        ScanOptions firstWalk = options;
        firstWalk.resolveFolders = false;  // the listing prints no owner's path
        stats = WorkOutStates(*prepared.volume, known, first, &StopFlag(), firstWalk);
        if (!stats.Stopped) {
            options.knownStates = &known;
            stats = ScanMFT(*prepared.volume, *streamSink, &streamSink->Halt(), options);
        }
    } else {
        printSink.emplace(format, checkContent, progress, std::move(filter));
        ReserveHeapForRows(*prepared.volume);
        stats = ScanMFT(*prepared.volume, *printSink, &StopFlag(), options);
    }
    ScanSink& sink = stream ? static_cast<ScanSink&>(*streamSink) : *printSink;
    bool snapshotsFailed = false;
    if (snapshots && !stats.Stopped) {
        auto list = ListSnapshots(prepared.volume->source);
        if (!list) {
            progress.Clear();
            std::fprintf(stderr, "salvora-cli: %s: %s\n", EscapeForTerminal(source).c_str(),
                         EscapeForTerminal(list.error().message).c_str());
            snapshotsFailed = true;
        } else {
            const SnapshotScanStats held = ScanSnapshotFiles(*prepared.volume, *list, sink, &StopFlag());
            progress.Clear();
            for (const auto& why : held.Failures)
                std::fprintf(stderr, "salvora-cli: %s: %s\n", EscapeForTerminal(source).c_str(), why.c_str());
            if (held.Stopped) stats.Stopped = true;
            if (format == Format::Text)
                std::fprintf(stderr, "卷影副本: %zu个, 卷影副本中的文件: %llu\n", list->size(),
                             (unsigned long long)held.Files);
        }
    }
    progress.Clear();
    if (printSink) printSink->Finish(*prepared.volume);
    const uint64_t shown = stream ? streamSink->Shown() : printSink->Shown();
    // A stream halted by output that could not be written fails as such (CheckOutput).
    const bool stopped = (stats.Stopped && !(stream && OutputFailed())) || StopRequested();
    if (stopped) std::fputs("salvora-cli: 扫描已停止\n", stderr);
    if (format == Format::Text || stopped) {
        std::fprintf(stderr, "已扫描MFT记录: %llu, 已找到删除的文件: %llu",
                     (unsigned long long)stats.ScannedRecords, (unsigned long long)stats.DeletedFiles);
        if (filtered) std::fprintf(stderr, ", 符合条件: %llu", (unsigned long long)shown);
        std::fputs("\n", stderr);
    }
    if (stopped) return kExitStopped;
    return ReportUnreadableMft(scanned, stats) || snapshotsFailed ? kExitPrepareFailed : kExitOk;
}

}  // namespace salvora::cli
