// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "cli/output.h"
#include "cli/progress_line.h"
#include "cli/stop_signal.h"
#include "core/platform/platform.h"
#include "core/scan/scanner.h"
#include "core/text/file_time.h"

namespace salvora::cli {
namespace {

const char* kScanUsage =
    "用法: salvora-cli scan SOURCE [--csv | --json] [--streams] [--progress | --quiet]\n"
    "\n"
    "列出NTFS卷 SOURCE 上每个被删除的文件，边扫描边输出: 文件名、大小、MFT记录号、\n"
    "MFT簇号、创建时间、修改时间、原文件夹。\n"
    "  --csv        CSV格式，带标题行(UTF-8，时间为UTC，ISO 8601格式)\n"
    "  --json       每行一个JSON对象，键与CSV标题行相同\n"
    "  --streams    备用数据流也各占一行(\"文件名:流名\")\n"
    "  --progress   即使标准错误不是终端也显示进度\n"
    "  --quiet      不显示进度\n"
    "按 Ctrl+C 停止扫描；已输出的行都是完整的。\n"
    "退出码: 0 完成，1 无法打开或识别该卷，2 用法错误，130 已停止。\n";

enum class Format { Text, Csv, Json };

constexpr const char* kCsvHeader =
    "record,sequence,name,short_name,size,resident,mft_cluster,created,modified,mft_changed,"
    "accessed,folder,damaged,name_source,stream";

class PrintSink final : public ScanSink {
public:
    PrintSink(Format f, ProgressLine& progress) : m_format(f), m_progress(progress) {}

    void OnFiles(std::vector<DeletedFileInfo>&& batch) override {
        for (const auto& f : batch) {
            // Once stopped, nothing more is printed: what is out stays whole.
            if (StopRequested()) break;
            Print(f);
        }
        std::fflush(stdout);
    }

    void OnProgress(uint64_t walked, uint64_t total, uint64_t /*scanned*/) override {
        m_progress.Scan(walked, total);
    }

private:
    void Print(const DeletedFileInfo& f) {
        std::string line;
        switch (m_format) {
        case Format::Text:
            line = EscapeForTerminal(f.FileName) + "\t" + SizeText(f) + "\t" +
                   std::to_string(f.RecordNumber) + "\t" + std::to_string(f.MftCluster) + "\t" +
                   FormatFileTime(f.CreationTime) + "\t" + FormatFileTime(f.ModificationTime) + "\t" +
                   EscapeForTerminal(f.Folder.Text());
            break;
        case Format::Csv:
            line = std::to_string(f.RecordNumber) + "," + std::to_string(f.Sequence) + "," +
                   CsvField(f.FileName) + "," + CsvField(f.ShortName) + "," + std::to_string(f.Size) +
                   "," + (f.Resident ? "1" : "0") + "," + std::to_string(f.MftCluster) + "," +
                   FormatFileTimeIso(f.CreationTime) + "," + FormatFileTimeIso(f.ModificationTime) +
                   "," + FormatFileTimeIso(f.MftChangeTime) + "," + FormatFileTimeIso(f.AccessTime) +
                   "," + CsvField(f.Folder.Text()) + "," + (f.Damaged ? "1" : "0") + "," +
                   NameSourceKey(f.NameFrom) + "," + CsvField(StreamName(f));
            break;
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
                   ",\"name_source\":" + JsonString(NameSourceKey(f.NameFrom)) +
                   ",\"stream\":" + JsonString(StreamName(f)) + "}";
            break;
        }
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stdout);
    }

    Format m_format;
    ProgressLine& m_progress;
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
    ProgressLine::Mode progressMode = ProgressLine::Mode::Auto;
    ScanOptions options;
    std::string source;
    for (const auto& a : args) {
        if (a == "--help" || a == "-h") {
            std::fputs(kScanUsage, stdout);
            return kExitOk;
        } else if (a == "--csv") {
            format = Format::Csv;
        } else if (a == "--json") {
            format = Format::Json;
        } else if (a == "--streams") {
            options.streams = true;
        } else if (a == "--progress") {
            progressMode = ProgressLine::Mode::Forced;
        } else if (a == "--quiet") {
            progressMode = ProgressLine::Mode::Hidden;
        } else if (!a.empty() && a[0] == '-' && a.size() > 1) {
            std::fprintf(stderr, "salvora-cli scan: 未知选项 '%s'\n%s", EscapeForTerminal(a).c_str(), kScanUsage);
            return kExitUsage;
        } else if (source.empty()) {
            source = a;
        } else {
            std::fprintf(stderr, "salvora-cli scan: 只能指定一个来源\n%s", kScanUsage);
            return kExitUsage;
        }
    }
    if (source.empty()) {
        std::fputs(kScanUsage, stderr);
        return kExitUsage;
    }

    InstallStopHandler();
    auto prepared = PrepareVolume(source);
    if (!prepared.ok()) {
        // The reason names the source itself.
        std::fprintf(stderr, "salvora-cli: %s: %s\n", prepared.failure.userMessage.c_str(),
                     EscapeForTerminal(prepared.failure.reason).c_str());
        return kExitPrepareFailed;
    }
    if (format == Format::Csv) std::printf("%s\n", kCsvHeader);
    std::fflush(stdout);
    ProgressLine progress(progressMode);
    progress.Begin(prepared.volume->mftRecordCount);
    PrintSink sink(format, progress);
    const ScanStats stats = ScanMFT(*prepared.volume, sink, &StopFlag(), options);
    progress.Clear();
    const bool stopped = stats.Stopped || StopRequested();
    if (stopped) std::fputs("salvora-cli: 扫描已停止\n", stderr);
    if (format == Format::Text || stopped)
        std::fprintf(stderr, "已扫描MFT记录: %llu, 已找到删除的文件: %llu\n",
                     (unsigned long long)stats.ScannedRecords, (unsigned long long)stats.DeletedFiles);
    if (stopped) return kExitStopped;
    return ReportUnreadableMft(source, stats) ? kExitPrepareFailed : kExitOk;
}

}  // namespace salvora::cli
