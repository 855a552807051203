// SPDX-License-Identifier: GPL-3.0-or-later
// The volume's allocation bitmap: counts and free extents over hand-made
// bits (word and byte edges, unknown parts), the bitmap of real volumes
// against The Sleuth Kit's `blkls`, and damaged $Bitmap records.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <sstream>

#include "core/io/byte_source.h"
#include "core/ntfs/fixup.h"
#include "core/ntfs/mft_record.h"
#include "core/ntfs/volume_bitmap.h"
#include "core/scan/data_stream.h"
#include "core/scan/volume.h"
#include "fixtures.h"
#include "recovery_test_util.h"

namespace salvora::ntfs {
namespace {

// 200 clusters: 0-9 allocated, 10-69 free, 70-135 allocated, 136-199 free,
// bits 200-207 (past the volume) set as NTFS leaves them.
VolumeBitmap Sample(std::vector<ClusterExtent> unknown = {}, uint64_t clusters = 200) {
    std::vector<uint8_t> b(26, 0);
    auto set = [&](uint64_t from, uint64_t to) {
        for (uint64_t i = from; i < to; ++i) b[i / 8] |= uint8_t(1u << (i % 8));
    };
    set(0, 10);
    set(70, 136);
    set(200, 208);
    return VolumeBitmap(std::move(b), clusters, std::move(unknown));
}

struct CountCase {
    const char* name;
    uint64_t lcn, length;
    ClusterCount expected;  // free, allocated, unknown
};

class BitmapCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(BitmapCount, CountsEachState) {
    const CountCase& c = GetParam();
    EXPECT_EQ(Sample({{60, 20}}).Count(c.lcn, c.length), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, BitmapCount,
    ::testing::Values(
        CountCase{"Empty", 5, 0, {0, 0, 0}},
        CountCase{"OneAllocated", 9, 1, {0, 1, 0}},
        CountCase{"OneFree", 10, 1, {1, 0, 0}},
        // 0-9 allocated, 10-59 free, 60-79 unknown, 80-135 allocated, 136-199 free.
        CountCase{"Whole", 0, 200, {50 + 64, 10 + 56, 20}},
        CountCase{"InsideUnknown", 62, 3, {0, 0, 3}},
        CountCase{"AcrossWordEdges", 120, 80, {64, 16, 0}},
        CountCase{"PastVolumeEnd", 190, 20, {10, 0, 10}},
        CountCase{"WhollyPastEnd", 500, 7, {0, 0, 7}},
        CountCase{"EndDoesNotFit", 199, UINT64_MAX, {1, 0, UINT64_MAX - 199 - 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VolumeBitmap, StatesAndFreeRangesNeverIncludeUnknownClusters) {
    const VolumeBitmap b = Sample({{60, 20}});
    EXPECT_EQ(b.State(9), ClusterState::Allocated);
    EXPECT_EQ(b.State(10), ClusterState::Free);
    EXPECT_EQ(b.State(65), ClusterState::Unknown);
    EXPECT_EQ(b.State(200), ClusterState::Unknown);  // its bit exists, but past the volume
    EXPECT_TRUE(b.IsFree(10, 50));
    EXPECT_FALSE(b.IsFree(10, 51));    // reaches into the unknown part
    EXPECT_FALSE(b.IsFree(190, 11));   // reaches past the volume
    EXPECT_FALSE(b.Complete());

    std::vector<ClusterExtent> extents;
    for (auto e = b.NextFreeExtent(0); e; e = b.NextFreeExtent(e->lcn + e->length)) extents.push_back(*e);
    EXPECT_EQ(extents, (std::vector<ClusterExtent>{{10, 50}, {136, 64}}));
    EXPECT_EQ(b.NextFreeExtent(150), (ClusterExtent{150, 50}));
    EXPECT_EQ(b.NextFreeExtent(200), std::nullopt);
}

TEST(VolumeBitmap, ShortBitmapLeavesTheRestUnknown) {
    // 26 bytes reach 208 clusters; the volume has 1000.
    const VolumeBitmap b = Sample({}, 1000);
    EXPECT_EQ(b.CoveredClusters(), 208u);
    EXPECT_EQ(b.Count(0, 1000), (ClusterCount{60 + 64, 10 + 66 + 8, 792}));
    EXPECT_EQ(b.State(500), ClusterState::Unknown);
    // Bits 200-207 are set: the last extent stops at 200 and none follows.
    EXPECT_EQ(b.NextFreeExtent(136), (ClusterExtent{136, 64}));
    EXPECT_EQ(b.NextFreeExtent(200), std::nullopt);
    EXPECT_EQ(VolumeBitmap().Count(0, 3), (ClusterCount{0, 0, 3}));
}

// Every cluster of the volume as The Sleuth Kit's blkls sees it ('a' or 'f').
std::string TskAllocation(const std::string& image) {
    std::istringstream in(test::RunCommand("blkls -l -e " + test::ShellQuote(image) + " 2>/dev/null"));
    std::string line, out;
    while (std::getline(in, line)) {
        const auto bar = line.find('|');
        if (bar == std::string::npos || bar + 1 >= line.size() || !isdigit(static_cast<unsigned char>(line[0])))
            continue;
        if (std::stoull(line.substr(0, bar)) != out.size()) return "";  // not in order: unusable
        out += line[bar + 1];
    }
    return out;
}

class BitmapOnFixture : public ::testing::TestWithParam<const char*> {};

TEST_P(BitmapOnFixture, AgreesWithTheSleuthKitOnEveryCluster) {
    const std::string image = test::UnpackedImage(std::string(GetParam()) + ".img.gz");
    if (image.empty()) SALVORA_NEEDS(GetParam());
#ifdef _WIN32
    GTEST_SKIP() << "The Sleuth Kit runs on Linux only; the Linux run compares with blkls";
#endif
    if (!test::HaveTool("blkls")) SALVORA_NEEDS("blkls");
    auto prepared = PrepareVolume(image);
    ASSERT_TRUE(prepared.ok());
    const VolumeRecordReader reader(*prepared.volume);
    const BitmapLoad load = LoadVolumeBitmap(reader);
    EXPECT_TRUE(load.recordUsable);
    EXPECT_FALSE(load.damaged);
    EXPECT_TRUE(load.bitmap.Complete());

    const std::string tsk = TskAllocation(image);
    ASSERT_EQ(tsk.size(), load.bitmap.VolumeClusters());
    uint64_t freeClusters = 0;
    for (uint64_t c = 0; c < tsk.size(); ++c) {
        const ClusterState want = tsk[c] == 'a' ? ClusterState::Allocated : ClusterState::Free;
        ASSERT_EQ(load.bitmap.State(c), want) << "cluster " << c;
        freeClusters += want == ClusterState::Free;
    }
    EXPECT_EQ(load.bitmap.Count(0, tsk.size()).free, freeClusters);
    uint64_t walked = 0;
    for (auto e = load.bitmap.NextFreeExtent(0); e; e = load.bitmap.NextFreeExtent(e->lcn + e->length)) {
        ASSERT_EQ(std::min(tsk.find_first_not_of('f', e->lcn), tsk.size()), e->lcn + e->length);
        walked += e->length;
    }
    EXPECT_EQ(walked, freeClusters);
}

INSTANTIATE_TEST_SUITE_P(Images, BitmapOnFixture, ::testing::Values("c512", "c4096", "c65536"));

void Store64(MutableByteSpan s, uint32_t at, uint64_t v) {
    for (int i = 0; i < 8; ++i) s[at + i] = std::byte(static_cast<uint8_t>(v >> (8 * i)));
}

// The cluster c4096 keeps its $Bitmap in.
uint64_t BitmapLcn() {
    auto prepared = PrepareVolume(test::UnpackedImage("c4096.img.gz"));
    const VolumeRecordReader reader(*prepared.volume);
    std::vector<std::byte> rec(prepared.volume->recordSize);
    EXPECT_TRUE(reader.ReadRecord(kBitmapRecord, rec));
    ApplyFixups(rec);
    const DataStream d = CollectDataStream(rec, kBitmapRecord, &reader);
    EXPECT_EQ(d.runs.size(), 1u);
    return d.runs.empty() ? 0 : d.runs[0].lcn;
}

// Record 6 of a fixture, edited in memory; `edit` gets the record (fix-ups
// in place, so only bytes away from sector ends may change) and the offset
// of its unnamed $DATA.
BitmapLoad LoadEdited(const std::function<void(MutableByteSpan, uint32_t)>& edit,
                      std::vector<std::pair<uint64_t, uint64_t>> badBytes = {}) {
    const std::string image = test::UnpackedImage("c4096.img.gz");
    auto bytes = test::ReadFileBytes(image);
    auto prepared = PrepareVolume(image);
    const Volume& v = *prepared.volume;
    const uint64_t pos = *v.RecordPosition(kBitmapRecord);
    MutableByteSpan rec(bytes.data() + pos, v.recordSize);
    AttributeIterator it(rec);
    uint32_t data = 0;
    while (auto a = it.Next())
        if (a->type == kAttrData && a->unnamed()) data = a->offset;
    if (data) edit(rec, data);

    class Bad final : public ByteSource {
    public:
        Bad(std::vector<std::byte> b, std::vector<std::pair<uint64_t, uint64_t>> bad)
            : m(std::move(b)), m_bad(std::move(bad)) {}
        Result<size_t> ReadAt(uint64_t p, std::span<std::byte> out) override {
            for (const auto& [from, to] : m_bad)
                if (p < to && p + out.size() > from) return Error::Make(ErrorCode::ReadFailed, "bad sector", p);
            return m.ReadAt(p, out);
        }
        uint64_t Size() const override { return m.Size(); }
        MemorySource m;
        std::vector<std::pair<uint64_t, uint64_t>> m_bad;
    };
    auto edited = PrepareVolume(std::make_shared<Bad>(std::move(bytes), std::move(badBytes)), "edited");
    const VolumeRecordReader reader(*edited.volume);
    return LoadVolumeBitmap(reader);
}

TEST(VolumeBitmap, DamagedRecordGivesUnknownNeverFree) {
    if (test::UnpackedImage("c4096.img.gz").empty()) SALVORA_NEEDS("c4096.img.gz");
    // 4096 clusters: the bitmap is 512 bytes in one cluster.
    const uint64_t all = 4096;
    const BitmapLoad intact = LoadEdited([](MutableByteSpan, uint32_t) {});
    ASSERT_TRUE(intact.bitmap.Complete());

    // Missing: no FILE signature.
    const BitmapLoad missing = LoadEdited([](MutableByteSpan r, uint32_t) { r[0] = std::byte{'X'}; });
    EXPECT_FALSE(missing.recordUsable);
    EXPECT_EQ(missing.bitmap.Count(0, all), (ClusterCount{0, 0, all}));

    // Shorter than the volume: data and initialized sizes cut to 100 bytes.
    const BitmapLoad shortened = LoadEdited([](MutableByteSpan r, uint32_t a) {
        Store64(r, a + 48, 100);
        Store64(r, a + 56, 100);
    });
    EXPECT_TRUE(shortened.damaged);
    EXPECT_EQ(shortened.bitmap.CoveredClusters(), 800u);
    ClusterCount head = intact.bitmap.Count(0, 800);
    head.unknown = all - 800;
    EXPECT_EQ(shortened.bitmap.Count(0, all), head);

    // Its one run moved past the volume's end (LCN 0x100000 of 4096).
    const BitmapLoad beyond = LoadEdited([](MutableByteSpan r, uint32_t a) {
        const uint32_t runs = a + *LoadU16(r, a + 32);
        const uint8_t list[] = {0x31, 0x01, 0x00, 0x00, 0x10, 0x00};
        for (size_t i = 0; i < sizeof list; ++i) r[runs + i] = std::byte{list[i]};
    });
    EXPECT_TRUE(beyond.damaged);
    EXPECT_EQ(beyond.bitmap.Count(0, all), (ClusterCount{0, 0, all}));

    // Its cluster unreadable.
    const uint64_t lcn = BitmapLcn();
    ASSERT_NE(lcn, 0u);
    const BitmapLoad unreadable = LoadEdited([](MutableByteSpan, uint32_t) {}, {{lcn * 4096, lcn * 4096 + 4096}});
    EXPECT_TRUE(unreadable.damaged);
    EXPECT_EQ(unreadable.bitmap.Count(0, all), (ClusterCount{0, 0, all}));
    EXPECT_EQ(unreadable.bitmap.NextFreeExtent(0), std::nullopt);
}

}  // namespace
}  // namespace salvora::ntfs
