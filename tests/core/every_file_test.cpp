// SPDX-License-Identifier: GPL-3.0-or-later
// Deleted files that hold data but lost the usual way to be listed: named
// data streams, records whose names are gone (cleared, or dropped with an
// extension record and left in its slack), and files with two names. On
// streams.img (tests/data/make_streams_fixture.sh): each is listed as it
// should be and recovered byte for byte, checked against the hashes taken
// through the mount and against The Sleuth Kit's icat.
#include <gtest/gtest.h>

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

std::vector<DeletedFileInfo> Scan(const Volume& v, bool streams) {
    CollectSink sink;
    ScanOptions o;
    o.streams = streams;
    (void)ScanMFT(v, sink, nullptr, o);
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
    for (const Want& w : {Want{"cleared.jpg", "文件79.jpg", NameSource::Record, "?"},
                          Want{"cleared.png", "文件80.png", NameSource::Record, "?"},
                          // Its name went with a freed extension record, where it stays after the end marker.
                          Want{"crowd.dat", "crowd.dat", NameSource::Slack, "/keep"}}) {
        SCOPED_TRACE(w.original);
        const ManifestRow& row = manifest.at(w.original);
        const DeletedFileInfo* f = FindRecord(files, row.record);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->FileName, w.listed);
        EXPECT_EQ(f->NameFrom, w.from);
        EXPECT_EQ(f->Folder.Text(), w.folder);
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
    EXPECT_NE(csv.find(",damaged,name_source,stream\n"), std::string::npos);
    EXPECT_NE(csv.find(",multi.bin:Zone.Identifier,"), std::string::npos);
    EXPECT_NE(csv.find(",0,file_name,Zone.Identifier\n"), std::string::npos);
    EXPECT_NE(csv.find(",文件79.jpg,"), std::string::npos);
    EXPECT_NE(csv.find(",?,0,record,\n"), std::string::npos);
    EXPECT_NE(csv.find(",/keep,0,slack,\n"), std::string::npos);
    const std::string json = RunCommand(std::string(SALVORA_CLI_PATH) + " scan --json " + q + " 2>/dev/null", &st);
    EXPECT_EQ(json.find("\"stream\":\"note\""), std::string::npos);  // streams only when asked for
    EXPECT_NE(json.find("\"name_source\":\"record\",\"stream\":\"\"}"), std::string::npos);

    TempDir out;
    RunCommand(std::string(SALVORA_CLI_PATH) + " recover " + q + " --to " + ShellQuote(out.path().string()) +
                   " --record 66 --streams --quiet",
               &st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(Sha256OfFile((out.path() / "one.txt_note").string()), ReadStreams()[0].sha256);
    EXPECT_TRUE(std::filesystem::exists(out.path() / "one.txt"));
}

}  // namespace
}  // namespace salvora
