// SPDX-License-Identifier: GPL-3.0-or-later
// The sweep of free clusters over a real volume (tests/data/carve): files of
// every format written by ntfs-3g, deleted, their records reused by new
// files; three of them fragmented around live files, a cluster at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "core/carve/crc.h"
#include "core/carve/formats.h"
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

// Every file no record names any more is found at its first cluster with
// its exact size and bytes: the fragmented ones joined across the live
// clusters between their pieces. Small reads put most files across the end
// of a read: they must come out whole all the same.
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
        EXPECT_TRUE(f.complete);
        EXPECT_EQ(f.pieces.size() > 1, e.fragmented);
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
// into a deleted file the MFT scan lists, nor into another find.
TEST_F(CarveVolume, NoFindTouchesALiveOrListedFile) {
    const auto live = LiveClusters();
    ASSERT_FALSE(live.empty());
    const uint64_t bpc = volume->boot.bytesPerCluster;
    std::vector<ClusterExtent> taken;
    for (const CarvedFile& f : Sweep()) {
        std::vector<ClusterExtent> pieces = f.pieces;
        if (pieces.empty()) pieces.push_back({f.cluster, (f.size + bpc - 1) / bpc});
        uint64_t clusters = 0;
        for (const ClusterExtent& p : pieces) {
            clusters += p.count;
            const uint64_t last = p.end() - 1;
            EXPECT_TRUE(bitmap.IsFree(p.first, p.count)) << f.cluster;
            for (const auto& [a, b] : live) EXPECT_TRUE(last < a || p.first > b) << f.cluster << " overlaps " << a;
            for (const auto& e : skip.Extents()) EXPECT_TRUE(last < e.first || p.first >= e.end()) << f.cluster;
            for (const auto& t : taken) EXPECT_TRUE(last < t.first || p.first >= t.end()) << f.cluster;
        }
        taken.insert(taken.end(), pieces.begin(), pieces.end());
        EXPECT_EQ(clusters, (f.size + bpc - 1) / bpc) << f.cluster;
    }
}

// An unreadable cluster costs the file that starts there and nothing else:
// the chunk that holds it (whether read ahead or not) is read again cluster
// by cluster, and the sweep goes on past it.
TEST_F(CarveVolume, AnUnreadableClusterCostsOnlyItsFile) {
    const auto expected = Manifest();
    const auto lost = std::find_if(expected.begin(), expected.end(), [](const Expected& e) { return !e.fragmented; });
    ASSERT_NE(lost, expected.end());
    const uint64_t bpc = volume->boot.bytesPerCluster;
    volume->source = std::make_shared<test::FailingSource>(volume->source, lost->cluster * bpc, (lost->cluster + 1) * bpc);
    std::vector<Expected> kept;
    for (const Expected& e : expected)
        if (e.cluster != lost->cluster) kept.push_back(e);
    for (const size_t readBytes : {size_t{4} << 20, size_t{8} << 10}) {
        SCOPED_TRACE("reads of " + std::to_string(readBytes) + " bytes");
        SweepOptions o;
        o.readBytes = readBytes;
        const auto finds = Sweep(o);
        EXPECT_EQ(stats.unreadableClusters, 1u);
        for (const CarvedFile& f : finds) EXPECT_NE(f.cluster, lost->cluster);
        CheckFinds(kept, finds);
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

// Files planted in free clusters of the fixture, each at a cluster of a
// stretch of free clusters cleared first; the finds of a sweep by cluster.
class PlantedFiles : public ::testing::Test {
protected:
    void SetUp() override {
        mv = test::LoadMemoryVolume("carve/carve.img.gz");
        if (!mv.volume) SALVORA_NEEDS("carve.img.gz");
        auto map = LoadFreeSpaceMap(*mv.volume);
        ASSERT_TRUE(map.has_value());
        bitmap = std::move(*map);
        bpc = mv.volume->boot.bytesPerCluster;
        for (auto e = bitmap.NextFreeExtent(0); e; e = bitmap.NextFreeExtent(e->lcn + e->length))
            if (e->length >= 24) first = e->lcn;
        ASSERT_NE(first, 0u);
        std::fill_n(Cluster(0), 24 * bpc, std::byte{0});
    }
    static std::vector<std::byte> Sample(const char* name) {
        return test::ReadFileBytes(test::UnpackedImage("carve/carve_samples.tar.gz", name));
    }
    std::vector<std::byte>::iterator Cluster(uint64_t k) {
        return mv.image->data().begin() + static_cast<ptrdiff_t>((first + k) * bpc);
    }
    // The first `bytes` of `data` (all when 0) at cluster `k` of the stretch.
    void Plant(uint64_t k, const std::vector<std::byte>& data, uint64_t bytes = 0) {
        std::copy_n(data.begin(), bytes ? bytes : data.size(), Cluster(k));
    }
    // Finds by their cluster in the stretch.
    std::map<uint64_t, CarvedFile> Sweep() {
        std::map<uint64_t, CarvedFile> finds;
        SweepFreeClusters(*mv.volume, bitmap, ClusterSet{}, [&](const CarvedFile& f) {
            EXPECT_TRUE(finds.empty() || f.cluster > finds.rbegin()->first + first) << "finds out of cluster order";
            if (f.cluster >= first && f.cluster < first + 24) finds[f.cluster - first] = f;
        });
        return finds;
    }

    test::MemoryVolume mv;
    ntfs::VolumeBitmap bitmap;
    uint64_t bpc = 0, first = 0;
};

// Files written over the tail of a deleted file whose end its header only
// declares: each is found whole, and the outer one is cut where the first
// of them begins. No two finds overlap.
TEST_F(PlantedFiles, FindsInsideADeclaredSpanCutIt) {
    struct Inner {
        const char* name;
        uint64_t at;
    };
    struct Case {
        const char* outer;
        uint64_t ownClusters;
        std::vector<Inner> inner;
    };
    const Case cases[] = {
        {"tone.wav", 2, {{"image.webp", 2}, {"anim.gif", 3}, {"progressive.jpg", 5}}},
        {"data.sqlite", 2, {{"sheet.xls", 2}, {"photo.jpg", 5}}},
        {"hello.exe", 2, {{"tone.ogg", 2}}},   // a checksum that no longer sums
        {"image.bmp", 1, {{"tagged.mp3", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outer);
        std::fill_n(Cluster(0), 24 * bpc, std::byte{0});
        const auto outer = Sample(c.outer);
        ASSERT_GT(outer.size(), c.inner.back().at * bpc);  // all inside its span
        Plant(0, outer, c.ownClusters * bpc);
        for (const Inner& i : c.inner) Plant(i.at, Sample(i.name));
        const auto finds = Sweep();
        ASSERT_EQ(finds.count(0), 1u);
        EXPECT_FALSE(finds.at(0).complete);
        EXPECT_EQ(finds.at(0).size, c.ownClusters * bpc);
        for (const Inner& i : c.inner) {
            SCOPED_TRACE(i.name);
            ASSERT_EQ(finds.count(i.at), 1u);
            EXPECT_TRUE(finds.at(i.at).complete);
            EXPECT_EQ(finds.at(i.at).size, Sample(i.name).size());
        }
        EXPECT_EQ(finds.size(), 1 + c.inner.size());
    }
}

// A declared span that holds no complete find of its own stays whole: a
// picture whose end was overwritten, and text, show nothing.
TEST_F(PlantedFiles, ADeclaredSpanWithoutAWholeFindInsideStaysComplete) {
    const auto wav = Sample("tone.wav"), jpg = Sample("photo.jpg");
    Plant(0, wav);
    Plant(3, jpg, bpc);
    const std::string text(600, 'x');
    std::transform(text.begin(), text.end(), Cluster(6), [](char ch) { return std::byte(ch); });
    const auto finds = Sweep();
    ASSERT_EQ(finds.size(), 1u);
    EXPECT_TRUE(finds.at(0).complete);
    EXPECT_EQ(finds.at(0).size, wav.size());
}

// A file whose structure checks its own span is never looked into: a
// stored ZIP entry that is a whole JPEG at a cluster start of the archive.
TEST_F(PlantedFiles, AStructureCheckedSpanIsNotLookedInto) {
    const auto jpg = Sample("photo.jpg");
    std::vector<std::byte> zip;
    auto le = [&zip](uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) zip.push_back(std::byte(v >> (8 * i)));
    };
    const uint32_t crc = Crc32(jpg);
    const std::string name = "photo.jpg";
    const uint64_t extra = bpc - 30 - name.size();  // the data begins at the second cluster
    le(0x04034B50, 4), le(20, 2), le(0, 2), le(0, 2), le(0, 4), le(crc, 4), le(jpg.size(), 4), le(jpg.size(), 4);
    le(name.size(), 2), le(extra, 2);
    for (char ch : name) zip.push_back(std::byte(ch));
    le(0xCAFE, 2), le(extra - 4, 2), zip.resize(zip.size() + extra - 4);
    zip.insert(zip.end(), jpg.begin(), jpg.end());
    const uint64_t cd = zip.size();
    le(0x02014B50, 4), le(20, 2), le(20, 2), le(0, 2), le(0, 2), le(0, 4), le(crc, 4), le(jpg.size(), 4);
    le(jpg.size(), 4), le(name.size(), 2), le(0, 2), le(0, 2), le(0, 2), le(0, 2), le(0, 4), le(0, 4);
    for (char ch : name) zip.push_back(std::byte(ch));
    const uint64_t cdSize = zip.size() - cd;
    le(0x06054B50, 4), le(0, 4), le(1, 2), le(1, 2), le(cdSize, 4), le(cd, 4), le(0, 2);
    Plant(0, zip);
    const auto finds = Sweep();
    ASSERT_EQ(finds.size(), 1u);
    EXPECT_EQ(finds.at(0).ext, "zip");
    EXPECT_TRUE(finds.at(0).complete);
    EXPECT_EQ(finds.at(0).size, zip.size());
}

// Real files holding another whole file at a cluster start of their own
// (cover art, an attachment, a Motion JPEG frame, MPEG audio in a WAV, a
// picture in a PE section): one find each, whole, nothing cut.
TEST_F(PlantedFiles, AFileEmbeddedInARealContainerDoesNotCutIt) {
    for (const char* name : {"cover.m4a", "cover.mkv", "mjpeg.avi", "mp3.wav", "picture.exe", "attach.msg"}) {
        SCOPED_TRACE(name);
        const auto file = test::ReadFileBytes(test::UnpackedImage("carve/carve_embedded.tar.gz", name));
        ASSERT_FALSE(file.empty());
        ASSERT_LE(file.size(), 24 * bpc);
        std::fill_n(Cluster(0), 24 * bpc, std::byte{0});
        // What it holds is a whole file to the end rules, at a cluster start
        // (with the zeros that follow it where it is planted).
        std::vector<std::byte> planted(file);
        planted.resize(24 * bpc);
        bool inner = false;
        for (uint64_t at = bpc; at < file.size() && !inner; at += bpc) {
            CarveInput in(ByteSpan(planted).subspan(at));
            const CarveMatch m = CarveAt(in);
            inner = m.format >= 0 && m.end.kind == EndKind::Complete;
        }
        ASSERT_TRUE(inner);
        Plant(0, file);
        const auto finds = Sweep();
        EXPECT_EQ(finds.size(), 1u);
        ASSERT_EQ(finds.count(0), 1u);
        EXPECT_TRUE(finds.at(0).complete);
        EXPECT_EQ(finds.at(0).size, file.size());
    }
}

// Files written a cluster at a time in turns with a live file: each free
// cluster a stretch of its own, the clusters between them allocated. A find
// is joined across them only where its structure goes on (CRCs, the marker
// chain) and then reads back byte for byte; elsewhere it stays partial.
TEST_F(PlantedFiles, JoinsPiecesAcrossAllocatedClustersWhereTheStructureGoesOn) {
    struct Case {
        const char* name;
        bool spoiled;  // its second piece replaced by another file's cluster
        bool listed;   // the clusters between belong to a deleted file the MFT scan lists
    };
    for (const Case c : {Case{"photo.jpg", false, false}, Case{"plain.zip", false, false},
                         Case{"plain.zip", true, false}, Case{"photo.jpg", false, true}}) {
        SCOPED_TRACE(std::string(c.name) + (c.spoiled ? " spoiled" : "") + (c.listed ? " listed" : ""));
        std::fill_n(Cluster(0), 24 * bpc, std::byte{0});
        const auto file = Sample(c.name);
        const uint64_t pieces = (file.size() + bpc - 1) / bpc;
        std::vector<ClusterExtent> free;
        ClusterSet skip;
        for (uint64_t k = 0; k < pieces; ++k) {
            const uint64_t n = std::min<uint64_t>(bpc, file.size() - k * bpc);
            std::copy_n(file.begin() + static_cast<ptrdiff_t>(k * bpc), n, Cluster(2 * k));
            std::fill_n(Cluster(2 * k + 1), bpc, std::byte{0xA5});  // the live file's
            free.push_back({first + 2 * k, 1});
            if (c.listed) {
                free.push_back({first + 2 * k + 1, 1});
                skip.Add(first + 2 * k + 1, 1);
            }
        }
        skip.Normalize();
        if (c.spoiled) std::copy_n(Sample("notes.txt").begin(), bpc, Cluster(2));
        const NextFreeFn next = [&](uint64_t from) -> std::optional<ClusterExtent> {
            for (const ClusterExtent& e : free)
                if (e.end() > from) return ClusterExtent{std::max(from, e.first), e.end() - std::max(from, e.first)};
            return std::nullopt;
        };
        std::map<uint64_t, CarvedFile> finds;
        SweepFreeClusters(*mv.volume, next, skip, [&](const CarvedFile& f) { finds[f.cluster - first] = f; });
        ASSERT_EQ(finds.count(0), 1u);
        const CarvedFile& f = finds.at(0);
        if (c.spoiled || c.listed) {
            EXPECT_FALSE(f.complete);
            EXPECT_TRUE(f.pieces.empty());
            continue;
        }
        EXPECT_TRUE(f.complete);
        EXPECT_EQ(f.size, file.size());
        ASSERT_EQ(f.pieces.size(), pieces);
        for (uint64_t k = 0; k < pieces; ++k) EXPECT_EQ(f.pieces[k].first, first + 2 * k);
        EXPECT_EQ(finds.size(), 1u);  // its later pieces are not looked at again
        MemorySink sink(1u << 20);
        ASSERT_TRUE(ExtractFile(*mv.volume, MakeCarvedRow(*mv.volume, f), sink).ok);
        EXPECT_TRUE(sink.Data() == file);
    }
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
