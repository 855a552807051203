// SPDX-License-Identifier: GPL-3.0-or-later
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
    "usage: salvora-cli recover SOURCE --to DIR (--all | --record N... | --name PATTERN)\n"
    "                           [--keep-times] [--json] [--progress | --quiet]\n"
    "\n"
    "Writes deleted files of the NTFS volume SOURCE into the folder DIR, which\n"
    "must exist and must not lie on SOURCE. Existing files are never replaced:\n"
    "a taken name gets \" (2)\", \" (3)\", ... before its extension.\n"
    "  --all            every deleted file\n"
    "  --record N       the deleted file in MFT record N (repeatable)\n"
    "  --name PATTERN   deleted files whose name matches PATTERN (* and ?,\n"
    "                   case-insensitive)\n"
    "  --keep-times     give the files their creation, access and modification times\n"
    "  --json           one JSON object per file and line: record, name, path,\n"
    "                   ok, error, unreadable_bytes (the summary goes to stderr)\n"
    "  --progress       show the progress on stderr even when it is not a terminal\n"
    "  --quiet          never show the progress\n"
    "Ctrl+C stops: the file in hand is removed, the summary goes to stderr.\n"
    "Exit codes: 0 every file recovered, 1 the source could not be prepared or\n"
    "the target was refused, 2 bad usage, 3 some files failed, 130 stopped.\n";

struct Options {
    std::string source, folder, pattern;
    std::vector<uint64_t> records;
    bool all = false, keepTimes = false, json = false;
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
            if (!value(o.folder)) return Usage("--to needs a folder");
        } else if (a == "--name") {
            if (!value(o.pattern)) return Usage("--name needs a pattern");
        } else if (a == "--record") {
            std::string n;
            uint64_t rec = 0;
            if (!value(n)) return Usage("--record needs a number");
            auto [p, ec] = std::from_chars(n.data(), n.data() + n.size(), rec);
            if (ec != std::errc() || p != n.data() + n.size()) return Usage("not a record number: ", n);
            o.records.push_back(rec);
        } else if (a == "--all") {
            o.all = true;
        } else if (a == "--keep-times") {
            o.keepTimes = true;
        } else if (a == "--json") {
            o.json = true;
        } else if (a == "--progress") {
            o.progress = ProgressLine::Mode::Forced;
        } else if (a == "--quiet") {
            o.progress = ProgressLine::Mode::Hidden;
        } else if (a.size() > 1 && a[0] == '-') {
            return Usage("unknown option ", a);
        } else if (o.source.empty()) {
            o.source = a;
        } else {
            return Usage("more than one source: ", a);
        }
    }
    if (o.source.empty()) return Usage("no source");
    if (o.folder.empty()) return Usage("no target folder (--to DIR)");
    if (!o.all && o.records.empty() && o.pattern.empty()) return Usage("nothing chosen (--all, --record or --name)");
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
                                (!m_opt.pattern.empty() && MatchNamePattern(m_opt.pattern, f.FileName));
            if (chosen) files.push_back(std::move(f));
        }
    }
    std::vector<DeletedFileInfo> files;

private:
    const Options& m_opt;
    ProgressLine& m_progress;
    std::set<uint64_t> m_records;
};

// A record asked for by number is read on its own: no need to walk the MFT.
bool ExamineOne(const Volume& v, uint64_t record, DeletedFileInfo& out) {
    const auto pos = v.RecordPosition(record);
    auto off = CheckedMul(record, v.recordSize);
    if (!pos || !off || record >= v.mftRecordCount) return false;
    std::vector<std::byte> rec(v.recordSize);
    if (!v.ReadMftBytes(*off, rec)) return false;
    const VolumeRecordReader reader(v);  // names and extents kept in extension records
    if (!ExamineRecord(rec, record, out, &reader)) return false;
    out.RecordOffset = *pos;
    return true;
}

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
        std::fprintf(stderr, "salvora-cli: %s: %s (%s)\n", EscapeForTerminal(o.source).c_str(),
                     prepared.failure.userMessage.c_str(), EscapeForTerminal(prepared.failure.reason).c_str());
        return kExitPrepareFailed;
    }
    const Volume& volume = *prepared.volume;
    if (auto ok = CheckTargetFolder(volume, o.folder); !ok) {
        const Error& e = ok.error();
        if (e.code == ErrorCode::Refused)
            std::fprintf(stderr, "salvora-cli: %s: %s\n", EscapeForTerminal(o.folder).c_str(), msg::kTargetOnSource);
        else
            std::fprintf(stderr, "salvora-cli: %s: target folder unusable (%s)\n",
                         EscapeForTerminal(o.folder).c_str(), EscapeForTerminal(e.message).c_str());
        return kExitPrepareFailed;
    }

    ProgressLine progress(o.progress);
    std::vector<DeletedFileInfo> files;
    std::vector<uint64_t> missing;  // records asked for that hold no deleted file
    if (!o.all && o.pattern.empty()) {
        for (uint64_t rec : o.records) {
            DeletedFileInfo f;
            if (ExamineOne(volume, rec, f)) files.push_back(std::move(f));
            else missing.push_back(rec);
        }
    } else {
        Collector sink(o, progress);
        progress.Begin(volume.mftRecordCount);
        (void)ScanMFT(volume, sink, &StopFlag());
        progress.Clear();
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
        const RecoverOutcome r = RecoverToFolder(volume, files[i], o.folder, ropt);
        bytesBefore += files[i].Size;
        progress.Clear();
        PrintOutcome(o, files[i], r);
        counts.Add(r.ok);
    }
    progress.Clear();
    if (StopRequested()) {
        const std::string summary = "salvora-cli: recovery stopped\n" + RecoverySummary(counts, true) + "\n";
        std::fputs(summary.c_str(), stderr);
        return kExitStopped;
    }
    for (uint64_t rec : missing) {
        DeletedFileInfo f;
        f.RecordNumber = rec;
        RecoverOutcome r;
        r.error = Error::Make(ErrorCode::NotFound, "no deleted file in this record");
        PrintOutcome(o, f, r);
        counts.Add(false);
    }
    const std::string summary = RecoverySummary(counts) + "\n";
    std::fputs(summary.c_str(), o.json ? stderr : stdout);
    return counts.failed ? kExitSomeFailed : kExitOk;
}

}  // namespace salvora::cli
