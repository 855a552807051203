// SPDX-License-Identifier: GPL-3.0-or-later
// The sweep of free clusters over a real volume (tests/data/carve): files of
// every format written by ntfs-3g, deleted, their records reused by new
// files; three of them fragmented around live files.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "core/carve/sweep.h"
#include "core/recovery/extract.h"
#include "fixtures.h"
#include "recovery_test_util.h"

namespace salvora::carve {
namespace {

struct Expected {
    std::string name;
    uint64_t cluster = 0, size = 0;
    std::string sha256;
    bool fragmented = false;
};

std::vector<Expected> Manifest() {
    std::ifstream f(std::string(SALVORA_TEST_DATA_DIR) + "/carve/carve.manifest.tsv");
    std::vector<Expected> rows;
    std::string line;
    std::getline(f, line);
    while (std::getline(f, line)) {
        std::istringstream in(line);
        Expected e;
        std::string cluster, size, frag;
        std::getline(in, e.name, '\t');
        std::getline(in, cluster, '\t');
        std::getline(in, size, '\t');
        std::getline(in, e.sha256, '\t');
        std::getline(in, frag, '\t');
        e.cluster = std::stoull(cluster);
        e.size = std::stoull(size);
        e.fragmented = frag == "1";
        rows.push_back(e);
    }
    return rows;
}

std::vector<std::pair<uint64_t, uint64_t>> LiveClusters() {
    std::ifstream f(std::string(SALVORA_TEST_DATA_DIR) + "/carve/carve.live.tsv");
    std::vector<std::pair<uint64_t, uint64_t>> out;
    std::string header;
    std::getline(f, header);
    for (uint64_t a, b; f >> a >> b;) out.push_back({a, b});
    return out;
}

class CarveVolume : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string img = test::UnpackedImage("carve/carve.img.gz");
        if (img.empty()) SALVORA_NEEDS("carve.img.gz");
        auto p = PrepareVolume(img);
        ASSERT_TRUE(p.ok()) << p.failure.reason;
        volume = std::move(p.volume);
        deleted = test::ScanAll(*volume);
        for (const auto& f : deleted) AddFileClusters(*volume, f, skip);
        skip.Normalize();
        auto map = LoadFreeSpaceMap(*volume);
        ASSERT_TRUE(map.has_value());
        bitmap = std::move(*map);
    }
    void CheckFinds(const std::vector<Expected>& expected, const std::vector<CarvedFile>& finds);
    std::vector<CarvedFile> Sweep(const SweepOptions& o = {}) {
        std::vector<CarvedFile> finds;
        stats = SweepFreeClusters(*volume, bitmap, skip, [&](const CarvedFile& f) { finds.push_back(f); }, o);
        return finds;
    }

    std::unique_ptr<Volume> volume;
    std::vector<DeletedFileInfo> deleted;
    ClusterSet skip;
    ntfs::VolumeBitmap bitmap;
    SweepStats stats;
};

// Every file no record names any more is found at its first cluster: the
// whole ones with their exact size and bytes, the fragmented ones partial.
// Small reads put most files across the end of a read: they must come out
// whole all the same.
TEST_F(CarveVolume, FindsEveryFileByItsContents) {
    const auto expected = Manifest();
    ASSERT_FALSE(expected.empty());
    for (const auto& f : deleted)
        for (const auto& e : expected) ASSERT_NE(f.FileName, e.name) << "a record still names " << e.name;
    for (const size_t readBytes : {size_t{4} << 20, size_t{8} << 10, size_t{12} << 10}) {
        SCOPED_TRACE("reads of " + std::to_string(readBytes) + " bytes");
        SweepOptions o;
        o.readBytes = readBytes;
        CheckFinds(expected, Sweep(o));
    }
}

void CarveVolume::CheckFinds(const std::vector<Expected>& expected, const std::vector<CarvedFile>& finds) {
    std::map<uint64_t, CarvedFile> byCluster;
    for (const CarvedFile& f : finds) byCluster[f.cluster] = f;
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        const auto it = byCluster.find(e.cluster);
        if (it == byCluster.end()) {
            auto before = byCluster.lower_bound(e.cluster);
            std::string near;
            if (before != byCluster.begin()) {
                --before;
                near = std::to_string(before->first) + " " + std::string(before->second.ext) + " " +
                       std::to_string(before->second.size);
            }
            ADD_FAILURE() << "nothing found at cluster " << e.cluster << "; the find before: " << near;
            continue;
        }
        const CarvedFile& f = it->second;
        if (e.fragmented) {
            EXPECT_FALSE(f.complete);
            continue;
        }
        EXPECT_TRUE(f.complete);
        EXPECT_EQ(f.size, e.size);
        EXPECT_EQ(f.ext, e.name.substr(e.name.rfind('.') + 1));
        const DeletedFileInfo row = MakeCarvedRow(*volume, f);
        EXPECT_EQ(row.Folder.Text(), "(深度扫描)");
        EXPECT_EQ(row.FileName, "簇" + std::to_string(e.cluster) + "." + std::string(f.ext));
        MemorySink sink(1u << 30);
        const ExtractOutcome x = ExtractFile(*volume, row, sink);
        ASSERT_TRUE(x.ok) << x.error.message;
        EXPECT_EQ(test::Sha256(sink.Data()), e.sha256);
    }
    EXPECT_EQ(stats.finds, byCluster.size());
    EXPECT_FALSE(stats.stopped);
}

// Finds lie in free clusters only: none reaches into a live file's, nor
// into a deleted file the MFT scan lists.
TEST_F(CarveVolume, NoFindTouchesALiveOrListedFile) {
    const auto live = LiveClusters();
    ASSERT_FALSE(live.empty());
    const uint64_t bpc = volume->boot.bytesPerCluster;
    for (const CarvedFile& f : Sweep()) {
        const uint64_t last = f.cluster + (f.size + bpc - 1) / bpc - 1;
        EXPECT_TRUE(bitmap.IsFree(f.cluster, last - f.cluster + 1)) << f.cluster;
        for (const auto& [a, b] : live) EXPECT_TRUE(last < a || f.cluster > b) << f.cluster << " overlaps " << a;
        for (const auto& e : skip.Extents()) EXPECT_TRUE(last < e.first || f.cluster >= e.end()) << f.cluster;
    }
}

TEST_F(CarveVolume, StopsWhenAsked) {
    std::atomic<bool> stop{true};
    SweepOptions o;
    o.stop = &stop;
    EXPECT_TRUE(Sweep(o).empty());
    EXPECT_TRUE(stats.stopped);
}

// Progress counts every free cluster once, read or skipped.
TEST_F(CarveVolume, ProgressReachesTheFreeClusters) {
    uint64_t last = 0;
    SweepOptions o;
    o.readBytes = 64 << 10;  // many reads
    o.progress = [&](uint64_t done) {
        EXPECT_GE(done, last);
        last = done;
    };
    Sweep(o);
    const uint64_t free = bitmap.Count(0, bitmap.VolumeClusters()).free;
    EXPECT_EQ(last, free);
    EXPECT_EQ(stats.freeClusters, free);
}

// A find that breaks inside its last cluster leaves that cluster to be
// looked at again: there the next file often begins. Here a GIF of which
// only the first cluster is left, then a whole JAR, in free clusters that
// were never written.
TEST(CarveSweep, TheClusterWhereAPartialFindBrokeIsLookedAtAgain) {
    auto mv = test::LoadMemoryVolume("carve/carve.img.gz");
    if (!mv.volume) SALVORA_NEEDS("carve.img.gz");
    const Volume& v = *mv.volume;
    const auto map = LoadFreeSpaceMap(v);
    ASSERT_TRUE(map.has_value());
    const uint64_t bpc = v.boot.bytesPerCluster;
    uint64_t first = 0;
    for (auto e = map->NextFreeExtent(0); e; e = map->NextFreeExtent(e->lcn + e->length))
        if (e->length >= 4) first = e->lcn;
    ASSERT_NE(first, 0u);
    const auto sample = [](const char* name) {
        return test::ReadFileBytes(test::UnpackedImage("carve/carve_samples.tar.gz", name));
    };
    const auto gif = sample("anim.gif"), jar = sample("app.jar");
    ASSERT_GT(gif.size(), bpc);
    ASSERT_LT(jar.size(), bpc);
    auto& bytes = mv.image->data();
    std::fill_n(bytes.begin() + static_cast<ptrdiff_t>(first * bpc), 4 * bpc, std::byte{0});
    std::copy_n(gif.begin(), bpc, bytes.begin() + static_cast<ptrdiff_t>(first * bpc));
    std::copy(jar.begin(), jar.end(), bytes.begin() + static_cast<ptrdiff_t>((first + 1) * bpc));

    std::map<uint64_t, CarvedFile> finds;
    SweepFreeClusters(v, *map, ClusterSet{}, [&](const CarvedFile& f) { finds[f.cluster] = f; });
    ASSERT_EQ(finds.count(first), 1u);
    EXPECT_EQ(finds[first].ext, "gif");
    EXPECT_FALSE(finds[first].complete);
    ASSERT_EQ(finds.count(first + 1), 1u);
    EXPECT_EQ(finds[first + 1].ext, "jar");
    EXPECT_TRUE(finds[first + 1].complete);
    EXPECT_EQ(finds[first + 1].size, jar.size());
}

// A skip set merges what overlaps or touches.
TEST(CarveClusterSet, MergesOverlappingExtents) {
    ClusterSet s;
    s.Add(10, 5);
    s.Add(0, 3);
    s.Add(12, 10);
    s.Add(22, 1);
    s.Add(40, 0);
    s.Normalize();
    ASSERT_EQ(s.Extents().size(), 2u);
    EXPECT_EQ(s.Extents()[0].first, 0u);
    EXPECT_EQ(s.Extents()[1].first, 10u);
    EXPECT_EQ(s.Extents()[1].count, 13u);
    EXPECT_EQ(s.Clusters(), 16u);
}

}  // namespace
}  // namespace salvora::carve
