// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>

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
    "用法: salvora-cli scan SOURCE [--csv | --json] [--check-content] [--streams]\n"
    "                        [--progress | --quiet] [--snapshot N | --snapshots] [筛选选项]\n"
    "\n"
    "列出NTFS卷 SOURCE 上每个被删除的文件: 文件名、大小、MFT记录号、MFT簇号、\n"
    "创建时间、修改时间、原文件夹、状态(完好、部分覆盖、已覆盖……)。扫描完整个MFT\n"
    "后才知道各文件的簇是否已被其他文件占用，所以在扫描结束时输出。\n"
    "  --csv            CSV格式，带标题行(UTF-8，时间为UTC，ISO 8601格式)\n"
    "  --json           每行一个JSON对象，键与CSV标题行相同\n"
    "  --check-content  再读取每个文件的开头，与其扩展名的文件头标志比较(content列)\n"
    "  --streams        备用数据流也各占一行(\"文件名:流名\")\n"
    "  --progress       即使标准错误不是终端也显示进度\n"
    "  --quiet          不显示进度\n"
    "  --snapshot N     扫描该卷的第 N 个卷影副本(见 'salvora-cli snapshots')\n"
    "  --snapshots      另外列出卷影副本中仍有、而卷上已没有的文件(状态为卷影副本中，\n"
    "                   最后一列是卷影副本的编号；恢复时从该卷影副本读取)\n"
    "筛选选项(只列出全部条件都符合的文件):\n") + kFilterUsage +
    "按 Ctrl+C 停止扫描: 已找到的文件照样输出，状态为未知(unknown)。\n"
    "退出码: 0 完成，1 无法打开或识别该卷，2 用法错误，130 已停止。\n";

enum class Format { Text, Csv, Json };

constexpr const char* kCsvHeader =
    "record,sequence,name,short_name,size,resident,mft_cluster,created,modified,mft_changed,"
    "accessed,folder,damaged,state,intact_bytes,overwritten_bytes,overwritten_by";
// After the content column (--check-content), where there is one.
constexpr const char* kCsvHeaderTail = ",name_source,stream,snapshot";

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

    void OnRecoverability(RecoverabilityReport&& report) override {
        size_t row = 0;
        for (auto& batch : m_batches)
            for (auto& f : batch) {
                if (row >= report.rows.size()) break;
                ApplyRecoverability(f, report.rows[row++]);
            }
        m_report = std::move(report);
    }

    // Content check (in the order of the files' first clusters), then every row.
    void Finish(const Volume& volume) {
        if (m_checkContent && !StopRequested()) {
            std::vector<uint64_t> firstLcn;
            for (const auto& r : m_report.rows) firstLcn.push_back(r.firstLcn);
            const SignatureLines lines = LoadSignatureTable();
            const auto order = ContentCheckOrder(m_count, [&](size_t i) -> const DeletedFileInfo& { return Row(i); },
                                                 firstLcn, lines);
            m_progress.Begin(order.size());
            for (size_t i = 0; i < order.size() && !StopRequested(); ++i) {
                m_progress.Scan(i, order.size());
                DeletedFileInfo& f = Row(order[i]);
                f.Content = CheckContent(volume, f, lines);
            }
            m_progress.Clear();
            for (auto& batch : m_batches)
                for (auto& f : batch)
                    if (f.Content == ContentVerdict::NotChecked) f.Content = ContentVerdict::Unknown;
        }
        // The filter comes last: it may ask for a state or a content verdict.
        // A batch is let go once printed.
        size_t row = 0;
        auto detail = m_report.details.cbegin();
        for (auto& batch : m_batches) {
            for (const auto& f : batch) {
                while (detail != m_report.details.cend() && detail->row < row) ++detail;
                const RecoverabilityDetail* d = detail != m_report.details.cend() && detail->row == row ? &*detail : nullptr;
                ++row;
                if (!m_filter.Matches(f)) continue;
                ++m_shown;
                Print(f, d);
            }
            std::vector<DeletedFileInfo>().swap(batch);
        }
        std::fflush(stdout);
    }

private:
    void Print(const DeletedFileInfo& f, const RecoverabilityDetail* d) {
        std::string owners;
        if (d)
            for (uint64_t o : d->owners) owners += (owners.empty() ? "" : ";") + std::to_string(o);
        std::string& line = m_line;
        switch (m_format) {
        case Format::Text:
            line = EscapeForTerminal(f.FileName) + "\t" + SizeText(f) + "\t" +
                   std::to_string(f.RecordNumber) + "\t" + std::to_string(f.MftCluster) + "\t" +
                   FormatFileTime(f.CreationTime) + "\t" + FormatFileTime(f.ModificationTime) + "\t" +
                   EscapeForTerminal(f.Folder.Text()) + "\t" + StateLabel(f.State, f.IntactPercent);
            if (m_checkContent) line += "\t" + std::string(ContentText(f.Content));
            if (f.Snapshot) line += "\t卷影副本 " + std::to_string(f.Snapshot);
            break;
        case Format::Csv: {
            // Appended piece by piece into one buffer: a listing prints
            // millions of these lines.
            auto num = [&line](uint64_t v) {
                char buf[24];
                line.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
            };
            line.clear();
            num(f.RecordNumber);
            line += ',';
            num(f.Sequence);
            line += ',';
            AppendCsvField(line, f.FileName);
            line += ',';
            AppendCsvField(line, f.ShortName);
            line += ',';
            num(f.Size);
            line += f.Resident ? ",1," : ",0,";
            num(f.MftCluster);
            for (uint64_t t : {f.CreationTime, f.ModificationTime, f.MftChangeTime, f.AccessTime}) {
                line += ',';
                AppendFileTimeIso(line, t);
            }
            line += ',';
            line += FolderField(f.Folder);
            line += f.Damaged ? ",1," : ",0,";
            line += StateKey(f.State);
            line += ',';
            num(f.IntactBytes);
            line += ',';
            num(f.OverwrittenBytes);
            line += ',';
            line += owners;
            if (m_checkContent) (line += ',') += ContentKey(f.Content);
            (line += ',') += NameSourceKey(f.NameFrom);
            line += ',';
            AppendCsvField(line, StreamName(f));
            line += ',';
            if (f.Snapshot) num(f.Snapshot);
            break;
        }
        case Format::Json:
            line = "{\"record\":" + std::to_string(f.RecordNumber) +
                   ",\"sequence\":" + std::to_string(f.Sequence) + ",\"name\":" + JsonString(f.FileName) +
                   ",\"short_name\":" + JsonString(f.ShortName) + ",\"size\":" + std::to_string(f.Size) +
                   ",\"resident\":" + (f.Resident ? "1" : "0") +
                   ",\"mft_cluster\":" + std::to_string(f.MftCluster) +
                   ",\"created\":" + JsonString(FormatFileTimeIso(f.CreationTime)) +
                   ",\"modified\":" + JsonString(FormatFileTimeIso(f.ModificationTime)) +
                   ",\"mft_changed\":" + JsonString(FormatFileTimeIso(f.MftChangeTime)) +
                   ",\"accessed\":" + JsonString(FormatFileTimeIso(f.AccessTime)) +
                   ",\"folder\":" + JsonString(f.Folder.Text()) + ",\"damaged\":" + (f.Damaged ? "1" : "0") +
                   ",\"state\":" + JsonString(std::string(StateKey(f.State))) +
                   ",\"intact_bytes\":" + std::to_string(f.IntactBytes) +
                   ",\"overwritten_bytes\":" + std::to_string(f.OverwrittenBytes) +
                   ",\"overwritten_by\":" + JsonString(owners);
            if (m_checkContent) line += ",\"content\":" + JsonString(std::string(ContentKey(f.Content)));
            line += ",\"name_source\":" + JsonString(NameSourceKey(f.NameFrom)) +
                    ",\"stream\":" + JsonString(StreamName(f));
            line += ",\"snapshot\":" + (f.Snapshot ? std::to_string(f.Snapshot) : std::string("null")) + "}";
            break;
        }
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stdout);
    }

    DeletedFileInfo& Row(size_t i) {
        const size_t b = static_cast<size_t>(std::upper_bound(m_starts.begin(), m_starts.end(), i) - m_starts.begin());
        return m_batches[b][i - (b ? m_starts[b - 1] : 0)];
    }

    // A folder's CSV field, kept while the rows stay in that folder (files
    // come folder by folder more often than not).
    const std::string& FolderField(const FolderRef& folder) {
        if (!(folder == m_folder) || m_folderField.empty()) {
            m_folder = folder;
            m_folderField = CsvField(folder.Text());
        }
        return m_folderField;
    }

    Format m_format;
    FolderRef m_folder;  // held, so that its node cannot be freed and its address reused
    std::string m_folderField;
    std::string m_line;  // the line in hand, its room kept from line to line
    bool m_checkContent;
    ProgressLine& m_progress;
    std::vector<std::vector<DeletedFileInfo>> m_batches;
    std::vector<size_t> m_starts;  // rows up to and including each batch
    size_t m_count = 0;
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
    PrintSink sink(format, checkContent, progress, std::move(filter));
    ScanStats stats = ScanMFT(*prepared.volume, sink, &StopFlag(), options);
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
    sink.Finish(*prepared.volume);
    const bool stopped = stats.Stopped || StopRequested();
    if (stopped) std::fputs("salvora-cli: 扫描已停止\n", stderr);
    if (format == Format::Text || stopped) {
        std::fprintf(stderr, "已扫描MFT记录: %llu, 已找到删除的文件: %llu",
                     (unsigned long long)stats.ScannedRecords, (unsigned long long)stats.DeletedFiles);
        if (filtered) std::fprintf(stderr, ", 符合条件: %llu", (unsigned long long)sink.Shown());
        std::fputs("\n", stderr);
    }
    if (stopped) return kExitStopped;
    return ReportUnreadableMft(scanned, stats) || snapshotsFailed ? kExitPrepareFailed : kExitOk;
}

}  // namespace salvora::cli
