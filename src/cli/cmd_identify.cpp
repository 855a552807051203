// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdio>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/output.h"
#include "core/filetype/identify.h"
#include "core/filetype/rename_rule.h"

namespace salvora::cli {
namespace {

// Runs the identify command. Each named file's real format is judged from its first bytes against
// the signature table, which is loaded once for all files. One row is printed per file, and with
// --rename the file is first renamed to an extension that fits that format. A file that cannot be
// examined or renamed is reported on stderr and sets the exit code to 3, but the remaining files
// are still processed.
const char* kIdentifyUsage =
    "用法: salvora-cli identify [--json] [--rename] [--] FILE...\n"
    "\n"
    "根据文件开头的字节判断每个 FILE 的真实格式，不管它的名称怎么说。\n"
    "输出: 路径、格式、十六进制文件头、说明。\n"
    "  --json     每行一个JSON对象: path, format, header, description\n"
    "             (加 --rename 时还有 rename, new_path, error)\n"
    "  --rename   把每个文件的扩展名改成与其格式相符的扩展名；扩展名已经相符\n"
    "             或格式未知的文件保留原名，已有的文件不会被替换\n"
    "退出码: 0 完成，2 用法错误，3 有文件无法检查或无法改名，4 无法写入标准输出。\n";

// Gives the word written under the JSON "rename" key. The empty string is only returned for a
// value outside the four cases.
const char* OutcomeName(RenameOutcome o) {
    switch (o) {
    case RenameOutcome::Skipped: return "skipped";
    case RenameOutcome::AlreadyFits: return "already_fits";
    case RenameOutcome::Renamed: return "renamed";
    case RenameOutcome::Failed: return "failed";
    }
    return "";
}

}  // namespace

int RunIdentify(const Args& args) {
    bool json = false, rename = false, optionsDone = false;
    std::vector<std::string> files;
    for (const auto& a : args) {
        // An argument is a file when it is empty, is "-", does not start with '-', or comes after
        // "--". So a file named --json can be given as "-- --json".
        if (optionsDone || a.empty() || a[0] != '-' || a == "-") {
            files.push_back(a);
        } else if (a == "--") {
            optionsDone = true;
        } else if (a == "--help" || a == "-h") {
            std::fputs(kIdentifyUsage, stdout);
            return kExitOk;
        } else if (a == "--json") {
            json = true;
        } else if (a == "--rename") {
            rename = true;
        } else {
            std::fprintf(stderr, "salvora-cli identify: 未知选项 '%s'\n%s",
                         EscapeForTerminal(a).c_str(), kIdentifyUsage);
            return kExitUsage;
        }
    }
    // No files is a usage error, so the usage goes to stderr rather than to stdout as it does for
    // --help.
    if (files.empty()) {
        std::fputs(kIdentifyUsage, stderr);
        return kExitUsage;
    }

    // Loaded once and used for every file.
    const SignatureLines lines = LoadSignatureTable();
    int exitCode = kExitOk;
    for (const auto& path : files) {
        FormatResult r;
        // Like the parser window, a file that cannot be examined still gets
        // its row, with what identification left in it.
        const bool examined = IdentifyFile(path, lines, r);
        // The row is still printed below, with whatever fields identification filled in.
        if (!examined) {
            std::fprintf(stderr, "salvora-cli identify: 无法检查 %s\n", EscapeForTerminal(path).c_str());
            exitCode = kExitSomeFailed;
        }
        RenameResult renamed;
        if (rename) {
            // The rename also runs for a file that could not be examined, using the RealFormat
            // that identification left in r.
            renamed = RenameToFormat(path, r.RealFormat);
            if (renamed.Outcome == RenameOutcome::Failed) {
                std::fprintf(stderr, "salvora-cli identify: 无法把 %s 改名为 %s: %s\n",
                             EscapeForTerminal(path).c_str(), EscapeForTerminal(renamed.NewPath).c_str(),
                             EscapeForTerminal(renamed.Failure.message).c_str());
                exitCode = kExitSomeFailed;
            }
        }

        std::string line;
        // Every value goes through JsonString. The rename, new_path and error keys appear only
        // with --rename, so the shape of the object depends on that flag.
        if (json) {
            line = "{\"path\":" + JsonString(path) + ",\"format\":" + JsonString(r.RealFormat) +
                   ",\"header\":" + JsonString(r.HeaderHex) + ",\"description\":" + JsonString(r.Description);
            if (rename) {
                line += ",\"rename\":" + JsonString(OutcomeName(renamed.Outcome)) +
                        ",\"new_path\":" + JsonString(renamed.NewPath) +
                        ",\"error\":" + JsonString(renamed.Failure.message);
            }
            line += "}\n";
        } else {
            // Tab-separated row. Only a successful rename adds a second line with the new path;
            // skipped or already fitting files add nothing.
            line = EscapeForTerminal(path) + "\t" + r.RealFormat + "\t" + r.HeaderHex + "\t" + r.Description + "\n";
            if (renamed.Outcome == RenameOutcome::Renamed)
                line += "已改名为 " + EscapeForTerminal(renamed.NewPath) + "\n";
        }
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    // 3 if any file failed to be examined or renamed, otherwise 0.
    return exitCode;
}

}  // namespace salvora::cli
