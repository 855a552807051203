// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/filter_args.h"
#include "core/filter/file_filter.h"
#include "cli/output.h"
#include "cli/progress_line.h"
#include "cli/stop_signal.h"
#include "core/platform/platform.h"
#include "core/recovery/messages.h"
#include "core/recovery/recover.h"
#include "core/platform/open_source.h"
#include "core/scan/scanner.h"
#include "core/snapshot/snapshot_files.h"

namespace salvora::cli {
namespace {

// Runs the recover command. It reads the options, opens the source (or one of its shadow copies)
// and the target folder, and builds the list of files to recover. It then writes each file to the
// target, printing one outcome line per file and a summary at the end. The list comes from one of
// three routes: reading only the records named by --record, a full MFT walk through Collector
// (optionally adding files held in shadow copies), or an empty list when only deep-scan finds are
// wanted. Deep-scan finds are then appended through RunDeepScan. Numbers asked for but not found
// are reported as failures after the recovered files.
const std::string kRecoverUsage = std::string(
    "用法: salvora-cli recover SOURCE --to DIR (--all | --record N[,N...] | 筛选选项 |\n"
    "                           --carved 簇号[,簇号...] | --all-carved)\n"
    "                           [--keep-folders] [--keep-times] [--streams] [--json]\n"
    "                           [--progress | --quiet] [--snapshot N | --snapshots]\n"
    "\n"
    "把NTFS卷 SOURCE 上被删除的文件写入文件夹 DIR。DIR 必须已经存在，而且不能\n"
    "位于 SOURCE 上。已有的文件不会被替换: 名称已被占用时，在扩展名前加上\n"
    "\" (2)\"、\" (3)\"……\n"
    "  --all            所有被删除的文件\n"
    "  --record N       MFT记录号为 N 的被删除文件；可以重复(--record 5 --record 7)，\n"
    "                   也可以用逗号分隔(--record 5,7)\n"
    "  --carved 簇号    深度扫描(carve 命令)在这个簇上找到的文件；可以重复，也可以\n"
    "                   用逗号分隔\n"
    "  --all-carved     深度扫描找到的所有文件\n"
    "  --keep-folders   保留原始目录结构: 每个文件写到 DIR 下它原来的文件夹路径中，\n"
    "                   需要的文件夹会被创建(已有的同名文件夹不会被合并，而是加上 \" (2)\")；\n"
    "                   原文件夹已无法确定的文件写到 DIR/$OrphanFiles 下\n"
    "  --keep-times     恢复文件原来的创建时间、访问时间和修改时间\n"
    "  --streams        也恢复备用数据流，每个流写成\"文件名_流名\"\n"
    "  --json           每个文件一行JSON对象: record(深度扫描找到的文件为 cluster),\n"
    "                   name, path, ok, error, unreadable_bytes(汇总写到标准错误)\n"
    "  --progress       即使标准错误不是终端也显示进度\n"
    "  --quiet          不显示进度\n"
    "  --snapshot N     从该卷的第 N 个卷影副本中恢复被删除的文件\n"
    "  --snapshots      也包括卷影副本中仍有、而卷上已没有的文件(从卷影副本读取)\n"
    "筛选选项(只恢复全部条件都符合的文件；与 --record、--carved 或 --all-carved 同用时\n"
    "只恢复其中符合条件的):\n") +
    kFilterUsage +
    "按 Ctrl+C 停止: 正在写的文件会被删除，汇总写到标准错误。\n"
    "退出码: 0 所有文件都已恢复，1 无法打开或识别来源、或目标文件夹被拒绝，\n"
    "2 用法错误，3 有文件恢复失败，4 无法写入标准输出，130 已停止。\n";

// records and carved keep the numbers in the order given, duplicates included. snapshot stays 0
// when --snapshot is absent, and 0 is read as no snapshot.
struct Options {
    std::string source, folder;
    FileFilter filter;
    std::vector<uint64_t> records, carved;
    bool all = false, allCarved = false, keepTimes = false, keepFolders = false, json = false, snapshots = false;
    bool streams = false;
    int snapshot = 0;
    ProgressLine::Mode progress = ProgressLine::Mode::Auto;
};

// Writes the reason, the escaped argument and the full usage to stderr, then returns the usage
// exit code.
int Usage(const char* why, const std::string& arg = {}) {
    std::fprintf(stderr, "salvora-cli recover: %s%s\n%s", why, EscapeForTerminal(arg).c_str(), kRecoverUsage.c_str());
    return kExitUsage;
}

// Returns -1 when parsing went through, else the exit code.
int Parse(const Args& args, Options& o) {
    // Each argument is first offered to the shared filter parser. Only arguments it does not take
    // reach the checks below, and a Bad result ends parsing with the parser's reason.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string why;
        const FilterArg f = ParseFilterArg(args, i, o.filter, why);
        if (f == FilterArg::Bad) return Usage(why.c_str());
        if (f == FilterArg::Taken) continue;
        // Takes the next argument as this option's value and moves i past it. Returns false when
        // the option is the last argument.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        if (a == "--help" || a == "-h") {
            std::fputs(kRecoverUsage.c_str(), stdout);
            return kExitOk;
        } else if (a == "--to") {
            if (!value(o.folder)) return Usage("--to 后面需要一个文件夹");
        } else if (a == "--record" || a == "--carved") {
            // Repeatable, and each takes a comma-separated list: "--record 5,7".
            const bool isRecord = a == "--record";
            std::string list;
            if (!value(list)) return Usage(isRecord ? "--record 后面需要记录号" : "--carved 后面需要簇号");
            // Splits the value on commas. For "5,7" it pushes 5, then 7. For "5,,7" the empty
            // piece is rejected.
            for (size_t from = 0;;) {
                const size_t comma = std::min(list.find(',', from), list.size());
                const std::string n = list.substr(from, comma - from);
                uint64_t rec = 0;
                auto [p, ec] = std::from_chars(n.data(), n.data() + n.size(), rec);
                // from_chars must consume the whole piece, so "5x", "-5" and values beyond 64 bits
                // are rejected. An empty piece would print nothing, so the message shows the whole
                // list instead.
                if (n.empty() || ec != std::errc() || p != n.data() + n.size())
                    return Usage(isRecord ? "不是记录号: " : "不是簇号: ", n.empty() ? list : n);
                (isRecord ? o.records : o.carved).push_back(rec);
                if (comma == list.size()) break;
                from = comma + 1;
            }
        } else if (a == "--snapshot") {
            std::string n;
            // The value must be all digits and at most five of them, so stoi cannot throw or
            // overflow. The assignment inside the test stores the number, and values of 0 or below
            // are rejected, so snapshot numbers start at 1.
            if (!value(n) || n.empty() || n.size() > 5 || n.find_first_not_of("0123456789") != std::string::npos ||
                (o.snapshot = std::stoi(n)) <= 0)
                return Usage("--snapshot 需要一个卷影副本编号");
        } else if (a == "--snapshots") {
            o.snapshots = true;
        } else if (a == "--all-carved") {
            o.allCarved = true;
        } else if (a == "--all") {
            o.all = true;
        } else if (a == "--keep-folders") {
            o.keepFolders = true;
        } else if (a == "--keep-times") {
            o.keepTimes = true;
        } else if (a == "--json") {
            o.json = true;
        } else if (a == "--streams") {
            o.streams = true;
        } else if (a == "--progress") {
            o.progress = ProgressLine::Mode::Forced;
        } else if (a == "--quiet") {
            o.progress = ProgressLine::Mode::Hidden;
        } else if (a.size() > 1 && a[0] == '-') {
            return Usage("未知选项: ", a);
        } else if (o.source.empty()) {
            o.source = a;
        } else {
            return Usage("只能指定一个来源: ", a);
        }
    }
    if (o.source.empty()) return Usage("没有指定来源");
    if (o.folder.empty()) return Usage("没有指定目标文件夹(--to DIR)");
    // At least one selector is required, and a filter on its own counts as one.
    if (!o.all && o.records.empty() && o.filter.IsEmpty() && o.carved.empty() && !o.allCarved)
        return Usage("没有选择要恢复的文件(--all、--record、筛选选项、--carved 或 --all-carved)");
    if (o.snapshot && o.snapshots) return Usage("--snapshot 与 --snapshots 不能同时使用");
    // -1 can never be an exit code, so RunRecover can tell it apart from the kExitOk returned for
    // --help.
    return -1;
}

// Receives the walk's batches of deleted files. It keeps every file when --all is given or no
// --record was given, and otherwise only the named records. For each kept file it remembers its
// position among all files handed out, so the recoverability report, which is indexed by that
// position, can be matched back.
class Collector final : public ScanSink {
public:
    Collector(const Options& o, ProgressLine& progress)
        : m_opt(o), m_progress(progress), m_filter(o.filter), m_records(o.records.begin(), o.records.end()) {}
    void OnProgress(uint64_t walked, uint64_t total, uint64_t /*scanned*/) override {
        m_progress.Scan(walked, total);
    }
    void OnFiles(std::vector<DeletedFileInfo>&& batch) override {
        for (auto& f : batch) {
            // Named records, or every file; the filter comes once the walk
            // is over (it may ask for a state).
            if (m_records.count(f.RecordNumber)) seen.insert(f.RecordNumber);
            // --all overrides --record. With neither, every file is kept and the filter does the
            // choosing later.
            const bool named = m_opt.all || m_records.empty() || m_records.count(f.RecordNumber);
            if (named) {
                files.push_back(std::move(f));
                // Kept in step with files: m_rows[i] is the position of files[i].
                m_rows.push_back(m_given);
            }
            // Counted for every file handed out, kept or not, because the report rows cover all of
            // them.
            ++m_given;
        }
    }
    // A file whose position lies past the end of the report is left unchanged.
    void OnRecoverability(RecoverabilityReport&& report) override {
        for (size_t i = 0; i < files.size(); ++i)
            if (m_rows[i] < report.rows.size()) ApplyRecoverability(files[i], report.rows[m_rows[i]]);
    }
    // Drops the files the filter does not pass; after the walk.
    void ApplyFilter() {
        // Must run after OnRecoverability, because it removes entries from files without adjusting
        // m_rows.
        std::erase_if(files, [&](const DeletedFileInfo& f) { return !m_filter.Matches(f); });
    }
    std::vector<DeletedFileInfo> files;
    std::set<uint64_t> seen;  // records named by --record that the walk found

private:
    const Options& m_opt;
    ProgressLine& m_progress;
    FilterMatcher m_filter;
    std::set<uint64_t> m_records;
    std::vector<uint64_t> m_rows;  // of each file kept, its place among all given out
    // Number of files handed out so far, counting snapshot files that come through the same sink.
    uint64_t m_given = 0;
};


// Writes one line per file. With --json, every field goes into one object. Otherwise the line
// holds the status, id, name and path (or "-" when nothing was written), plus the error message on
// failure.
void PrintOutcome(const Options& o, const DeletedFileInfo& f, const RecoverOutcome& r) {
    std::string line;
    // A deep-scan find has no record: its first cluster names it.
    const std::string id = std::to_string(IsCarved(f) ? f.MftCluster : f.RecordNumber);
    if (o.json) {
        line = std::string(IsCarved(f) ? "{\"cluster\":" : "{\"record\":") + id + ",\"name\":" + JsonString(f.FileName) +
               ",\"path\":" + JsonString(r.path) + ",\"ok\":" + (r.ok ? "true" : "false") +
               ",\"error\":" + JsonString(r.ok ? "" : r.error.message) +
               ",\"unreadable_bytes\":" + std::to_string(r.unreadableBytes) +
               ",\"state\":" + JsonString(StateKey(f.State)) + "}";
    } else {
        line = std::string(r.ok ? "recovered" : "failed") + "\t" + id + "\t" +
               EscapeForTerminal(f.FileName) + "\t" + EscapeForTerminal(r.path.empty() ? "-" : r.path);
        if (!r.ok) line += "\t" + EscapeForTerminal(r.error.message);
    }
    line += '\n';
    WriteOut(line);
    // Flushed per file so each outcome shows up while later files are still being written.
    std::fflush(stdout);
}

}  // namespace

int RunRecover(const Args& args) {
    Options o;
    // Any non-negative value is an exit code from parsing, including kExitOk after --help.
    if (int rc = Parse(args, o); rc >= 0) return rc;
    // Checked before anything is opened, so a missing shadow-copy service fails fast.
    if ((o.snapshot || o.snapshots) && !ShadowCopiesAvailable()) {
        std::fprintf(stderr, "salvora-cli: %s\n", msg::kNoShadowCopies);
        return kExitPrepareFailed;
    }
    InstallStopHandler();

    // --snapshot N: the deleted files of that snapshot, read from it.
    auto prepared = PrepareVolume(o.snapshot ? SnapshotSourceName(o.source, o.snapshot) : o.source);
    if (!prepared.ok()) {
        // The reason names the source itself.
        std::fprintf(stderr, "salvora-cli: %s: %s\n", prepared.failure.userMessage.c_str(),
                     EscapeForTerminal(prepared.failure.reason).c_str());
        return kExitPrepareFailed;
    }
    const Volume& volume = *prepared.volume;
    // Held open for the run: every file goes into the folder checked here.
    auto folder = platform::TargetFolder::Open(o.folder);
    // A folder that fails to open takes the same path as one that fails the check. Refused means
    // the folder lies on the source volume and gets its own message.
    Result<void> ok = folder ? CheckTargetFolder(volume, *folder) : Result<void>(folder.error());
    if (!ok) {
        const Error& e = ok.error();
        if (e.code == ErrorCode::Refused)
            std::fprintf(stderr, "salvora-cli: %s: %s\n", EscapeForTerminal(o.folder).c_str(), msg::kTargetOnSource);
        else
            std::fprintf(stderr, "salvora-cli: %s: 目标文件夹不可用(%s)\n",
                         EscapeForTerminal(o.folder).c_str(), EscapeForTerminal(e.message).c_str());
        return kExitPrepareFailed;
    }

    ProgressLine progress(o.progress);
    std::vector<DeletedFileInfo> files;
    std::vector<uint64_t> missing;  // records asked for that hold no deleted file
    // A filter alone chooses among the deleted files the walk finds; beside
    // --carved/--all-carved it only narrows the deep-scan finds.
    const bool carvedOnly = !o.all && o.records.empty() && (o.allCarved || !o.carved.empty());
    if (carvedOnly) {
        // Deep-scan finds only: no list of deleted files to make.
    } else if (!o.all && o.filter.IsEmpty() && !o.keepFolders && !o.snapshots) {
        // The original folders take the walk (the directories), and so does
        // any filter on what only the walk knows.
        // A record asked for by number is read on its own: no need to walk
        // the MFT. Its state then comes from the bitmap alone.
        const VolumeRecordReader reader(volume);
        // Loaded once and shared by every named record.
        const ntfs::BitmapLoad bitmap = ntfs::LoadVolumeBitmap(reader);
        ExamineOptions examine;
        examine.streams = o.streams;
        for (uint64_t rec : o.records)
            if (!ExamineDeletedRecordRows(volume, rec, files, examine, &bitmap.bitmap)) missing.push_back(rec);
    } else {
        Collector sink(o, progress);
        ReserveHeapForRows(volume);
        // The walk's progress is counted in MFT records.
        progress.Begin(volume.mftRecordCount);
        ScanOptions scan;
        scan.streams = o.streams;
        const ScanStats stats = ScanMFT(volume, sink, &StopFlag(), scan);
        progress.Clear();
        // Skipped after a stop, so a stopped walk is reported as stopped rather than as an
        // unreadable MFT. A true result ends the run with the open-failure code.
        if (!StopRequested() && ReportUnreadableMft(o.source, stats)) return kExitPrepareFailed;
        if (o.snapshots && !StopRequested()) {
            auto list = ListSnapshots(volume.source);
            if (!list) {
                std::fprintf(stderr, "salvora-cli: %s: %s\n", EscapeForTerminal(o.source).c_str(),
                             EscapeForTerminal(list.error().message).c_str());
                return kExitPrepareFailed;
            }
            // Snapshot files go through the same sink, so they are selected, numbered and filtered
            // like walked files. A snapshot that fails is only reported, and the run goes on.
            const SnapshotScanStats held = ScanSnapshotFiles(volume, *list, sink, &StopFlag());
            progress.Clear();
            for (const auto& why : held.Failures)
                std::fprintf(stderr, "salvora-cli: %s: %s\n", EscapeForTerminal(o.source).c_str(), why.c_str());
        }
        // Runs after both the walk and the snapshot scan, so it filters the files from both.
        sink.ApplyFilter();
        files = std::move(sink.files);
        // seen is filled even under --all, so a named record is missing only when the walk never
        // produced it.
        for (uint64_t rec : o.records)
            if (!sink.seen.count(rec)) missing.push_back(rec);
    }

    std::vector<uint64_t> missingCarved;
    if (o.allCarved || !o.carved.empty()) {
        // found collects every cluster that got through the selection, whether or not the filter
        // later accepts it.
        std::set<uint64_t> wanted(o.carved.begin(), o.carved.end()), found;
        const FilterMatcher filter(o.filter);
        const bool ok = RunDeepScan(volume, o.source, progress, [&](const carve::CarvedFile& f) {
            // With --all-carved every find passes; otherwise only finds whose first cluster was
            // named.
            if (!o.allCarved && !wanted.count(f.cluster)) return;
            found.insert(f.cluster);
            DeletedFileInfo row = carve::MakeCarvedRow(volume, f);
            // found is filled before the filter runs, so a named cluster the filter rejects is
            // neither recovered nor reported missing.
            if (filter.Matches(row)) files.push_back(std::move(row));
        });
        if (!ok) return kExitPrepareFailed;
        // A stop during the deep scan ends the run before any file is written, without a summary.
        if (StopRequested()) {
            std::fputs("salvora-cli: 恢复已停止\n", stderr);
            return kExitStopped;
        }
        for (uint64_t c : o.carved)
            if (!found.count(c)) missingCarved.push_back(c);
    }

    RecoveryCounts counts;
    uint64_t totalBytes = 0;
    // The sum of the declared sizes drives the overall byte progress across all files.
    for (const auto& f : files) totalBytes += f.Size;
    uint64_t bytesBefore = 0;  // of the files already handled
    progress.Begin(totalBytes);
    TargetTree tree(*folder);
    RecoverOptions ropt;
    ropt.keepTimes = o.keepTimes;
    ropt.extract.stop = &StopFlag();
    // A stop during the scan above leaves the list incomplete: nothing is
    // recovered from it. In the loop, the extraction notices a stop within
    // the file in hand, which is then removed.
    for (size_t i = 0; i < files.size() && !StopRequested(); ++i) {
        // Set again for each file, with i and bytesBefore taken by reference. For example, 300
        // bytes into the fourth file, after 1000 bytes of earlier files, it shows file 3 of n at
        // 1300 of totalBytes.
        ropt.extract.progress = [&](uint64_t done, uint64_t) {
            progress.Recovery(i, files.size(), bytesBefore + done, totalBytes);
        };
        progress.Recovery(i, files.size(), bytesBefore, totalBytes);
        // With --keep-folders, files go through tree, which creates the original folder paths
        // under the target. Otherwise each file goes straight into the target folder.
        const RecoverOutcome r = o.keepFolders ? RecoverToFolder(volume, files[i], tree, ropt)
                                               : RecoverToFolder(volume, files[i], *folder, ropt);
        // Advanced by the declared size, whatever was actually written, so the next file's
        // progress starts where this one was expected to end.
        bytesBefore += files[i].Size;
        progress.Clear();
        PrintOutcome(o, files[i], r);
        counts.Add(r.ok);
    }
    progress.Clear();
    // After a stop, the summary is marked as stopped and goes to stderr, and the missing numbers
    // are not reported.
    if (StopRequested()) {
        const std::string summary = "salvora-cli: 恢复已停止\n" + RecoverySummary(counts, true) + "\n";
        std::fputs(summary.c_str(), stderr);
        return kExitStopped;
    }
    // Each missing record is printed as a failed line under its number alone, with a NotFound
    // error, and is counted as failed.
    for (uint64_t rec : missing) {
        DeletedFileInfo f;
        f.RecordNumber = rec;
        RecoverOutcome r;
        r.error = Error::Make(ErrorCode::NotFound, "这个记录中没有被删除的文件");
        PrintOutcome(o, f, r);
        counts.Add(false);
    }
    for (uint64_t c : missingCarved) {
        DeletedFileInfo f;
        // Origin is set to Carved so PrintOutcome names the entry by cluster c instead of by
        // record number.
        f.Origin = RowOrigin::Carved;
        f.MftCluster = c;
        RecoverOutcome r;
        r.error = Error::Make(ErrorCode::NotFound, "深度扫描在这个簇上没有找到文件");
        PrintOutcome(o, f, r);
        counts.Add(false);
    }
    const std::string summary = RecoverySummary(counts) + "\n";
    // Under --json the summary goes to stderr, so stdout holds only one JSON object per line.
    std::fputs(summary.c_str(), o.json ? stderr : stdout);
    // Missing records and clusters count as failures, so asking for any that are not found gives
    // exit code 3.
    return counts.failed ? kExitSomeFailed : kExitOk;
}

}  // namespace salvora::cli
