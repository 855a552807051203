// SPDX-License-Identifier: GPL-3.0-or-later
// Every deleted file ntfs-3g wrote into a fixture image comes back byte for
// byte: against the hash recorded when the image was made, and against The
// Sleuth Kit's icat wherever that tool can recover the file.
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

#include "core/recovery/extract.h"
#include "core/ntfs/fixup.h"
#include "core/ntfs/mft_record.h"
#include "core/recovery/recover.h"
#include "fixtures.h"
#include "recovery_test_util.h"

namespace salvora {
namespace {

using namespace test;

struct Fixture {
    const char* name;
    uint64_t tskSectorOffset;  // where the NTFS volume starts, for icat -o
};

class RecoverFixture : public ::testing::TestWithParam<Fixture> {};

TEST_P(RecoverFixture, EveryDeletedFileMatchesManifestAndIcat) {
    const Fixture& fx = GetParam();
    const std::string image = UnpackedImage(std::string(fx.name) + ".img.gz");
    if (image.empty()) SALVORA_NEEDS(std::string(fx.name) + ".img.gz");
    const auto rows = ReadManifest(fx.name);
    ASSERT_FALSE(rows.empty());
    auto prepared = PrepareVolume(image);
    ASSERT_TRUE(prepared.ok()) << prepared.failure.reason;
    const auto files = ScanAll(*prepared.volume);
    const bool haveIcat = HaveTool("icat");
#ifndef _WIN32
    // The Sleuth Kit runs on Linux only; the Linux run compares with icat.
    if (!haveIcat && InCi()) FAIL() << "icat (The Sleuth Kit) is missing (CI=true)";
#endif

    TempDir out;
    ASSERT_TRUE(CheckTargetFolder(*prepared.volume, out.path().string()).ok());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name + " (record " + std::to_string(row.record) + ", " + row.kind + ")");
        const DeletedFileInfo* f = FindRecord(files, row.record);
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(f->Size, row.size);
        const RecoverOutcome r = RecoverToFolder(*prepared.volume, *f, out.path().string());
        ASSERT_TRUE(r.ok) << r.error.message;
        EXPECT_EQ(r.unreadableBytes, 0u);
        const std::string sha = Sha256OfFile(r.path);
        EXPECT_EQ(sha, row.sha256);
        if (haveIcat && !row.Has("tsk_limit")) {
            const std::string icat = "icat -r -o " + std::to_string(fx.tskSectorOffset) + " " +
                                     ShellQuote(image) + " " + std::to_string(row.record) + " | sha256sum";
            EXPECT_EQ(RunCommand(icat).substr(0, 64), sha) << "icat disagrees";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Images, RecoverFixture,
                         ::testing::Values(Fixture{"c512", 0}, Fixture{"c4096", 0}, Fixture{"c65536", 0},
                                           Fixture{"fragmented_mft", 0}, Fixture{"big_sparse", 0},
                                           Fixture{"mbr_disk", 4096}, Fixture{"gpt_disk", 4096},
                                           Fixture{"attrlist", 0}, Fixture{"preview", 0}, Fixture{"mft_split", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// scattered.bin: 700 data runs with 699 holes between them, spread by
// ntfs-3g over the base record and the extension records its attribute list
// names (65 for its name, 66 to 68 for later runs).
TEST(RecoverAttributeList, FileComesTogetherFromItsExtents) {
    const std::string image = UnpackedImage("attrlist.img.gz");
    if (image.empty()) SALVORA_NEEDS("attrlist.img.gz");
    auto prepared = PrepareVolume(image);
    ASSERT_TRUE(prepared.ok()) << prepared.failure.reason;
    const Volume& v = *prepared.volume;
    ManifestRow row;
    for (const auto& r : ReadManifest("attrlist"))
        if (r.name == "scattered.bin") row = r;
    ASSERT_EQ(row.record, 64u);

    // What the scan would note for it, from the base record.
    DeletedFileInfo f;
    f.RecordNumber = row.record;
    f.RecordOffset = *v.RecordPosition(row.record);
    f.Size = row.size;
    f.HasData = true;
    std::vector<std::byte> rec(v.recordSize);
    ASSERT_TRUE(v.source->ReadExact(f.RecordOffset, rec).ok());
    ntfs::ApplyFixups(rec);
    f.Sequence = ntfs::ParseRecordHeader(rec)->sequence;
    ntfs::AttributeIterator it(rec);
    while (auto a = it.Next())
        if (a->type == ntfs::kAttrData && a->unnamed() && a->lowestVcn == 0) f.DataOffset = a->offset;

    TempDir out;
    const RecoverOutcome r = RecoverToFolder(v, f, out.path().string());
    ASSERT_TRUE(r.ok) << r.error.message;
    EXPECT_EQ(Sha256OfFile(r.path), row.sha256);
}

#ifndef _WIN32
// huge.bin: 4 GiB, nearly all holes. Its holes stay holes on the target, so
// it costs only its data there, not 4 GiB of zeros.
TEST(RecoverSparse, HolesStayHolesOnTheTarget) {
    const std::string image = UnpackedImage("big_sparse.img.gz");
    if (image.empty()) GTEST_SKIP() << "big_sparse fixture missing";
    auto prepared = PrepareVolume(image);
    ASSERT_TRUE(prepared.ok()) << prepared.failure.reason;
    const std::vector<DeletedFileInfo> files = ScanAll(*prepared.volume);
    const DeletedFileInfo* huge = FindRecord(files, 67);
    ASSERT_TRUE(huge);
    TempDir out;
    const RecoverOutcome r = RecoverToFolder(*prepared.volume, *huge, out.path().string());
    ASSERT_TRUE(r.ok) << r.error.message;
    struct stat st {};
    ASSERT_EQ(::stat(r.path.c_str(), &st), 0);
    EXPECT_EQ(static_cast<uint64_t>(st.st_size), huge->Size);
    // The image itself is a few MiB: the data cannot need more than that.
    EXPECT_LT(static_cast<uint64_t>(st.st_blocks) * 512, uint64_t{64} << 20);
}
#endif

// What a file puts on the target: a sparse file its stored clusters (counted
// from what the fixture scripts wrote, and for sparse.bin from istat's
// cluster list), a compressed one its full size (it is written decompressed).
struct WriteCase {
    const char* image;
    uint64_t record;
    uint64_t bytes;
};

class BytesToWriteOf : public ::testing::TestWithParam<WriteCase> {};

TEST_P(BytesToWriteOf, StoredClustersOnly) {
    const WriteCase& c = GetParam();
    const std::string image = UnpackedImage(std::string(c.image) + ".img.gz");
    if (image.empty()) SALVORA_NEEDS(std::string(c.image) + ".img.gz");
    auto prepared = PrepareVolume(image);
    ASSERT_TRUE(prepared.ok()) << prepared.failure.reason;
    const std::vector<DeletedFileInfo> files = ScanAll(*prepared.volume);
    const DeletedFileInfo* f = FindRecord(files, c.record);
    ASSERT_TRUE(f);
    EXPECT_EQ(BytesToWrite(*prepared.volume, *f), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Files, BytesToWriteOf,
    ::testing::Values(WriteCase{"c4096", 71, 100},                 // tiny.txt, resident
                      WriteCase{"c4096", 79, 19 * 4096},           // sparse.bin: 64 KiB + 10000 bytes of 5 MB
                      WriteCase{"c4096", 81, 200000},              // log.txt, compressed into 10 clusters
                      WriteCase{"big_sparse", 67, 65 * 4096}),     // huge.bin: 4 x 64 KiB of 4 GiB, one unaligned
    [](const auto& info) { return std::string(info.param.image) + "_" + std::to_string(info.param.record); });

// Windows-made volumes. A shadow-copy store whose initialized size is 0 must
// come out as zeros, although its first cluster holds older data.
TEST(RecoverWindowsImage, BytesPastInitializedSizeAreZeros) {
    const std::string disk = UnpackedImage("shared:dfir_ntfs_vss_1_vol.tar.gz", "vss_1_vol.raw");
    if (disk.empty()) SALVORA_NEEDS("shared:dfir_ntfs_vss_1_vol.tar.gz");
    auto prepared = PrepareVolume(disk);
    ASSERT_TRUE(prepared.ok()) << prepared.failure.reason;
    const auto files = ScanAll(*prepared.volume);
    const DeletedFileInfo* f = FindRecord(files, 42);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->Size, 65536u);

    MemorySink sink(1u << 20);
    const ExtractOutcome r = ExtractFile(*prepared.volume, *f, sink);
    ASSERT_TRUE(r.ok) << r.error.message;
    EXPECT_EQ(sink.Data(), std::vector<std::byte>(65536));

    // The stale cluster really holds something else: what the zeros replace.
    std::vector<std::byte> stale(prepared.volume->boot.bytesPerCluster);
    ASSERT_TRUE(prepared.volume->source->ReadExact(2012ull * stale.size(), stale).ok());
    EXPECT_NE(stale, std::vector<std::byte>(stale.size()));
}

TEST(RecoverWindowsImage, EmptyCompressedFileGivesEmptyFile) {
    const std::string image = UnpackedImage("shared:go-ntfs_test.ntfs.dd.gz");
    if (image.empty()) SALVORA_NEEDS("shared:go-ntfs_test.ntfs.dd.gz");
    auto prepared = PrepareVolume(image);
    ASSERT_TRUE(prepared.ok()) << prepared.failure.reason;
    const auto files = ScanAll(*prepared.volume);
    const DeletedFileInfo* f = FindRecord(files, 37);
    ASSERT_NE(f, nullptr);
    TempDir out;
    const RecoverOutcome r = RecoverToFolder(*prepared.volume, *f, out.path().string());
    ASSERT_TRUE(r.ok) << r.error.message;
    EXPECT_EQ(r.path, out.File("deleted.bin"));
    EXPECT_TRUE(ReadFileBytes(r.path).empty());
}

}  // namespace
}  // namespace salvora
