// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/filter_args.h"

namespace salvora::cli {

// Shared option lines that scan and recover include in their own --help text.
const char* const kFilterUsage =
    "  --name PATTERN   文件名与 PATTERN 相符(可用 * 和 ?，不区分大小写)\n"
    "  --path PATTERN   原文件夹与 PATTERN 相符(如 /Photos*；/ 与 \\ 相同；\n"
    "                   原文件夹已无法确定的部分写作 ?)\n"
    "  --type GROUP     文件类型: image 图片, document 文档, spreadsheet 表格,\n"
    "                   presentation 演示文稿, archive 压缩包, audio 音频, video 视频,\n"
    "                   program 程序, other 其他\n"
    "  --min-size N     大小至少 N 字节(可加 K、M、G、T)\n"
    "  --max-size N     大小至多 N 字节\n"
    "  --since DATE     修改时间不早于 DATE(YYYY-MM-DD[ HH:MM[:SS]]，本地时间；末尾加 Z 为UTC)\n"
    "  --until DATE     修改时间不晚于 DATE(只写日期时包括当天)\n"
    "  --state LIST     文件状态，用逗号分隔: intact, partly_overwritten, overwritten,\n"
    "                   maybe_overwritten, no_data, damaged, unknown, incomplete, in_snapshot；\n"
    "                   recoverable 为除 overwritten 以外的所有状态\n";

// Returns NotOurs without touching i, `filter` or `error`, so the caller can try its own options
// on the same argument.
FilterArg ParseFilterArg(const Args& args, size_t& i, FileFilter& filter, std::string& error) {
    const std::string& a = args[i];
    static const char* const kOptions[] = {"--name", "--path", "--type", "--min-size",
                                           "--max-size", "--since", "--until", "--state"};
    bool ours = false;
    // Exact match only: a joined form such as "--name=x" is not recognised and comes back as
    // NotOurs.
    for (const char* o : kOptions) ours = ours || a == o;
    if (!ours) return FilterArg::NotOurs;
    // On a missing value, i still points at the option itself.
    if (i + 1 >= args.size()) {
        error = a + " 后面需要一个值";
        return FilterArg::Bad;
    }
    // i moves onto the value before it is checked, so after Bad it points at the value, not the
    // option.
    const std::string& v = args[++i];
    // Every error message starts with the option name, e.g. "--min-size: " followed by the
    // parser's message.
    auto fail = [&](const Error& e) {
        error = a + ": " + e.message;
        return FilterArg::Bad;
    };
    if (a == "--name") {
        filter.name = v;
    } else if (a == "--path") {
        filter.path = v;
    } else if (a == "--type") {
        TypeGroup g{};
        if (!TypeGroupFromName(v, g)) return fail(Error::Make(ErrorCode::InvalidArgument, "不是文件类型: " + v));
        filter.type = g;
    } else if (a == "--min-size" || a == "--max-size") {
        const auto n = ParseSizeArg(v);
        if (!n) return fail(n.error());
        (a == "--min-size" ? filter.minSize : filter.maxSize) = *n;
    } else if (a == "--since" || a == "--until") {
        // The flag is true only for --until, telling the date parser that the value is an upper
        // bound.
        const auto t = ParseDateArg(v, a == "--until");
        if (!t) return fail(t.error());
        (a == "--since" ? filter.since : filter.until) = *t;
    } else {
        const auto s = ParseStatesArg(v);
        if (!s) return fail(s.error());
        filter.states = *s;
    }
    return FilterArg::Taken;
}

}  // namespace salvora::cli
