// SPDX-License-Identifier: GPL-3.0-or-later
// Volumes built to make a reader hold, read or write far more than they
// are worth (tests/data: fanout, attrlist_amp, ampw). Each must cost memory
// and work in proportion to the volume, and say what it refused.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <set>

#include "core/recovery/extract.h"
#include "core/scan/data_stream.h"
#include "core/scan/messages.h"
#include "core/scan/scanner.h"
#include "core/scan/volume.h"
#include "fixtures.h"
#include "recovery_test_util.h"

namespace fs = std::filesystem;

namespace salvora {
namespace {

using namespace test;

// UTF-16 units of a UTF-8 text.
size_t Units(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s) n += ((c & 0xC0) != 0x80) + (c >= 0xF0);
    return n;
}

// An image in memory that counts the bytes read from it and fails reads
// touching the given ranges, as a disk with bad sectors does.
class ProbeSource final : public ByteSource {
public:
    ProbeSource(std::vector<std::byte> bytes, std::vector<std::pair<uint64_t, uint64_t>> bad = {})
        : m_image(std::move(bytes)), m_bad(std::move(bad)) {}
    Result<size_t> ReadAt(uint64_t pos, std::span<std::byte> out) override {
        for (const auto& [from, to] : m_bad)
            if (pos < to && pos + out.size() > from) return Error::Make(ErrorCode::ReadFailed, "bad sector", pos);
        bytesRead += out.size();
        return m_image.ReadAt(pos, out);
    }
    uint64_t Size() const override { return m_image.Size(); }
    std::atomic<uint64_t> bytesRead = 0;  // the scan reads from several threads

private:
    MemorySource m_image;
    std::vector<std::pair<uint64_t, uint64_t>> m_bad;
};

std::vector<std::byte> ImageBytes(const std::string& archive) {
    const std::string path = UnpackedImage(archive);
    return path.empty() ? std::vector<std::byte>{} : ReadFileBytes(path);
}

// fanout: 520 nested folders with 255-character Chinese names, 12,000
// deleted files at the bottom. The whole path would be 133,120 UTF-16 units.
TEST(HostileVolumes, DeepFolderIsStoredOnceAndItsTextBounded) {
    const std::string image = UnpackedImage("fanout.img.gz");
    ASSERT_FALSE(image.empty());
    auto prepared = PrepareVolume(image);
    ASSERT_TRUE(prepared.ok()) << prepared.failure.reason;
    const auto files = ScanAll(*prepared.volume);
    ASSERT_EQ(files.size(), 12000u);
    std::set<std::string> texts;
    for (const auto& f : files) {
        EXPECT_TRUE(f.Folder == files.front().Folder) << f.RecordNumber;
        texts.insert(f.Folder.Text());
    }
    ASSERT_EQ(texts.size(), 1u);
    const std::string& text = *texts.begin();
    EXPECT_TRUE(text.starts_with("?/")) << text.substr(0, 40);
    EXPECT_LE(Units(text), kMaxPathUnits);
    EXPECT_GT(Units(text), kMaxPathUnits - 257);  // as many whole components as fit
}

// attrlist_amp: 12,196 deleted files share one 256 KiB attribute list that
// names 1,000 extension records. Followed file by file that is 15 GB of
// reads for a 16 MiB image; the walk's budget keeps it to a few times the MFT.
TEST(HostileVolumes, SharedAttributeListCostsWorkInProportionToTheMft) {
    auto bytes = ImageBytes("attrlist_amp.img.gz");
    ASSERT_FALSE(bytes.empty());
    const uint64_t imageBytes = bytes.size();
    auto source = std::make_shared<ProbeSource>(std::move(bytes));
    auto prepared = PrepareVolume(source, "attrlist_amp");
    ASSERT_TRUE(prepared.ok()) << prepared.failure.reason;
    const auto files = ScanAll(*prepared.volume);
    EXPECT_LT(source->bytesRead, 4 * imageBytes);
    size_t amplified = 0, damaged = 0;
    for (const auto& f : files) {
        if (!f.FileName.starts_with("amp")) continue;
        ++amplified;
        damaged += f.Damaged;
    }
    EXPECT_EQ(amplified, 12196u);
    EXPECT_EQ(damaged, amplified);
}

// Counts what an extraction hands over.
class CountingSink final : public ExtractSink {
public:
    Result<void> Begin(uint64_t) override { return {}; }
    Result<void> Write(ByteSpan d) override {
        bytes += d.size();
        return {};
    }
    Result<void> WriteZeros(uint64_t n) override {
        bytes += n;
        return {};
    }
    Result<void> Finish() override { return {}; }
    uint64_t bytes = 0;
};

// ampw: record 75's $DATA has 151 runs, each mapping the whole 16 MiB
// volume: a 2.4 GB file that used to be written whole and called recovered.
TEST(HostileVolumes, RunsMappingMoreThanTheVolumeStopAtItsSize) {
    const std::string image = UnpackedImage("ampw.img.gz");
    ASSERT_FALSE(image.empty());
    auto prepared = PrepareVolume(image);
    ASSERT_TRUE(prepared.ok()) << prepared.failure.reason;
    const Volume& v = *prepared.volume;
    const auto files = ScanAll(v);
    const DeletedFileInfo* f = FindRecord(files, 75);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->Damaged);
    EXPECT_GT(f->Size, 100 * v.volumeBytes);
    for (const auto& other : files) EXPECT_EQ(other.Damaged, other.RecordNumber == 75) << other.FileName;
    CountingSink sink;
    const ExtractOutcome r = ExtractFile(v, *f, sink);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error.code, ErrorCode::BadRunList);
    EXPECT_EQ(sink.bytes, v.volumeBytes);
}

TEST(HostileVolumes, RunsOverreachingTheVolume) {
    using ntfs::Run;
    struct Case {
        const char* name;
        std::vector<Run> runs;
        uint64_t volumeClusters;
        bool beyond, twice;
    } cases[] = {
        {"Fits", {{0, 10, 5}, {5, 20, 5}}, 100, false, false},
        {"FillsTheVolumeExactly", {{0, 0, 60}, {60, 60, 40}}, 100, false, false},
        {"OneClusterMore", {{0, 0, 60}, {60, 60, 41}}, 100, true, false},
        {"HolesCostNothing", {{0, 0, 50, true}, {50, 10, 100}}, 100, false, false},
        {"SameClusterTwice", {{0, 10, 5}, {5, 14, 2}}, 100, false, true},
        {"AdjacentIsFine", {{0, 10, 5}, {5, 15, 2}}, 100, false, false},
        {"UnknownVolumeSize", {{0, 0, 1000}}, 0, false, false},
    };
    for (const auto& c : cases) {
        DataStream d;
        EXPECT_EQ(RunsOverreach(c.runs, c.volumeClusters, d), c.beyond || c.twice) << c.name;
        EXPECT_EQ(d.mapsBeyondVolume, c.beyond) << c.name;
        EXPECT_EQ(d.mapsClustersTwice, c.twice) << c.name;
    }
}

// c4096: boot sector at 0 and its copy in the last sector; $MFT in cluster
// 4 (23 clusters), the mirror of its first records in cluster 2047.
constexpr uint64_t kC4096Bytes = 16 << 20;
constexpr uint64_t kMftPos = 4 * 4096, kMftEnd = kMftPos + 23 * 4096;

TEST(HostileVolumes, UnreadableBootSectorGivesWayToItsCopy) {
    struct Case {
        const char* name;
        std::vector<std::pair<uint64_t, uint64_t>> bad;
        size_t prepend;  // zero bytes before the volume, as a disk holds a partition
        PrepareError kind;
    } cases[] = {
        {"FirstSectorBad", {{0, 512}}, 0, PrepareError::None},
        {"BothCopiesBad", {{0, 512}, {kC4096Bytes - 512, kC4096Bytes}}, 0, PrepareError::BootSectorUnreadable},
        // A partition that ends where its disk ends: its copy is not the disk's.
        {"CopyOfAPartitionAtTheDiskEnd", {}, 1 << 20, PrepareError::NotNtfs},
    };
    const auto image = ImageBytes("c4096.img.gz");
    ASSERT_EQ(image.size(), kC4096Bytes);
    for (const auto& c : cases) {
        std::vector<std::byte> bytes(c.prepend);
        bytes.insert(bytes.end(), image.begin(), image.end());
        auto prepared = PrepareVolume(std::make_shared<ProbeSource>(std::move(bytes), c.bad), c.name);
        if (c.kind != PrepareError::None) {
            ASSERT_FALSE(prepared.ok()) << c.name;
            EXPECT_EQ(prepared.failure.kind, c.kind) << c.name;
            continue;
        }
        ASSERT_TRUE(prepared.ok()) << c.name << ": " << prepared.failure.reason;
        EXPECT_TRUE(prepared.volume->fromBackupBoot);
        EXPECT_EQ(ScanAll(*prepared.volume).size(), ReadManifest("c4096").size()) << c.name;
    }
}

TEST(HostileVolumes, WhollyUnreadableMftIsToldWithTheRecordsLost) {
    auto bytes = ImageBytes("c4096.img.gz");
    ASSERT_FALSE(bytes.empty());
    // Record 0 comes from the mirror; every read of the MFT itself fails.
    auto prepared = PrepareVolume(std::make_shared<ProbeSource>(std::move(bytes),
                                                                std::vector<std::pair<uint64_t, uint64_t>>{{kMftPos, kMftEnd}}),
                                  "c4096");
    ASSERT_TRUE(prepared.ok()) << prepared.failure.reason;
    struct Sink final : ScanSink {
        void OnFiles(std::vector<DeletedFileInfo>&&) override {}
    } sink;
    const ScanStats stats = ScanMFT(*prepared.volume, sink);
    EXPECT_TRUE(stats.MftUnreadable());
    EXPECT_EQ(stats.UnreadableRecords, stats.TotalRecords);
    EXPECT_EQ(stats.UnreadableRecords, 87u);
}

TEST(HostileVolumes, CliTellsOfMftRecordsLost) {
    auto bytes = ImageBytes("c4096.img.gz");
    ASSERT_FALSE(bytes.empty());
    bytes.resize(kMftPos + 75 * 1024);  // records 75 to 86 cut off
    TempDir dir;
    const std::string cut = dir.File("cut.img");
    WriteWholeFile(cut, std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    int status = -1;
    RunCommand(std::string(SALVORA_CLI_PATH) + " scan " + ShellQuote(cut) + " >" + ShellQuote(dir.File("out")) +
                   " 2>" + ShellQuote(dir.File("err")),
               &status);
    const auto errBytes = ReadFileBytes(dir.File("err"));
    const std::string err(reinterpret_cast<const char*>(errBytes.data()), errBytes.size());
    EXPECT_EQ(status, 0);
    EXPECT_NE(err.find(": 12个MFT记录无法读取"), std::string::npos) << err;
}

#ifndef _WIN32
bool UnderAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#endif
#endif
    return false;
}

// recover --all used to keep a copy of the 394 KB folder path per file and
// ran out of 4 GiB; under half a gigabyte of address space it must finish.
TEST(HostileVolumes, RecoverAllOfADeepFolderFitsInBoundedMemory) {
    if (UnderAddressSanitizer()) GTEST_SKIP() << "AddressSanitizer reserves more address space than the bound";
    const std::string image = UnpackedImage("fanout.img.gz");
    ASSERT_FALSE(image.empty());
    TempDir out;
    int status = -1;
    const std::string cmd = "ulimit -v 524288 && " + ShellQuote(SALVORA_CLI_PATH) + " recover " +
                            ShellQuote(image) + " --to " + ShellQuote(out.path().string()) +
                            " --all 2>&1 | tail -n 1";
    const std::string last = RunCommand(cmd, &status);
    EXPECT_EQ(last, "共恢复文件12000个, 成功12000个, 失败0个\n");
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(out.path())) ++n;
    EXPECT_EQ(n, 12000u);
}

// Its listing too: every row's folder is about 96 KiB of text, 1.1 GB in
// all, which must be written as it is made, not gathered first.
TEST(HostileVolumes, ListingOfADeepFolderFitsInBoundedMemory) {
    if (UnderAddressSanitizer()) GTEST_SKIP() << "AddressSanitizer reserves more address space than the bound";
    const std::string image = UnpackedImage("fanout.img.gz");
    ASSERT_FALSE(image.empty());
    for (const std::string form : {"--csv", "--json", "--csv --stream"}) {
        int status = -1;
        const std::string cmd = "ulimit -v 524288 && " + ShellQuote(SALVORA_CLI_PATH) + " scan " + form + " " +
                                ShellQuote(image) + " | wc -l";
        EXPECT_EQ(RunCommand(cmd, &status), form.starts_with("--csv") ? "12001\n" : "12000\n") << form;
    }
}
#endif

}  // namespace
}  // namespace salvora
