// SPDX-License-Identifier: GPL-3.0-or-later
// Deleted files that hold data but lost the usual way to be listed: named
// data streams, records whose names are gone (cleared, or dropped with an
// extension record and left in its slack), and files with two names. On
// streams.img (tests/data/make_streams_fixture.sh): each is listed as it
// should be and recovered byte for byte, checked against the hashes taken
// through the mount and against The Sleuth Kit's icat.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "core/recovery/recover.h"
#include "core/scan/record_names.h"
#include "fixtures.h"
#include "recovery_test_util.h"

#ifndef SALVORA_CLI_PATH
#define SALVORA_CLI_PATH "salvora-cli"
#endif

namespace salvora {
namespace {

using namespace test;

struct StreamRow {
    uint64_t record = 0;
    std::string name, stream, attrId;
    uint64_t size = 0;
    std::string sha256;
};

std::vector<StreamRow> ReadStreams() {
    std::vector<StreamRow> rows;
    std::ifstream in(std::string(SALVORA_TEST_DATA_DIR) + "/streams.streams.tsv");
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        std::istringstream f(line);
        StreamRow r;
        std::string rec, size;
        std::getline(f, rec, '\t');
        std::getline(f, r.name, '\t');
        std::getline(f, r.stream, '\t');
        std::getline(f, r.attrId, '\t');
        std::getline(f, size, '\t');
        std::getline(f, r.sha256, '\t');
        r.record = std::stoull(rec);
        r.size = std::stoull(size);
        rows.push_back(r);
    }
    return rows;
}

// Rows with their states, as the window and the command-line tool get them.
class StateSink final : public CollectSink {
public:
    void OnRecoverability(RecoverabilityReport&& r) override {
        ApplyRecoverability(files, r);
        report = std::move(r);
    }
    RecoverabilityReport report;
};

std::vector<DeletedFileInfo> Scan(const Volume& v, bool streams, RecoverabilityReport* report = nullptr) {
    StateSink sink;
    ScanOptions o;
    o.streams = streams;
    (void)ScanMFT(v, sink, nullptr, o);
    if (report) *report = std::move(sink.report);
    return std::move(sink.files);
}

const DeletedFileInfo* Find(const std::vector<DeletedFileInfo>& files, uint64_t record, const std::string& stream) {
    for (const auto& f : files)
        if (f.RecordNumber == record && StreamName(f) == stream) return &f;
    return nullptr;
}

class EveryFile : public ::testing::Test {
protected:
    void SetUp() override {
        image = UnpackedImage("streams.img.gz");
        if (image.empty()) SALVORA_NEEDS("streams.img.gz");
        auto p = PrepareVolume(image);
        ASSERT_TRUE(p.ok()) << p.failure.reason;
        volume = std::move(p.volume);
    }
    std::string image;
    std::unique_ptr<Volume> volume;
};

TEST_F(EveryFile, StreamsAreRowsOfTheirOwnAndComeBackByteForByte) {
    const auto files = Scan(*volume, true);
    const auto streams = ReadStreams();
    ASSERT_EQ(streams.size(), 19u);
    const bool haveIcat = !RunCommand("command -v icat").empty();
    TempDir out;
    for (const auto& s : streams) {
        SCOPED_TRACE(s.name + ":" + s.stream);
        const DeletedFileInfo* f = Find(files, s.record, s.stream);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->FileName, s.name + ":" + s.stream);
        EXPECT_EQ(BaseName(*f), s.name);
        EXPECT_EQ(f->Size, s.size);
        const DeletedFileInfo* main = Find(files, s.record, "");
        ASSERT_NE(main, nullptr);
        EXPECT_EQ(f->Folder, main->Folder);
        const RecoverOutcome r = RecoverToFolder(*volume, *f, out.path().string());
        ASSERT_TRUE(r.ok) << r.error.message;
        EXPECT_EQ(FileNameOf(r.path), s.name + "_" + s.stream);
        EXPECT_FALSE(r.renamed);
        const std::string sha = Sha256OfFile(r.path);
        EXPECT_EQ(sha, s.sha256);
        if (haveIcat && s.attrId != "-") {
            const std::string icat = "icat " + ShellQuote(image) + " " + std::to_string(s.record) + "-128-" +
                                     s.attrId + " | sha256sum";
            EXPECT_EQ(RunCommand(icat).substr(0, 64), sha) << "icat disagrees";
        }
    }
    // Without the option only the files' main data is listed.
    const auto plain = Scan(*volume, false);
    for (const auto& f : plain) EXPECT_EQ(f.StreamNameBytes, 0u) << f.FileName;
    EXPECT_EQ(files.size(), plain.size() + streams.size());
}

TEST_F(EveryFile, NamelessRecordsAreNamedAfterRecordAndContent) {
    const auto files = Scan(*volume, false);
    std::map<std::string, ManifestRow> manifest;
    for (const auto& r : ReadManifest("streams")) manifest[r.name] = r;
    struct Want {
        const char* original;
        const char* listed;
        NameSource from;
        const char* folder;
    };
    // A record without names names no folder either: it goes where files go
    // whose folder is no longer known ("?/" in the path column).
    for (const Want& w : {Want{"cleared.jpg", "文件79.jpg", NameSource::Record, "?/"},
                          Want{"cleared.png", "文件80.png", NameSource::Record, "?/"},
                          // Its name went with a freed extension record, where it stays after the end marker.
                          Want{"crowd.dat", "crowd.dat", NameSource::Slack, "/keep"}}) {
        SCOPED_TRACE(w.original);
        const ManifestRow& row = manifest.at(w.original);
        const DeletedFileInfo* f = FindRecord(files, row.record);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->FileName, w.listed);
        EXPECT_EQ(f->NameFrom, w.from);
        EXPECT_EQ(f->Folder.ShownText(), w.folder);
        EXPECT_EQ(f->State, FileState::Intact);
        EXPECT_EQ(f->Size, row.size);
        TempDir out;
        const RecoverOutcome r = RecoverToFolder(*volume, *f, out.path().string());
        ASSERT_TRUE(r.ok) << r.error.message;
        EXPECT_EQ(Sha256OfFile(r.path), row.sha256);
    }
}

TEST_F(EveryFile, FileWithTwoNamesIsListedOnceUnderItsWin32Name) {
    const auto files = Scan(*volume, true);
    const DeletedFileInfo* f = nullptr;
    int rows = 0;
    for (const auto& x : files)
        if (x.RecordNumber == 78) ++rows, f = &x;
    ASSERT_EQ(rows, 1);
    EXPECT_EQ(f->FileName, "Hard Linked File.txt");
    EXPECT_EQ(f->ShortName, "HARDLI~1.TXT");
    EXPECT_EQ(f->Links, 2u);
    EXPECT_EQ(OtherNames(*volume, *f), std::vector<std::string>{"/links/second name.txt"});
    // A file of one name has no others; nor has a record reused since.
    EXPECT_TRUE(OtherNames(*volume, *FindRecord(files, 66)).empty());
    DeletedFileInfo reused = *f;
    ++reused.Sequence;
    EXPECT_TRUE(OtherNames(*volume, reused).empty());
}

TEST_F(EveryFile, CommandLineMarksNameSourceAndStreamAndRecoversStreams) {
    const std::string q = ShellQuote(image);
    int st = -1;
    const std::string csv = RunCommand(std::string(SALVORA_CLI_PATH) + " scan --csv --streams " + q + " 2>/dev/null", &st);
    ASSERT_EQ(st, 0);
    EXPECT_NE(csv.find(",overwritten_by,name_source,stream,snapshot\n"), std::string::npos);
    // The row of `name`: its folder and what follows the damaged column
    // (state, bytes, owners, name source, stream), or "" when there is none.
    auto tail = [&csv](const std::string& name) {
        std::istringstream in(csv);
        for (std::string l; std::getline(in, l);) {
            std::vector<std::string> f;
            std::istringstream ls(l);
            for (std::string x; std::getline(ls, x, ',');) f.push_back(x);
            if (l.back() == ',') f.push_back("");
            if (f.size() != 20 || f[2] != name) continue;
            std::string t = f[11];
            for (size_t i = 13; i + 1 < f.size(); ++i) t += "," + f[i];  // not the snapshot, last
            return t;
        }
        return std::string();
    };
    EXPECT_EQ(tail("multi.bin:Zone.Identifier"), "/,intact,65,0,,file_name,Zone.Identifier");
    // Each stream's bytes are its own, not those of the file's main data.
    EXPECT_EQ(tail("multi.bin:big"), "/,intact,50000,0,,file_name,big");
    EXPECT_EQ(tail("multi.bin"), "/,intact,9000,0,,file_name,");
    EXPECT_EQ(tail("文件79.jpg"), "/$OrphanFiles,intact,25622,0,,record,");
    EXPECT_EQ(tail("crowd.dat"), "/keep,intact,600,0,,slack,");
    EXPECT_EQ(tail("crowd.dat:tail"), "/keep,intact,30000,0,,slack,tail");
    // A filter on the name takes the file's streams with it.
    const std::string some =
        RunCommand(std::string(SALVORA_CLI_PATH) + " scan --csv --streams --name multi.bin " + q + " 2>/dev/null", &st);
    EXPECT_EQ(std::count(some.begin(), some.end(), '\n'), 1 + 4) << some;
    const std::string json = RunCommand(std::string(SALVORA_CLI_PATH) + " scan --json " + q + " 2>/dev/null", &st);
    EXPECT_EQ(json.find("\"stream\":\"note\""), std::string::npos);  // streams only when asked for
    EXPECT_NE(json.find("\"name_source\":\"record\",\"stream\":\"\",\"snapshot\":null}"), std::string::npos);

    TempDir out;
    RunCommand(std::string(SALVORA_CLI_PATH) + " recover " + q + " --to " + ShellQuote(out.path().string()) +
                   " --record 66 --streams --quiet",
               &st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(Sha256OfFile((out.path() / "one.txt_note").string()), ReadStreams()[0].sha256);
    EXPECT_TRUE(std::filesystem::exists(out.path() / "one.txt"));

    // Filters take a stream's row by its file's name; with the original
    // folders, a stream is a file of its own beside its file, and a
    // nameless record's data goes where files of no known folder go.
    TempDir kept;
    RunCommand(std::string(SALVORA_CLI_PATH) + " recover " + q + " --to " + ShellQuote(kept.path().string()) +
                   " --all --state recoverable --streams --keep-folders --quiet",
               &st);
    EXPECT_EQ(st, 0);  // the one overwritten file is left out
    std::vector<std::string> written;
    for (const auto& e : std::filesystem::recursive_directory_iterator(kept.path()))
        if (e.is_regular_file()) written.push_back(Utf8Text(e.path().lexically_relative(kept.path())));
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written.size(), 5u + 19u) << ::testing::PrintToString(written);
    for (const auto& s : ReadStreams())
        EXPECT_EQ(Sha256OfFile(kept.File((s.name == "crowd.dat" ? "keep/" : "") + s.name + "_" + s.stream)), s.sha256)
            << s.name << ":" << s.stream;
    std::map<std::string, ManifestRow> manifest;
    for (const auto& r : ReadManifest("streams")) manifest[r.name] = r;
    EXPECT_EQ(Sha256OfFile(kept.File("$OrphanFiles/文件79.jpg")), manifest.at("cleared.jpg").sha256);
    EXPECT_EQ(Sha256OfFile(kept.File("$OrphanFiles/文件80.png")), manifest.at("cleared.png").sha256);
    EXPECT_EQ(Sha256OfFile(kept.File("keep/crowd.dat")), manifest.at("crowd.dat").sha256);
}

}  // namespace
}  // namespace salvora
