// SPDX-License-Identifier: GPL-3.0-or-later
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "cli/commands.h"
#include "core/platform/platform.h"

namespace {

// Top-level help: goes to stderr when no command is given, and to stdout for --help.
const char* kUsage =
    "用法: salvora-cli 命令 [选项]\n"
    "\n"
    "查找NTFS卷上被删除的文件并把它们恢复出来。来源一律以只读方式打开。\n"
    "\n"
    "命令:\n"
    "  scan SOURCE [--csv|--json]       列出 SOURCE 上被删除的文件\n"
    "  recover SOURCE --to DIR ...      把被删除的文件写入文件夹 DIR\n"
    "  snapshots SOURCE [--json]        列出 SOURCE 上的卷影副本\n"
    "  carve SOURCE [--csv|--json] [--type 类型]\n"
    "                                   深度扫描: 按内容查找空闲簇中记录已不存在的文件\n"
    "  identify FILE... [--json] [--rename]\n"
    "                                   根据文件开头的字节判断文件的真实格式\n"
    "\n"
    "SOURCE 可以是磁盘映像文件(原始、分段原始 .001、E01、VHD、VHDX、VMDK、QCOW2)、\n"
    "块设备、磁盘映像的第 N 个分区(IMAGE#N)，在 Windows 上也可以是驱动器(如 C:)。\n"
    "运行 'salvora-cli 命令 --help' 查看该命令的选项；\n"
    "'salvora-cli --version' 显示版本。\n";

using namespace salvora::cli;

// --help, -h and --version are recognised only as the first argument; after a command they belong
// to that command.
int Dispatch(int argc, char** argv) {
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        std::fputs(kUsage, argc < 2 ? stderr : stdout);
        // A bare invocation is a usage error (exit 2); an explicit request for help succeeds (exit
        // 0).
        return argc < 2 ? kExitUsage : kExitOk;
    }
    if (!std::strcmp(argv[1], "--version")) {
        std::fputs("salvora-cli " SALVORA_VERSION "\n", stdout);
        return kExitOk;
    }
    const std::string cmd = argv[1];
    Args args = salvora::platform::CommandLineArguments(argc, argv);
    // Drops the element standing for the command, so each Run* function sees only its own
    // arguments.
    if (!args.empty()) args.erase(args.begin());  // the command
    if (cmd == "scan") return RunScan(args);
    if (cmd == "recover") return RunRecover(args);
    if (cmd == "identify") return RunIdentify(args);
    if (cmd == "snapshots") return RunSnapshots(args);
    if (cmd == "carve") return RunCarve(args);
    std::fprintf(stderr, "salvora-cli: 未知命令 '%s'\n\n%s", cmd.c_str(), kUsage);
    return kExitUsage;
}

// Zero means no failed write so far; WriteOut stores only the first nonzero errno.
std::atomic<int> g_outputError = 0;  // errno of the first failed write to standard output

// Output that did not all get written (a full disk, a closed file) is a
// failure: a listing cut short must not pass for a whole one.
int CheckOutput(int rc) {
    // Cleared so that the reason printed comes from this fflush, not from some earlier failed
    // call.
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return rc;
    // The errno kept by the first failed WriteOut is preferred, since errno has since been
    // overwritten.
    const int err = g_outputError ? g_outputError.load() : errno;
    std::fprintf(stderr, "salvora-cli: 无法写入标准输出%s%s\n", err ? ": " : "", err ? std::strerror(err) : "");
    // Only the success codes 0 and 3 become 4; 1 and 2 already report a failure and are kept.
    // Example: a scan that finished but whose pipe closed exits with 4.
    return rc == kExitOk || rc == kExitSomeFailed ? kExitOutputFailed : rc;
}

}  // namespace

namespace salvora::cli {

void WriteOut(std::string_view text) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size()) return;
    int none = 0;
    // A short write that left errno at 0 still records EIO, so OutputFailed turns true. The
    // compare-exchange only succeeds while the value is 0, which keeps the first reason.
    g_outputError.compare_exchange_strong(none, errno ? errno : EIO);
}

// Relaxed load: the flag is a lone value with no other data ordered by it.
bool OutputFailed() { return g_outputError.load(std::memory_order_relaxed) != 0; }

}  // namespace salvora::cli

int main(int argc, char** argv) {
    salvora::platform::UseLargeHeap();
    // Set up before Dispatch, so every command's output, usage text included, goes through the
    // configured streams.
    salvora::platform::UseUtf8StandardStreams();
    // Every exit path, usage errors included, passes through the stdout check.
    return CheckOutput(Dispatch(argc, argv));
}
