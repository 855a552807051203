// SPDX-License-Identifier: GPL-3.0-or-later
// Extraction from a volume that is damaged or has changed since the scan,
// and into targets that fail. The c4096 fixture is held in memory and its
// bytes changed to play each case.
#ifndef _WIN32
#include <sys/mount.h>
#endif

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/ntfs/mft_record.h"
#include "core/ntfs/run_list.h"
#include "core/recovery/extract.h"
#include "core/recovery/recover.h"
#include "fixtures.h"
#include "record_builder.h"
#include "recovery_test_util.h"
#include "core/scan/scanner.h"

namespace salvora {
namespace {

using namespace test;

constexpr uint64_t kSmallBin = 73;  // c4096: small.bin, 5000 bytes in 2 clusters
constexpr uint64_t kBigBin = 75;    // c4096: big.bin, 1 MiB

class ExtractFaults : public ::testing::Test {
protected:
    void SetUp() override {
        mv = LoadMemoryVolume("c4096.img.gz");
        if (!mv.volume) SALVORA_NEEDS("c4096.img.gz");
        small = *FindRecord(mv.files, kSmallBin);
        big = *FindRecord(mv.files, kBigBin);
        original = Extract(small).data;
        ASSERT_EQ(original.size(), 5000u);
    }

    struct Got {
        ExtractOutcome outcome;
        std::vector<std::byte> data;
    };
    Got Extract(const DeletedFileInfo& f, const ExtractOptions& o = {}) {
        MemorySink sink(UINT64_MAX);
        Got g{ExtractFile(*mv.volume, f, sink, o), {}};
        g.data = sink.Take();
        return g;
    }
    // Bytes of the image at the record of `f`, offset `off` from its start.
    std::byte* RecordByte(const DeletedFileInfo& f, uint64_t off) {
        return mv.image->data().data() + f.RecordOffset + off;
    }
    std::byte* DataAttrByte(const DeletedFileInfo& f, uint64_t off) { return RecordByte(f, f.DataOffset + off); }
    void Poke(std::byte* at, std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) *at++ = std::byte(b);
    }
    void Poke64(std::byte* at, uint64_t v) {
        for (int i = 0; i < 8; ++i) at[i] = std::byte((v >> (8 * i)) & 0xFF);
    }
    // Puts a record built by hand where small.bin's lies; `f` becomes the
    // file a scan lists from it.
    void PlaceRecord(const std::vector<std::byte>& rec, DeletedFileInfo& f) {
        ASSERT_LE(rec.size(), mv.volume->recordSize);
        std::copy(rec.begin(), rec.end(), RecordByte(small, 0));
        std::vector<std::byte> copy(rec.begin(), rec.end());
        ASSERT_TRUE(ExamineRecord(copy, small.RecordNumber, f));
        f.RecordOffset = small.RecordOffset;
    }
    std::vector<ntfs::Run> RunsOf(const DeletedFileInfo& f) {
        auto rec = ReadDeletedRecord(*mv.volume, f);
        ntfs::AttributeIterator it(*rec);
        while (auto a = it.Next())
            if (a->offset == f.DataOffset) return *ntfs::DecodeRunList(ntfs::RunListBytes(*rec, *a));
        return {};
    }

    MemoryVolume mv;
    DeletedFileInfo small, big;
    std::vector<std::byte> original;
};

// The record changed after the scan: nothing may be written under this name.
struct ReusedCase {
    const char* name;
    uint64_t offset;                  // in the record
    std::vector<uint8_t> bytes;
};

class RecordChanged : public ExtractFaults, public ::testing::WithParamInterface<ReusedCase> {};

TEST_P(RecordChanged, FailsWithoutCreatingTarget) {
    const ReusedCase& c = GetParam();
    for (size_t i = 0; i < c.bytes.size(); ++i) *RecordByte(small, c.offset + i) = std::byte(c.bytes[i]);
    TempDir out;
    const RecoverOutcome r = RecoverToFolder(*mv.volume, small, out.path().string());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error.code, ErrorCode::Reused) << r.error.message;
    EXPECT_EQ(r.error.offset, small.RecordOffset + (c.offset == 0 ? 0 : c.offset));
    EXPECT_TRUE(r.path.empty());
    EXPECT_TRUE(std::filesystem::is_empty(out.path().string()));
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordChanged,
                         ::testing::Values(ReusedCase{"signature_overwritten", 0, {'B', 'A', 'A', 'D'}},
                                           ReusedCase{"in_use_again", 22, {0x01, 0x00}},
                                           ReusedCase{"sequence_changed", 16, {0x09, 0x00}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExtractFaults, DataAttributeMovedCountsAsReused) {
    DeletedFileInfo moved = small;
    moved.DataOffset += 8;
    EXPECT_EQ(Extract(moved).outcome.error.code, ErrorCode::Reused);
}

// A resident value that claims more bytes than its record holds: the scan
// lists the file as damaged with size 0; recovering it must not pass an
// empty file off as the recovered one.
TEST_F(ExtractFaults, ResidentValuePastItsRecordFailsAsDamaged) {
    const DeletedFileInfo* tiny = FindRecord(mv.files, 71);  // tiny.txt, 100 bytes in its record
    ASSERT_TRUE(tiny && tiny->Resident);
    const DeletedFileInfo f = ClaimResidentLength(mv, *tiny, 4000);
    EXPECT_TRUE(f.Damaged);
    EXPECT_EQ(f.Size, 0u);
    TempDir out;
    const RecoverOutcome r = RecoverToFolder(*mv.volume, f, out.path().string());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error.code, ErrorCode::BadAttribute);
    EXPECT_EQ(r.error.message, "记录已损坏");
    EXPECT_TRUE(r.path.empty());
    EXPECT_TRUE(std::filesystem::is_empty(out.path().string()));
    // Extracting the file as first listed (100 bytes) fails the same way.
    EXPECT_EQ(Extract(*tiny).outcome.error.message, "记录已损坏");
}

// Runs that point where there is nothing to read: zeros, the rest written,
// the file failed with the count of unreadable bytes.
TEST_F(ExtractFaults, RunPastEndOfImageGivesZerosAndFails) {
    const uint16_t listOff = static_cast<uint16_t>(*LoadU16(AsBytes(DataAttrByte(small, 32), 2), 0));
    // 2 clusters at cluster 0x10000000 (1 TiB on 4 KiB clusters).
    Poke(DataAttrByte(small, listOff), {0x41, 0x02, 0x00, 0x00, 0x00, 0x10, 0x00});
    const Got g = Extract(small);
    EXPECT_FALSE(g.outcome.ok);
    EXPECT_EQ(g.outcome.error.code, ErrorCode::ReadFailed);
    EXPECT_EQ(g.outcome.unreadableBytes, 5000u);
    EXPECT_EQ(g.data, std::vector<std::byte>(5000));
}

TEST_F(ExtractFaults, RunStraddlingEndOfImageKeepsReadablePart) {
    const uint16_t listOff = static_cast<uint16_t>(*LoadU16(AsBytes(DataAttrByte(small, 32), 2), 0));
    const uint64_t lastCluster = mv.image->Size() / 4096 - 1;
    // Copy the file's first cluster to the image's last one, and point the run there.
    const uint64_t lcn = RunsOf(small).at(0).lcn;
    std::memcpy(mv.image->data().data() + lastCluster * 4096, mv.image->data().data() + lcn * 4096, 4096);
    Poke(DataAttrByte(small, listOff), {0x21, 0x02, static_cast<uint8_t>(lastCluster & 0xFF),
                                        static_cast<uint8_t>(lastCluster >> 8), 0x00});
    const Got g = Extract(small);
    EXPECT_EQ(g.outcome.error.code, ErrorCode::ReadFailed);
    EXPECT_EQ(g.outcome.unreadableBytes, 5000u - 4096u);
    ASSERT_EQ(g.data.size(), 5000u);
    EXPECT_TRUE(std::equal(original.begin(), original.begin() + 4096, g.data.begin()));
    EXPECT_EQ(std::vector<std::byte>(g.data.begin() + 4096, g.data.end()), std::vector<std::byte>(904));
}

// A read error in the middle costs the unreadable cluster only.
TEST_F(ExtractFaults, UnreadableClusterBecomesZerosRestIsWritten) {
    const Got good = Extract(big);
    ASSERT_TRUE(good.outcome.ok);
    const auto runs = RunsOf(big);
    ASSERT_FALSE(runs.empty());
    ASSERT_GE(runs[0].length, 3u);
    const uint64_t bad = (runs[0].lcn + 2) * 4096;  // the file's third cluster
    mv.volume->source = std::make_shared<FailingSource>(mv.image, bad + 512, bad + 1024);
    const Got g = Extract(big);
    EXPECT_FALSE(g.outcome.ok);
    EXPECT_EQ(g.outcome.error.code, ErrorCode::ReadFailed);
    EXPECT_EQ(g.outcome.unreadableBytes, 4096u);
    ASSERT_EQ(g.data.size(), good.data.size());
    std::vector<std::byte> expected = good.data;
    std::fill(expected.begin() + 8192, expected.begin() + 12288, std::byte{0});
    EXPECT_EQ(g.data, expected);
}

TEST_F(ExtractFaults, RunsShorterThanSizeWriteWhatThereIsAndFail) {
    DeletedFileInfo longer = small;
    longer.Size = 3 * 4096 + 1;  // needs 4 clusters, the runs give 2
    Poke64(DataAttrByte(small, 48), longer.Size);
    Poke64(DataAttrByte(small, 56), longer.Size);
    const Got g = Extract(longer);
    EXPECT_FALSE(g.outcome.ok);
    EXPECT_EQ(g.outcome.error.code, ErrorCode::BadRunList);
    EXPECT_EQ(g.outcome.error.expected, 4u);
    EXPECT_EQ(g.outcome.error.actual, 2u);
    ASSERT_EQ(g.data.size(), 8192u);
    EXPECT_TRUE(std::equal(original.begin(), original.end(), g.data.begin()));
}

TEST_F(ExtractFaults, BytesPastInitializedSizeAreZeros) {
    Poke64(DataAttrByte(small, 56), 1000);
    const Got g = Extract(small);
    ASSERT_TRUE(g.outcome.ok) << g.outcome.error.message;
    std::vector<std::byte> expected(original.begin(), original.begin() + 1000);
    expected.resize(5000);
    EXPECT_EQ(g.data, expected);
}

TEST_F(ExtractFaults, EncryptedIsWrittenAsStoredAndReported) {
    Poke(DataAttrByte(small, 12), {0x00, 0x40});
    const Got g = Extract(small);
    EXPECT_FALSE(g.outcome.ok);
    EXPECT_TRUE(g.outcome.encrypted);
    EXPECT_EQ(g.outcome.error.code, ErrorCode::Unsupported);
    EXPECT_EQ(g.data, original);
}

TEST_F(ExtractFaults, CompressionUnitOutOfRangeWritesNothing) {
    Poke(DataAttrByte(small, 12), {0x01, 0x00});
    for (uint8_t unit : {0, 17}) {
        Poke(DataAttrByte(small, 34), {unit});
        const Got g = Extract(small);
        EXPECT_EQ(g.outcome.error.code, ErrorCode::Unsupported);
        EXPECT_EQ(g.outcome.error.offset, small.RecordOffset + small.DataOffset + 34);
        EXPECT_FALSE(g.outcome.targetCreated);
    }
}

// A sink that fails on its n-th write, as a full disk does.
class FullSink final : public ExtractSink {
public:
    explicit FullSink(int failAt) : m_failAt(failAt) {}
    Result<void> Begin(uint64_t) override { return {}; }
    Result<void> Write(ByteSpan d) override {
        if (++writes >= m_failAt) return Error::Make(ErrorCode::WriteFailed, "No space left on device");
        bytes += d.size();
        return {};
    }
    Result<void> WriteZeros(uint64_t n) override {
        if (auto r = Write({}); !r) return r;
        bytes += n;
        return {};
    }
    Result<void> Finish() override { return {}; }
    int writes = 0;
    uint64_t bytes = 0;

private:
    int m_failAt;
};

TEST_F(ExtractFaults, FailedWriteEndsTheFileAsFailed) {
    ExtractOptions o;
    o.bufferBytes = 64 * 1024;  // 16 pieces for the 1 MiB file
    FullSink sink(3);
    const ExtractOutcome r = ExtractFile(*mv.volume, big, sink, o);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error.code, ErrorCode::WriteFailed);
    EXPECT_EQ(sink.writes, 3);  // nothing tried after the failure
    EXPECT_EQ(r.bytesWritten, 2u * 64 * 1024);
}

#ifndef _WIN32  // a tiny tmpfs is a Linux mount
TEST_F(ExtractFaults, TinyFileSystemFillsUp) {
    TempDir mnt;
    if (::mount("tmpfs", mnt.path().string().c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here";
    struct Unmount {
        std::string p;
        ~Unmount() { ::umount2(p.c_str(), MNT_DETACH); }
    } unmount{mnt.path().string()};
    const RecoverOutcome r = RecoverToFolder(*mv.volume, big, mnt.path().string());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error.code, ErrorCode::NoSpace) << r.error.message;
    EXPECT_EQ(r.path, mnt.File("big.bin"));
    EXPECT_EQ(FailureReason(r), "目标磁盘空间不足");
}
#endif

TEST_F(ExtractFaults, StopEndsTheFile) {
    std::atomic<bool> stop{true};
    ExtractOptions o;
    o.stop = &stop;
    EXPECT_EQ(Extract(big, o).outcome.error.code, ErrorCode::Cancelled);
}

// A stop in the middle of a file abandons it: no partial file is left to
// pass for a recovered one, and the reason says why.
TEST_F(ExtractFaults, StopMidFileRemovesThePartialFile) {
    TempDir dir;
    std::atomic<bool> stop{false};
    uint64_t seen = 0;
    RecoverOptions o;
    o.extract.bufferBytes = 64 * 1024;
    o.extract.stop = &stop;
    o.extract.progress = [&](uint64_t done, uint64_t) {
        seen = done;
        stop.store(true);
    };
    const RecoverOutcome r = RecoverToFolder(*mv.volume, big, dir.path().string(), o);
    EXPECT_GT(seen, 0u);  // the file had been begun
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error.code, ErrorCode::Cancelled);
    EXPECT_TRUE(r.path.empty());
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    EXPECT_EQ(FailureReason(r), "已停止");
}

#ifndef _WIN32  // Windows holds the folder by its path: in use, it cannot be renamed
// The partial file goes from the folder it was written into, held open, even
// when that folder was renamed meanwhile and another took its path: the
// other folder's file of the same name stays.
TEST_F(ExtractFaults, StopRemovesThePartialFileFromTheHeldFolder) {
    namespace fs = std::filesystem;
    TempDir dir;
    const fs::path held = dir.path() / "out", moved = dir.path() / "moved";
    fs::create_directory(held);
    auto folder = platform::TargetFolder::Open(held.string());
    ASSERT_TRUE(folder);
    std::atomic<bool> stop{false};
    RecoverOptions o;
    o.extract.bufferBytes = 64 * 1024;
    o.extract.stop = &stop;
    o.extract.progress = [&](uint64_t, uint64_t) {
        if (stop.exchange(true)) return;
        fs::rename(held, moved);
        fs::create_directory(held);
        std::ofstream(held / "big.bin") << "someone else's file";
    };
    const RecoverOutcome r = RecoverToFolder(*mv.volume, big, *folder, o);
    EXPECT_EQ(r.error.code, ErrorCode::Cancelled);
    EXPECT_TRUE(fs::is_empty(moved));
    EXPECT_EQ(fs::file_size(held / "big.bin"), 19u);
}
#endif

TEST_F(ExtractFaults, OutcomeTellsRenamedFilesAndReasons) {
    TempDir dir;
    const RecoverOutcome first = RecoverToFolder(*mv.volume, small, dir.path().string());
    const RecoverOutcome second = RecoverToFolder(*mv.volume, small, dir.path().string());
    ASSERT_TRUE(first.ok && second.ok);
    EXPECT_FALSE(first.renamed);
    EXPECT_TRUE(second.renamed);
    EXPECT_EQ(FileNameOf(second.path), "small (2).bin");
    // A path the user chose is never "renamed", whatever it is called.
    EXPECT_FALSE(RecoverToPath(*mv.volume, small, dir.File("other.bin")).renamed);

    RecoverOutcome unreadable;
    unreadable.error = Error::Make(ErrorCode::ReadFailed);
    unreadable.unreadableBytes = 4096;
    EXPECT_EQ(FailureReason(unreadable), "读取出错 (4096 字节)");
    RecoverOutcome noFolder;
    noFolder.error = Error::Make(ErrorCode::OpenFailed, "No such file or directory");
    EXPECT_EQ(FailureReason(noFolder), "无法创建文件: No such file or directory");
    RecoverOutcome runs;
    runs.error = Error::Make(ErrorCode::BadRunList);
    EXPECT_EQ(FailureReason(runs), "部分数据已被覆盖");
    EXPECT_EQ(RecoverySummary({3, 2, 1}, true), "已停止。共恢复文件3个, 成功2个, 失败1个");
}

TEST_F(ExtractFaults, MemorySinkRefusesMoreThanItsLimit) {
    MemorySink sink(4999);
    const ExtractOutcome r = ExtractFile(*mv.volume, small, sink);
    EXPECT_EQ(r.error.code, ErrorCode::Unsupported);
    EXPECT_TRUE(sink.Data().empty());
}


// A record whose $DATA lives in extension records only: the scan sees no
// data and a size of 0. An empty file must not pass for the recovered one.
TEST_F(ExtractFaults, DataOnlyThroughAttributeListIsNotAnEmptyFile) {
    // $ATTRIBUTE_LIST entry (32 bytes): type 0x80, length 32, starting VCN 0,
    // held in record 99.
    std::vector<uint8_t> attr(24 + 32, 0);
    attr[4] = static_cast<uint8_t>(attr.size());
    attr[16] = 32;  // value length
    attr[20] = 24;  // value offset
    attr[24] = 0x80;
    attr[28] = 32;
    attr[24 + 16] = 99;
    const auto rec = RecordBuilder(mv.volume->recordSize, 0, small.Sequence).FileName(u"split.bin", 1).Raw(0x20, attr).Build();
    DeletedFileInfo f;
    ASSERT_NO_FATAL_FAILURE(PlaceRecord(rec, f));
    ASSERT_EQ(f.Size, 0u);
    TempDir out;
    const RecoverOutcome r = RecoverToFolder(*mv.volume, f, out.path().string());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error.code, ErrorCode::Unsupported) << r.error.message;
    EXPECT_TRUE(std::filesystem::is_empty(out.path().string()));
}

// A file Windows compressed on its own (compact /exe): a reparse point of
// tag IO_REPARSE_TAG_WOF, its main data all sparse (zeros), the bytes in the
// stream "WofCompressedData". Its zeros must not pass for the file: it fails
// as what it is, and nothing is written.
TEST_F(ExtractFaults, SystemCompressedFileIsNotWrittenAsZeros) {
    std::vector<uint8_t> reparse(24 + 24, 0);
    reparse[4] = static_cast<uint8_t>(reparse.size());
    reparse[16] = 24;  // value length
    reparse[20] = 24;  // value offset
    const uint8_t value[] = {0x17, 0x00, 0x00, 0x80, 16, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    std::copy(std::begin(value), std::end(value), reparse.begin() + 24);
    const uint64_t bpc = mv.volume->boot.bytesPerCluster;
    const auto clusters = static_cast<uint8_t>(16384 / bpc);
    for (const bool wof : {true, false}) {
        SCOPED_TRACE(wof ? "WOF" : "another reparse point");
        if (!wof) reparse[27] = 0xA0;  // IO_REPARSE_TAG_SYMLINK: the sparse file is zeros indeed
        const auto rec = RecordBuilder(mv.volume->recordSize, 0, small.Sequence)
                             .FileName(u"tool.exe", 1)
                             .NonResidentData({0x01, clusters, 0x00}, 16384, 16384, 16384, ntfs::kAttrFlagSparse)
                             .Raw(0xC0, reparse)
                             .ResidentData({1, 2, 3, 4}, u"WofCompressedData")
                             .Build();
        DeletedFileInfo f;
        ASSERT_NO_FATAL_FAILURE(PlaceRecord(rec, f));
        ASSERT_EQ(f.Size, 16384u);
        TempDir out;
        const RecoverOutcome r = RecoverToFolder(*mv.volume, f, out.path().string());
        EXPECT_EQ(r.ok, !wof) << r.error.message;
        EXPECT_EQ(r.systemCompressed, wof);
        if (wof) {
            EXPECT_EQ(r.error.code, ErrorCode::Unsupported);
            EXPECT_EQ(FailureReason(r), "Windows系统压缩文件");
            EXPECT_TRUE(std::filesystem::is_empty(out.path()));
        }
    }
}

// Runs of 2^24 clusters (64 GiB) that a hostile record may state: past the
// end of the volume or holes, plain or compressed. Each ends at once.
class CountingSink final : public ExtractSink {
public:
    Result<void> Begin(uint64_t) override { return {}; }
    Result<void> Write(ByteSpan d) override { return bytes += d.size(), Result<void>(); }
    Result<void> WriteZeros(uint64_t n) override { return bytes += n, Result<void>(); }
    Result<void> Finish() override { return {}; }
    uint64_t bytes = 0;
};

struct HugeCase {
    const char* name;
    std::vector<uint8_t> runList;
    uint16_t flags;
    bool ok;
    bool unreadable;  // every byte unreadable
};

class HugeRuns : public ExtractFaults, public ::testing::WithParamInterface<HugeCase> {};

TEST_P(HugeRuns, EndQuickly) {
    const HugeCase& c = GetParam();
    const uint64_t size = 0xFFFFFFull * 4096;
    const uint16_t listOff = static_cast<uint16_t>(*LoadU16(AsBytes(DataAttrByte(small, 32), 2), 0));
    ASSERT_LE(c.runList.size(), 8u);
    std::copy(c.runList.begin(), c.runList.end(), reinterpret_cast<uint8_t*>(DataAttrByte(small, listOff)));
    Poke(DataAttrByte(small, 12), {static_cast<uint8_t>(c.flags), 0x00});
    Poke(DataAttrByte(small, 34), {4});
    for (uint64_t off : {40, 48, 56}) Poke64(DataAttrByte(small, off), size);
    DeletedFileInfo f = small;
    f.Size = size;
    CountingSink sink;
    const ExtractOutcome r = ExtractFile(*mv.volume, f, sink);
    EXPECT_EQ(r.ok, c.ok) << r.error.message;
    // A run of more clusters than the volume has stops at the volume's size;
    // a hole may be as large as the file says.
    const uint64_t written = c.unreadable ? mv.volume->volumeBytes : size;
    EXPECT_EQ(sink.bytes, written);
    EXPECT_EQ(r.unreadableBytes, c.unreadable ? written : 0);
    if (c.unreadable) {
        EXPECT_EQ(r.error.code, ErrorCode::BadRunList);
        EXPECT_NE(r.error.message.find("more clusters than the volume has"), std::string::npos) << r.error.message;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HugeRuns,
    ::testing::Values(
        // 0xFFFFFF clusters at cluster 0x100000 (4 GiB into a 16 MiB image).
        HugeCase{"past_end", {0x33, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x10, 0x00}, 0x0000, false, true},
        HugeCase{"past_end_compressed", {0x33, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x10, 0x00}, 0x0001, false, true},
        HugeCase{"hole", {0x03, 0xFF, 0xFF, 0xFF, 0x00}, 0x0000, true, false},
        HugeCase{"hole_compressed", {0x03, 0xFF, 0xFF, 0xFF, 0x00}, 0x0001, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace salvora
