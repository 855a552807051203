// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/name_pattern.h"
#include "cli/output.h"
#include "cli/progress_line.h"
#include "cli/stop_signal.h"
#include "core/platform/platform.h"
#include "core/recovery/messages.h"
#include "core/recovery/recover.h"
#include "core/scan/scanner.h"

namespace salvora::cli {
namespace {

const char* kRecoverUsage =
    "用法: salvora-cli recover SOURCE --to DIR (--all | --record N[,N...] | --name PATTERN)\n"
    "                           [--keep-times] [--streams] [--json] [--progress | --quiet]\n"
    "\n"
    "把NTFS卷 SOURCE 上被删除的文件写入文件夹 DIR。DIR 必须已经存在，而且不能\n"
    "位于 SOURCE 上。已有的文件不会被替换: 名称已被占用时，在扩展名前加上\n"
    "\" (2)\"、\" (3)\"……\n"
    "  --all            所有被删除的文件\n"
    "  --record N       MFT记录号为 N 的被删除文件；可以重复(--record 5 --record 7)，\n"
    "                   也可以用逗号分隔(--record 5,7)\n"
    "  --name PATTERN   文件名与 PATTERN 相符的被删除文件(可用 * 和 ?，不区分大小写)\n"
    "  --keep-times     恢复文件原来的创建时间、访问时间和修改时间\n"
    "  --streams        也恢复备用数据流，每个流写成\"文件名_流名\"\n"
    "  --json           每个文件一行JSON对象: record, name, path, ok, error,\n"
    "                   unreadable_bytes(汇总写到标准错误)\n"
    "  --progress       即使标准错误不是终端也显示进度\n"
    "  --quiet          不显示进度\n"
    "按 Ctrl+C 停止: 正在写的文件会被删除，汇总写到标准错误。\n"
    "退出码: 0 所有文件都已恢复，1 无法打开或识别来源、或目标文件夹被拒绝，\n"
    "2 用法错误，3 有文件恢复失败，130 已停止。\n";

struct Options {
    std::string source, folder, pattern;
    std::vector<uint64_t> records;
    bool all = false, keepTimes = false, json = false, streams = false;
    ProgressLine::Mode progress = ProgressLine::Mode::Auto;
};

int Usage(const char* why, const std::string& arg = {}) {
    std::fprintf(stderr, "salvora-cli recover: %s%s\n%s", why, EscapeForTerminal(arg).c_str(), kRecoverUsage);
    return kExitUsage;
}

// Returns -1 when parsing went through, else the exit code.
int Parse(const Args& args, Options& o) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        if (a == "--help" || a == "-h") {
            std::fputs(kRecoverUsage, stdout);
            return kExitOk;
        } else if (a == "--to") {
            if (!value(o.folder)) return Usage("--to 后面需要一个文件夹");
        } else if (a == "--name") {
            if (!value(o.pattern)) return Usage("--name 后面需要一个名称模式");
        } else if (a == "--record") {
            // Repeatable, and each takes a comma-separated list: "--record 5,7".
            std::string list;
            if (!value(list)) return Usage("--record 后面需要记录号");
            for (size_t from = 0;;) {
                const size_t comma = std::min(list.find(',', from), list.size());
                const std::string n = list.substr(from, comma - from);
                uint64_t rec = 0;
                auto [p, ec] = std::from_chars(n.data(), n.data() + n.size(), rec);
                if (n.empty() || ec != std::errc() || p != n.data() + n.size())
                    return Usage("不是记录号: ", n.empty() ? list : n);
                o.records.push_back(rec);
                if (comma == list.size()) break;
                from = comma + 1;
            }
        } else if (a == "--all") {
            o.all = true;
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
    if (!o.all && o.records.empty() && o.pattern.empty()) return Usage("没有选择要恢复的文件(--all、--record 或 --name)");
    return -1;
}

class Collector final : public ScanSink {
public:
    Collector(const Options& o, ProgressLine& progress)
        : m_opt(o), m_progress(progress), m_records(o.records.begin(), o.records.end()) {}
    void OnProgress(uint64_t walked, uint64_t total, uint64_t /*scanned*/) override {
        m_progress.Scan(walked, total);
    }
    void OnFiles(std::vector<DeletedFileInfo>&& batch) override {
        for (auto& f : batch) {
            const bool chosen = m_opt.all || m_records.count(f.RecordNumber) ||
                                (!m_opt.pattern.empty() && MatchNamePattern(m_opt.pattern, BaseName(f)));
            if (chosen) files.push_back(std::move(f));
        }
    }
    std::vector<DeletedFileInfo> files;

private:
    const Options& m_opt;
    ProgressLine& m_progress;
    std::set<uint64_t> m_records;
};


void PrintOutcome(const Options& o, const DeletedFileInfo& f, const RecoverOutcome& r) {
    std::string line;
    if (o.json) {
        line = "{\"record\":" + std::to_string(f.RecordNumber) + ",\"name\":" + JsonString(f.FileName) +
               ",\"path\":" + JsonString(r.path) + ",\"ok\":" + (r.ok ? "true" : "false") +
               ",\"error\":" + JsonString(r.ok ? "" : r.error.message) +
               ",\"unreadable_bytes\":" + std::to_string(r.unreadableBytes) + "}";
    } else {
        line = std::string(r.ok ? "recovered" : "failed") + "\t" + std::to_string(f.RecordNumber) + "\t" +
               EscapeForTerminal(f.FileName) + "\t" + EscapeForTerminal(r.path.empty() ? "-" : r.path);
        if (!r.ok) line += "\t" + EscapeForTerminal(r.error.message);
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

int RunRecover(const Args& args) {
    Options o;
    if (int rc = Parse(args, o); rc >= 0) return rc;
    InstallStopHandler();

    auto prepared = PrepareVolume(o.source);
    if (!prepared.ok()) {
        // The reason names the source itself.
        std::fprintf(stderr, "salvora-cli: %s: %s\n", prepared.failure.userMessage.c_str(),
                     EscapeForTerminal(prepared.failure.reason).c_str());
        return kExitPrepareFailed;
    }
    const Volume& volume = *prepared.volume;
    // Held open for the run: every file goes into the folder checked here.
    auto folder = platform::TargetFolder::Open(o.folder);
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
    if (!o.all && o.pattern.empty()) {
        ExamineOptions examine;
        examine.streams = o.streams;
        for (uint64_t rec : o.records) {
            // A record asked for by number is read on its own: no need to walk the MFT.
            if (!ExamineDeletedRecordRows(volume, rec, files, examine)) missing.push_back(rec);
        }
    } else {
        Collector sink(o, progress);
        progress.Begin(volume.mftRecordCount);
        ScanOptions scan;
        scan.streams = o.streams;
        const ScanStats stats = ScanMFT(volume, sink, &StopFlag(), scan);
        progress.Clear();
        if (!StopRequested() && ReportUnreadableMft(o.source, stats)) return kExitPrepareFailed;
        files = std::move(sink.files);
        std::set<uint64_t> found;
        for (const auto& f : files) found.insert(f.RecordNumber);
        for (uint64_t rec : o.records)
            if (!found.count(rec)) missing.push_back(rec);
    }

    RecoveryCounts counts;
    uint64_t totalBytes = 0;
    for (const auto& f : files) totalBytes += f.Size;
    uint64_t bytesBefore = 0;  // of the files already handled
    progress.Begin(totalBytes);
    RecoverOptions ropt;
    ropt.keepTimes = o.keepTimes;
    ropt.extract.stop = &StopFlag();
    // A stop during the scan above leaves the list incomplete: nothing is
    // recovered from it. In the loop, the extraction notices a stop within
    // the file in hand, which is then removed.
    for (size_t i = 0; i < files.size() && !StopRequested(); ++i) {
        ropt.extract.progress = [&](uint64_t done, uint64_t) {
            progress.Recovery(i, files.size(), bytesBefore + done, totalBytes);
        };
        progress.Recovery(i, files.size(), bytesBefore, totalBytes);
        const RecoverOutcome r = RecoverToFolder(volume, files[i], *folder, ropt);
        bytesBefore += files[i].Size;
        progress.Clear();
        PrintOutcome(o, files[i], r);
        counts.Add(r.ok);
    }
    progress.Clear();
    if (StopRequested()) {
        const std::string summary = "salvora-cli: 恢复已停止\n" + RecoverySummary(counts, true) + "\n";
        std::fputs(summary.c_str(), stderr);
        return kExitStopped;
    }
    for (uint64_t rec : missing) {
        DeletedFileInfo f;
        f.RecordNumber = rec;
        RecoverOutcome r;
        r.error = Error::Make(ErrorCode::NotFound, "这个记录中没有被删除的文件");
        PrintOutcome(o, f, r);
        counts.Add(false);
    }
    const std::string summary = RecoverySummary(counts) + "\n";
    std::fputs(summary.c_str(), o.json ? stderr : stdout);
    return counts.failed ? kExitSomeFailed : kExitOk;
}

}  // namespace salvora::cli
