// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "cli/output.h"
#include "cli/progress_line.h"
#include "cli/stop_signal.h"
#include "core/carve/formats.h"
#include "core/carve/sweep.h"

namespace salvora::cli {
namespace {

// Runs the carve command. It reads the options, opens the volume, then runs a deep scan that
// prints one line per find as soon as the find arrives. RunDeepScan, also called by the recover
// command, works in two phases. First it walks the MFT to collect the clusters of the deleted
// files already listed. Then it loads the free-space bitmap and sweeps only the free clusters
// outside that set, passing each find to a callback. Both phases poll the stop flag, so
// InstallStopHandler must run before the scan starts.
const char* kCarveUsage =
    "用法: salvora-cli carve SOURCE [--csv | --json] [--type 类型] [--progress | --quiet]\n"
    "\n"
    "深度扫描: 读取NTFS卷 SOURCE 上 $Bitmap 标记为空闲的簇，按文件内容查找记录已\n"
    "不存在的文件，边扫描边输出: 起始簇号、大小、类型(扩展名)、状态。已被MFT扫描\n"
    "列出的被删除文件所占的簇不再查找。\n"
    "  --csv        CSV格式，标题行为 cluster,size,type,state\n"
    "  --json       每行一个JSON对象，键与CSV标题行相同\n"
    "  --type 类型  只列出这一类文件: 扩展名(jpg、docx……)或类别(image、document、\n"
    "               archive、audio、video、database、program、text)；可以重复\n"
    "  --progress   即使标准错误不是终端也显示进度\n"
    "  --quiet      不显示进度\n"
    "状态: complete 结构完整；partial 文件在结束前中断(文件有碎片或已被部分覆盖)。\n"
    "用 'salvora-cli recover SOURCE --carved 簇号' 恢复找到的文件。\n"
    "按 Ctrl+C 停止扫描；已输出的行都是完整的。\n"
    "退出码: 0 完成，1 无法打开或识别该卷、或无法读取 $Bitmap，2 用法错误，4 无法写入标准输出，130 已停止。\n";

// The last of --csv and --json given wins; Text is used when neither is given.
enum class Format { Text, Csv, Json };

// Writes the reason, the argument escaped for the terminal, and the full usage to stderr, then
// returns the usage exit code so callers can write return Usage(...).
int Usage(const char* why, const std::string& arg = {}) {
    std::fprintf(stderr, "salvora-cli carve: %s%s\n%s", why, EscapeForTerminal(arg).c_str(), kCarveUsage);
    return kExitUsage;
}

}  // namespace

// Gives the word used both in the state column and as the JSON "state" value of a find.
std::string_view CarvedStateKey(bool complete) { return complete ? "complete" : "partial"; }

// Returns false only when $Bitmap cannot be loaded. A stop in either phase still returns true, so
// the caller must check StopRequested itself.
bool RunDeepScan(const Volume& volume, const std::string& source, ProgressLine& progress,
                 const std::function<void(const carve::CarvedFile&)>& onFind) {
    // The first phase counts progress in MFT records, and DeletedFilesClusters reports the walked
    // and total counts itself.
    progress.Begin(volume.mftRecordCount);
    const carve::ClusterSet skip =
        carve::DeletedFilesClusters(volume, &StopFlag(), [&](uint64_t walked, uint64_t total) { progress.Scan(walked, total); });
    progress.Clear();
    // A stop during the MFT walk leaves the skip set incomplete, so the sweep is never started on
    // it.
    if (StopRequested()) return true;
    const auto bitmap = carve::LoadFreeSpaceMap(volume);
    if (!bitmap) {
        std::fprintf(stderr, "salvora-cli: %s: 无法读取 $Bitmap，不知道哪些簇是空闲的\n",
                     EscapeForTerminal(source).c_str());
        return false;
    }
    // The sweep's progress total is the number of free clusters from cluster 0 to the end of the
    // volume.
    const uint64_t total = bitmap->Count(0, bitmap->VolumeClusters()).free;
    progress.Begin(total);
    carve::SweepOptions o;
    o.stop = &StopFlag();
    o.progress = [&](uint64_t done) { progress.Scan(done, total); };
    carve::SweepFreeClusters(volume, *bitmap, skip, onFind, o);
    progress.Clear();
    return true;
}

int RunCarve(const Args& args) {
    std::string source;
    std::vector<std::string> types;
    Format format = Format::Text;
    ProgressLine::Mode mode = ProgressLine::Mode::Auto;
    // Options and the source may come in any order, and the first non-option argument becomes the
    // source. A lone "-" is a source, because only arguments longer than one character that start
    // with '-' are options.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kCarveUsage, stdout);
            return kExitOk;
        } else if (a == "--csv") {
            format = Format::Csv;
        } else if (a == "--json") {
            format = Format::Json;
        } else if (a == "--type") {
            if (i + 1 >= args.size()) return Usage("--type 后面需要一个类型");
            const std::string& t = args[++i];
            // Names are checked here, so the per-find test later only compares strings.
            if (!carve::IsCarveTypeName(t)) return Usage("未知类型: ", t);
            types.push_back(t);
        } else if (a == "--progress") {
            mode = ProgressLine::Mode::Forced;
        } else if (a == "--quiet") {
            mode = ProgressLine::Mode::Hidden;
        } else if (a.size() > 1 && a[0] == '-') {
            return Usage("未知选项: ", a);
        } else if (source.empty()) {
            source = a;
        } else {
            return Usage("只能指定一个来源: ", a);
        }
    }
    if (source.empty()) return Usage("没有指定来源");
    InstallStopHandler();
    auto prepared = PrepareVolume(source);
    if (!prepared.ok()) {
        std::fprintf(stderr, "salvora-cli: %s: %s\n", prepared.failure.userMessage.c_str(),
                     EscapeForTerminal(prepared.failure.reason).c_str());
        return kExitPrepareFailed;
    }
    // The header is written before the scan, so it appears even when nothing is found.
    if (format == Format::Csv) std::puts("cluster,size,type,state");
    ProgressLine progress(mode);
    const bool ok = RunDeepScan(*prepared.volume, source, progress, [&](const carve::CarvedFile& f) {
        // Finds that arrive after Ctrl+C are dropped, so the output ends on a complete line.
        if (StopRequested()) return;
        if (!types.empty()) {
            bool wanted = false;
            // A find passes when any --type equals its extension or its category. For example,
            // "--type image --type pdf" keeps every image and also pdf finds, so each repeat
            // widens the selection.
            for (const std::string& t : types) wanted = wanted || t == f.ext || t == f.group;
            if (!wanted) return;
        }
        const std::string cluster = std::to_string(f.cluster), size = std::to_string(f.size);
        const std::string type(f.ext), state(CarvedStateKey(f.complete));
        std::string line;
        switch (format) {
        case Format::Text: line = cluster + "\t" + size + "\t" + type + "\t" + state; break;
        case Format::Csv: line = cluster + "," + size + "," + CsvField(type) + "," + state; break;
        case Format::Json:
            line = "{\"cluster\":" + cluster + ",\"size\":" + size + ",\"type\":" + JsonString(type) +
                   ",\"state\":" + JsonString(state) + "}";
            break;
        }
        // The progress line is cleared before each row so the row is not mixed into the progress
        // text.
        progress.Clear();
        line += '\n';
        WriteOut(line);
        // Each row is flushed so it shows up while the sweep goes on, even through a pipe.
        std::fflush(stdout);
    });
    // An unreadable $Bitmap uses the same exit code as a volume that cannot be opened.
    if (!ok) return kExitPrepareFailed;
    if (StopRequested()) {
        std::fputs("salvora-cli: 扫描已停止\n", stderr);
        return kExitStopped;
    }
    return kExitOk;
}

}  // namespace salvora::cli
