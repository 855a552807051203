// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "cli/output.h"
#include "core/platform/open_source.h"
#include "core/snapshot/shadow_copy.h"
#include "core/text/file_time.h"

namespace salvora::cli {
namespace {

// Help text: printed to stdout for --help, and to stderr after a usage error, so a script reading
// stdout never sees it mixed into the listing.
const char* kSnapshotsUsage =
    "用法: salvora-cli snapshots SOURCE [--json]\n"
    "\n"
    "列出卷 SOURCE 上的卷影副本: 编号、创建时间、大小(字节)。\n"
    "用 'salvora-cli scan SOURCE --snapshot N' 扫描第 N 个卷影副本。\n"
    "  --json       每行一个JSON对象: number, created(UTC，ISO 8601格式), size\n"
    "退出码: 0 完成，1 无法打开该卷或读取其卷影副本，2 用法错误，4 无法写入标准输出。\n";

}  // namespace

int RunSnapshots(const Args& args) {
    bool json = false;
    std::string source;
    // One pass, in order: --help ends the command at once, but only if no bad option or second
    // source came before it.
    for (const auto& a : args) {
        if (a == "--help" || a == "-h") {
            std::fputs(kSnapshotsUsage, stdout);
            return kExitOk;
        } else if (a == "--json") {
            json = true;
        } else if (!a.empty() && a[0] == '-' && a.size() > 1) {
            std::fprintf(stderr, "salvora-cli snapshots: 未知选项 '%s'\n%s", EscapeForTerminal(a).c_str(),
                         kSnapshotsUsage);
            return kExitUsage;
        } else if (source.empty()) {
            source = a;
        } else {
            std::fprintf(stderr, "salvora-cli snapshots: 只能指定一个来源\n%s", kSnapshotsUsage);
            return kExitUsage;
        }
    }
    if (source.empty()) {
        std::fputs(kSnapshotsUsage, stderr);
        return kExitUsage;
    }
    // Checked before the volume is opened, so a platform without shadow copies fails with exit 1
    // without touching the source.
    if (!ShadowCopiesAvailable()) {
        std::fprintf(stderr, "salvora-cli: %s\n", msg::kNoShadowCopies);
        return kExitPrepareFailed;
    }
    auto opened = OpenSource(source);
    if (!opened) {
        std::fprintf(stderr, "salvora-cli: 无法打开磁盘: %s: %s\n", EscapeForTerminal(source).c_str(),
                     EscapeForTerminal(opened.error().message).c_str());
        return kExitPrepareFailed;
    }
    auto list = ListSnapshots(opened->source);
    if (!list) {
        std::fprintf(stderr, "salvora-cli: %s: %s\n", EscapeForTerminal(source).c_str(),
                     EscapeForTerminal(list.error().message).c_str());
        return kExitPrepareFailed;
    }
    // One line per snapshot. JSON gives number, ISO time and size and leaves out `readable`; text
    // is tab-separated and appends msg::kSnapshotElsewhere only for a snapshot that is not
    // readable.
    for (const SnapshotInfo& s : *list) {
        std::string line;
        if (json)
            line = "{\"number\":" + std::to_string(s.number) + ",\"created\":" + JsonString(FormatFileTimeIso(s.created)) +
                   ",\"size\":" + std::to_string(s.size) + "}";
        else
            line = std::to_string(s.number) + "\t" + FormatFileTime(s.created) + "\t" + std::to_string(s.size) +
                   (s.readable ? "" : std::string("\t") + msg::kSnapshotElsewhere);
        line += '\n';
        // A short write is not checked here; the ferror test in CheckOutput after the command
        // returns still turns it into exit code 4.
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    // The count goes to stderr, and only in text mode, so stdout holds nothing but the listing
    // lines.
    if (!json) std::fprintf(stderr, "卷影副本: %zu个\n", list->size());
    return kExitOk;
}

}  // namespace salvora::cli
