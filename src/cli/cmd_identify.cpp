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

const char* kIdentifyUsage =
    "usage: salvora-cli identify [--json] [--rename] [--] FILE...\n"
    "\n"
    "Tells the real format of each FILE from its first bytes, whatever its\n"
    "name says: path, format, first bytes in hex, description.\n"
    "  --json     one JSON object per line: path, format, header, description\n"
    "             (with --rename also rename, new_path and error)\n"
    "  --rename   give each file the extension of its format; a file whose\n"
    "             extension already fits, or whose format is unknown, keeps its\n"
    "             name, and an existing file is never replaced\n"
    "Exit codes: 0 done, 2 bad usage, 3 some file could not be examined or renamed.\n";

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
            std::fprintf(stderr, "salvora-cli identify: unknown option '%s'\n%s",
                         EscapeForTerminal(a).c_str(), kIdentifyUsage);
            return kExitUsage;
        }
    }
    if (files.empty()) {
        std::fputs(kIdentifyUsage, stderr);
        return kExitUsage;
    }

    const SignatureLines lines = LoadSignatureTable();
    int exitCode = kExitOk;
    for (const auto& path : files) {
        FormatResult r;
        // Like the parser window, a file that cannot be examined still gets
        // its row, with what identification left in it.
        const bool examined = IdentifyFile(path, lines, r);
        if (!examined) {
            std::fprintf(stderr, "salvora-cli identify: cannot examine %s\n", EscapeForTerminal(path).c_str());
            exitCode = kExitSomeFailed;
        }
        RenameResult renamed;
        if (rename) {
            renamed = RenameToFormat(path, r.RealFormat);
            if (renamed.Outcome == RenameOutcome::Failed) {
                std::fprintf(stderr, "salvora-cli identify: cannot rename %s to %s: %s\n",
                             EscapeForTerminal(path).c_str(), EscapeForTerminal(renamed.NewPath).c_str(),
                             EscapeForTerminal(renamed.Failure.message).c_str());
                exitCode = kExitSomeFailed;
            }
        }

        std::string line;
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
            line = EscapeForTerminal(path) + "\t" + r.RealFormat + "\t" + r.HeaderHex + "\t" + r.Description + "\n";
            if (renamed.Outcome == RenameOutcome::Renamed)
                line += "renamed to " + EscapeForTerminal(renamed.NewPath) + "\n";
        }
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    return exitCode;
}

}  // namespace salvora::cli
