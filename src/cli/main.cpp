// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/commands.h"
#include "core/platform/platform.h"

namespace {

const char* kUsage =
    "usage: salvora-cli COMMAND [OPTIONS]\n"
    "\n"
    "Finds files deleted from an NTFS volume and recovers them. Sources are\n"
    "opened read-only.\n"
    "\n"
    "commands:\n"
    "  scan SOURCE [--csv|--json]       list the deleted files of SOURCE\n"
    "  recover SOURCE --to DIR ...      write deleted files into DIR\n"
    "  identify FILE... [--json] [--rename]\n"
    "                                   tell the real format of files\n"
    "\n"
    "SOURCE is a disk image, a block device, IMAGE#N for partition N of a\n"
    "disk image, or a drive such as C: on Windows.\n"
    "Run 'salvora-cli COMMAND --help' for a command's options;\n"
    "'salvora-cli --version' prints the version.\n";

}  // namespace

int main(int argc, char** argv) {
    using namespace salvora::cli;
    salvora::platform::UseUtf8StandardStreams();
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        std::fputs(kUsage, argc < 2 ? stderr : stdout);
        return argc < 2 ? kExitUsage : kExitOk;
    }
    if (!std::strcmp(argv[1], "--version")) {
        std::fputs("salvora-cli " SALVORA_VERSION "\n", stdout);
        return kExitOk;
    }
    const std::string cmd = argv[1];
    Args args = salvora::platform::CommandLineArguments(argc, argv);
    if (!args.empty()) args.erase(args.begin());  // the command
    if (cmd == "scan") return RunScan(args);
    if (cmd == "recover") return RunRecover(args);
    if (cmd == "identify") return RunIdentify(args);
    std::fprintf(stderr, "salvora-cli: unknown command '%s'\n\n%s", cmd.c_str(), kUsage);
    return kExitUsage;
}
