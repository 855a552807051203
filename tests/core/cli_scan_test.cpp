// SPDX-License-Identifier: GPL-3.0-or-later
// salvora-cli scan as a script sees it: exit codes, CSV and JSON forms, and
// names from the disk printed so that they cannot steer a terminal or break
// a CSV row.
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "cli/output.h"
#include "fixtures.h"
#include "recovery_test_util.h"
#include "temp_dir.h"

namespace salvora {
namespace {

std::string Cli(const std::string& args, int* status) {
    return test::RunCommand(std::string(SALVORA_CLI_PATH) + " " + args + " 2>/dev/null", status);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l)) out.push_back(l);
    return out;
}

TEST(CliScan, ExitCodes) {
    const std::string image = test::UnpackedImage("c512.img.gz");
    const std::string fat = test::UnpackedImage("fat.img.gz");
    ASSERT_FALSE(image.empty());
    struct Case {
        std::string args;
        int status;
    } cases[] = {
        {"scan " + test::ShellQuote(image), 0},
        {"scan /nonexistent.img", 1},
        {"scan " + test::ShellQuote(fat), 1},
        {"scan", 2},
        {"scan --bogus " + test::ShellQuote(image), 2},
        {"scan a.img b.img", 2},
        {"frobnicate", 2},
    };
    for (const auto& c : cases) {
        int st = -1;
        Cli(c.args, &st);
        EXPECT_EQ(st, c.status) << c.args;
    }
}

// A listing that could not be written whole (a full disk, a closed output)
// fails with its own exit code and says so, instead of passing for complete.
TEST(CliScan, OutputThatCannotBeWrittenFailsTheCommand) {
#ifdef _WIN32
    GTEST_SKIP() << "/dev/full and a closed descriptor are POSIX shell's";
#endif
    const std::string image = test::ShellQuote(test::UnpackedImage("c512.img.gz"));
    for (const std::string& args : {"scan --csv " + image + " >/dev/full", "scan --json " + image + " >&-",
                                   "scan " + image + " >/dev/full", "scan --csv --stream " + image + " >/dev/full",
                                   "carve --csv " + image + " >/dev/full"}) {
        const test::CliRun r = test::RunCli(args);
        EXPECT_EQ(r.status, 4) << args;
        EXPECT_NE(r.err.find("无法写入标准输出"), std::string::npos) << args << ": " << r.err;
    }
}

// Help is in the program's language; option names stay as scripts know them.
TEST(CliHelp, InChineseWithTheOptionNamesKept) {
    struct Case {
        const char* args;
        std::vector<const char*> mentions;
    } cases[] = {
        {"--help", {"用法: salvora-cli 命令", "scan SOURCE", "recover SOURCE --to DIR", "identify FILE"}},
        {"scan --help", {"用法: salvora-cli scan", "--csv", "--json", "退出码"}},
        {"recover --help", {"用法: salvora-cli recover", "--record 5 --record 7", "--record 5,7", "--keep-times"}},
        {"identify --help", {"用法: salvora-cli identify", "--rename", "退出码"}},
    };
    for (const auto& c : cases) {
        int st = -1;
        const std::string out = Cli(c.args, &st);
        EXPECT_EQ(st, 0) << c.args;
        EXPECT_TRUE(out.starts_with("用法: ")) << c.args << "\n" << out;
        for (const char* m : c.mentions) EXPECT_NE(out.find(m), std::string::npos) << c.args << ": " << m;
        // No English sentences left behind.
        for (const char* english : {"usage", "Exit codes", "deleted file", "the "})
            EXPECT_EQ(out.find(english), std::string::npos) << c.args << ": " << english;
    }
}

#ifndef _WIN32
// Neither a folder nor a pipe holds a volume: both are refused at once with
// the reason, where opening a pipe for reading used to wait for a writer
// for ever.
TEST(CliScan, FolderAndPipeAreRefusedAsSources) {
    test::TempDir dir;
    const std::string fifo = dir.File("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& source : {dir.path().string(), fifo}) {
        int st = -1;
        const std::string err = test::RunCommand("timeout 20 " + std::string(SALVORA_CLI_PATH) + " scan " +
                                                     test::ShellQuote(source) + " 2>&1 >/dev/null",
                                                 &st);
        EXPECT_EQ(st, 1) << source;
        EXPECT_NE(err.find("salvora-cli: "), std::string::npos) << err;
    }
}
#endif

TEST(CliScan, CsvAndJsonCarryEveryFileWithTheSameKeys) {
    const std::string image = test::UnpackedImage("c512.img.gz");
    ASSERT_FALSE(image.empty());
    int st = -1;
    const auto csv = Lines(Cli("scan --csv " + test::ShellQuote(image), &st));
    ASSERT_EQ(st, 0);
    ASSERT_FALSE(csv.empty());
    EXPECT_EQ(csv[0],
              "record,sequence,name,short_name,size,resident,mft_cluster,created,modified,mft_changed,"
              "accessed,folder,damaged,state,intact_bytes,overwritten_bytes,overwritten_by,name_source,stream,snapshot");
    EXPECT_EQ(csv.size(), 1u + 13u);
    bool sawChinese = false;
    for (size_t i = 1; i < csv.size(); ++i) {
        if (csv[i].find(",说明.txt,") != std::string::npos) {
            sawChinese = true;
            // Times are UTC, ISO 8601 with seven decimals.
            EXPECT_NE(csv[i].find("/资料,0,"), std::string::npos) << csv[i];
            EXPECT_NE(csv[i].find("Z,"), std::string::npos);
        }
    }
    EXPECT_TRUE(sawChinese);

    const auto json = Lines(Cli("scan --json " + test::ShellQuote(image), &st));
    ASSERT_EQ(st, 0);
    EXPECT_EQ(json.size(), 13u);
    for (const auto& l : json) {
        EXPECT_EQ(l.front(), '{');
        EXPECT_EQ(l.back(), '}');
        for (const char* key : {"\"record\":", "\"sequence\":", "\"name\":", "\"short_name\":", "\"size\":",
                                "\"resident\":", "\"mft_cluster\":", "\"created\":", "\"modified\":",
                                "\"mft_changed\":", "\"accessed\":", "\"folder\":", "\"damaged\":",
                                "\"state\":", "\"intact_bytes\":", "\"overwritten_bytes\":", "\"overwritten_by\":",
                                "\"name_source\":\"file_name\"", "\"stream\":\"\""})
            EXPECT_NE(l.find(key), std::string::npos) << key;
    }
    if (!test::RunCommand("command -v python3").empty()) {
        EXPECT_EQ(test::RunCommand(std::string(SALVORA_CLI_PATH) + " scan --json " + test::ShellQuote(image) +
                                   " | python3 -c 'import json,sys; [json.loads(l) for l in sys.stdin]; "
                                   "print(\"ok\")'"),
                  "ok\n");
    }
}

// A listing of several blocks of rows (they are formatted on several
// threads): every row once, in one order whatever the form, each with its
// own state. With --check-content the states go into the rows before the
// listing, without it while the listing is formatted: both must agree.
TEST(CliScan, ManyRowsComeOutOnceEachInOneOrderWithTheirStates) {
    const std::string image = test::UnpackedImage("attrlist_amp.img.gz");
    ASSERT_FALSE(image.empty());
    int st = -1;
    const auto json = Lines(Cli("scan --json " + test::ShellQuote(image), &st));
    ASSERT_EQ(st, 0);
    ASSERT_GT(json.size(), 2u * 4096u);
    auto records = [](const std::vector<std::string>& lines, char sep) {
        std::vector<std::string> out;
        for (const auto& l : lines) {
            const size_t at = l.starts_with("{\"record\":") ? 10 : 0;
            out.push_back(l.substr(at, l.find(sep, at) - at));
        }
        return out;
    };
    const auto order = records(json, ',');
    EXPECT_EQ(std::set<std::string>(order.begin(), order.end()).size(), order.size());
    auto csv = Lines(Cli("scan --csv " + test::ShellQuote(image), &st));
    ASSERT_FALSE(csv.empty());
    csv.erase(csv.begin());
    EXPECT_EQ(records(csv, ','), order);
    EXPECT_EQ(records(Lines(Cli("scan " + test::ShellQuote(image), &st)), '\t').size(), order.size());

    const auto checked = Lines(Cli("scan --json --check-content " + test::ShellQuote(image), &st));
    ASSERT_EQ(checked.size(), json.size());
    size_t damaged = 0;
    for (size_t i = 0; i < json.size(); ++i) {
        std::string without = checked[i];
        const size_t at = without.find(",\"content\":");
        ASSERT_NE(at, std::string::npos) << without;
        without.erase(at, without.find(',', at + 1) - at);
        EXPECT_EQ(without, json[i]);
        damaged += json[i].find("\"state\":\"damaged\"") != std::string::npos;
    }
    ASSERT_GT(damaged, 0u);
    ASSERT_LT(damaged, json.size());

    // A filter lets through the same rows, and says how many on stderr.
    EXPECT_EQ(Lines(Cli("scan --csv --state damaged " + test::ShellQuote(image), &st)).size(), 1 + damaged);
#ifndef _WIN32
    const std::string shown = test::RunCommand(std::string(SALVORA_CLI_PATH) + " scan --state damaged " +
                                                   test::ShellQuote(image) + " 2>&1 >/dev/null | tail -n 1");
    EXPECT_NE(shown.find("符合条件: " + std::to_string(damaged) + "\n"), std::string::npos) << shown;
#endif
}

// --stream reads the MFT twice and prints the files as the second walk
// finds them: the same listing, stderr and exit code as without it, in
// every form, with the content check, a filter on the states and streams.
TEST(CliScan, StreamPrintsTheSameListing) {
    const char* images[] = {"overwrite_c4096.img.gz", "attrlist_amp.img.gz", "folders.img.gz", "streams.img.gz",
                            "fragmented_mft.img.gz"};
    const char* forms[] = {"--csv", "--json --check-content", "", "--csv --streams",
                           "--json --state overwritten,partly_overwritten,damaged"};
    for (const char* name : images) {
        const std::string image = test::UnpackedImage(name);
        ASSERT_FALSE(image.empty()) << name;
        for (const char* form : forms) {
            SCOPED_TRACE(std::string(name) + " " + form);
            const std::string args = std::string("scan ") + form + " " + test::ShellQuote(image);
            const test::CliRun once = test::RunCli(args);
            const test::CliRun twice = test::RunCli(args + " --stream");
            EXPECT_EQ(once.status, 0);
            EXPECT_EQ(twice.status, once.status);
            EXPECT_EQ(twice.out, once.out);
            EXPECT_EQ(twice.err, once.err);
        }
    }
}

TEST(CliOutput, HostileNamesAreEscaped) {
    struct Case {
        std::string in, terminal, csv, json;
    } cases[] = {
        {"plain.txt", "plain.txt", "plain.txt", "\"plain.txt\""},
        {"a\x1b[2Jb", "a\\x1B[2Jb", "a\\x1B[2Jb", "\"a\\u001b[2Jb\""},
        {"x,y\"z", "x,y\"z", "\"x,y\"\"z\"", "\"x,y\\\"z\""},
        {"line\nbreak", "line\\x0Abreak", "\"line\nbreak\"", "\"line\\nbreak\""},
        {"back\\slash", "back\\\\slash", "back\\\\slash", "\"back\\\\slash\""},
        {"c1\xc2\x9b" "31m", "c1\\u009B31m", "c1\\u009B31m", "\"c1\\u009b31m\""},
        {"bell\x07,del\x7f", "bell\\x07,del\\x7F", "\"bell\\x07,del\\x7F\"", "\"bell\\u0007,del\\u007f\""},
        {"\xc2\x80\xc2\x9f\xc2\xa0", "\\u0080\\u009F\xc2\xa0", "\\u0080\\u009F\xc2\xa0", "\"\\u0080\\u009f\xc2\xa0\""},  // C1 ends at U+009F
        {"报告.txt", "报告.txt", "报告.txt", "\"报告.txt\""},
        // Not UTF-8 (a Linux file name may be anything): JSON must stay valid.
        {"bad\xff\xfe.txt", "bad\\xFF\\xFE.txt", "bad\\xFF\\xFE.txt", "\"bad\xEF\xBF\xBD\xEF\xBF\xBD.txt\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cli::EscapeForTerminal(c.in), c.terminal) << c.in;
        EXPECT_EQ(cli::CsvField(c.in), c.csv) << c.in;
        std::string scratch = "left over";  // the listing's shortcut for plain names must agree
        EXPECT_EQ(cli::CsvFieldView(c.in, scratch), c.csv) << c.in;
        EXPECT_EQ(cli::JsonString(c.in), c.json) << c.in;
        std::string json = "{\"a\":";  // and the listing's JSON shortcut
        cli::AppendJsonString(json, c.in);
        EXPECT_EQ(json, "{\"a\":" + c.json) << c.in;
    }
    // The shortcut's table of bytes that need nothing, byte by byte.
    for (int b = 0; b < 256; ++b) {
        const std::string in = std::string("a") + static_cast<char>(b) + "z";
        std::string scratch;
        EXPECT_EQ(cli::CsvFieldView(in, scratch), cli::CsvField(in)) << "byte " << b;
    }
}

}  // namespace
}  // namespace salvora
