// SPDX-License-Identifier: GPL-3.0-or-later
// Damaged and hostile volumes: each must end in a clear preparation failure
// or in a walk that finishes with the bad records passed over. No crash, no
// hang, no allocation sized by a hostile field. The images are the ntfs-3g
// fixtures, cut, overwritten or patched in memory.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/io/byte_source.h"
#include "core/ntfs/fixup.h"
#include "core/ntfs/mft_record.h"
#include "core/scan/messages.h"
#include "core/scan/scanner.h"
#include "core/scan/volume.h"
#include "fixtures.h"
#include "manifest.h"
#include "recovery_test_util.h"

namespace salvora {
namespace {

using Bytes = std::vector<std::byte>;

// c4096.img: 4096-byte clusters, $MFT at cluster 4 in one run of 23
// clusters, $MFTMirr at cluster 2047, 87 records of 1024 bytes in use.
constexpr uint64_t kMftPos = 4 * 4096;
constexpr uint64_t kMirrPos = 2047 * 4096;
constexpr uint32_t kRecord = 1024;
constexpr uint64_t kRecordsInUse = 87;  // $MFT data size / record size
constexpr uint64_t kMappedRecords = 23 * 4096 / kRecord;
constexpr size_t kBackupBoot = 16 * 1024 * 1024 - 512;  // the volume's last sector

const Bytes& C4096() {
    static const Bytes image = test::ReadFileBytes(test::UnpackedImage("c4096.img.gz"));
    return image;
}

PrepareResult Prepare(Bytes bytes) {
    return PrepareVolume(std::make_shared<MemorySource>(std::move(bytes)), "test");
}

// Peak resident memory of this process in KiB, and its reset (Linux: writing
// 5 to clear_refs restarts the peak from the current size).
long PeakRssKiB() {
    std::ifstream in("/proc/self/status");
    std::string key;
    while (in >> key) {
        if (key == "VmHWM:") {
            long kib = 0;
            in >> kib;
            return kib;
        }
    }
    return -1;
}
bool ResetPeakRss() {
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    return static_cast<bool>(out.flush());
}

struct GuardedScan {
    bool finishedInTime = false;
    ScanStats stats;
    std::vector<DeletedFileInfo> files;
    long peakGrowthKiB = 0;  // peak RSS during the scan above the RSS before it
};

// The walk on its own thread with a generous wall-clock limit: a safety net
// so that a hang fails the test instead of stalling the suite. On timeout
// the stop flag ends the walk after the record in hand.
GuardedScan ScanGuarded(const Volume& volume) {
    GuardedScan g;
    const bool peakKnown = ResetPeakRss();
    const long before = PeakRssKiB();
    std::atomic<bool> stop{false};
    test::CollectSink sink;
    auto done = std::async(std::launch::async, [&] { return ScanMFT(volume, sink, &stop); });
    g.finishedInTime = done.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    if (!g.finishedInTime) stop = true;
    g.stats = done.get();
    g.files = std::move(sink.files);
    if (peakKnown) g.peakGrowthKiB = PeakRssKiB() - before;
    return g;
}

// Largest peak growth a scan of these small images may show: the 256 KiB
// read chunk (ScanOptions::chunkBytes), the 256 KiB bound on an attribute
// list and their copies, with room.
constexpr long kMaxPeakGrowthKiB = 96 * 1024;

// ---------------------------------------------------------------------------
// Inputs that are not an NTFS volume at all, or stop before record 0.

struct NotAVolumeCase {
    const char* name;
    Bytes (*make)();
    PrepareError kind;
    const char* message;
    const char* reason;  // after the source's name
};
void PrintTo(const NotAVolumeCase& c, std::ostream* os) { *os << c.name; }


Bytes Cut(const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + static_cast<long>(n)); }

Bytes RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b) x = std::byte(rng() & 0xFF);
    return b;
}

const NotAVolumeCase kNotAVolume[] = {
    {"Empty", [] { return Bytes{}; }, PrepareError::BootSectorUnreadable, msg::kBootSectorReadError,
     msg::kReasonTooShort},
    // A boot sector is 512 bytes; 511 is one short.
    {"CutInsideBootSector", [] { return Cut(C4096(), 511); }, PrepareError::BootSectorUnreadable,
     msg::kBootSectorReadError, msg::kReasonTooShort},
    {"CutAfterBootSector", [] { return Cut(C4096(), 512); }, PrepareError::BadMft, msg::kNotNtfs,
     msg::kReasonTooShort},
    // Record 0 starts at 16384; the mirror at 8 MiB is cut off too.
    {"CutInsideRecordZero", [] { return Cut(C4096(), kMftPos + 700); }, PrepareError::BadMft,
     msg::kNotNtfs, msg::kReasonTooShort},
    {"ZeroFilled", [] { return Bytes(1 << 20); }, PrepareError::NotNtfs, msg::kNotNtfs,
     msg::kReasonNoNtfsSignature},
    {"RandomBytes", [] { return RandomBytes(1 << 20, 7); }, PrepareError::NotNtfs, msg::kNotNtfs,
     msg::kReasonNoNtfsSignature},
    {"FatVolume", [] { return test::ReadFileBytes(test::UnpackedImage("fat.img.gz")); }, PrepareError::NotNtfs,
     msg::kNotNtfs, msg::kReasonNoNtfsSignature},
};

class NotAVolume : public testing::TestWithParam<NotAVolumeCase> {};

TEST_P(NotAVolume, PreparationFailsWithItsMessage) {
    const auto& c = GetParam();
    auto r = Prepare(c.make());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.failure.kind, c.kind) << r.failure.reason;
    EXPECT_STREQ(r.failure.userMessage.c_str(), c.message);
    EXPECT_TRUE(r.failure.reason.ends_with(std::string(": ") + c.reason)) << r.failure.reason;
}

INSTANTIATE_TEST_SUITE_P(ScanRobustness, NotAVolume, testing::ValuesIn(kNotAVolume),
                         [](const auto& info) { return std::string(info.param.name); });

// Random boot sectors that carry the NTFS signature: never a crash; either a
// failure or a volume whose walk ends.
TEST(ScanRobustness, RandomBootSectorsWithSignature) {
    for (uint32_t seed = 0; seed < 300; ++seed) {
        Bytes b = RandomBytes(64 * 1024, seed);
        std::memcpy(b.data() + 3, "NTFS    ", 8);
        auto r = Prepare(std::move(b));
        if (!r.ok()) {
            EXPECT_TRUE(r.failure.kind == PrepareError::NotNtfs || r.failure.kind == PrepareError::BadMft)
                << seed;
            continue;
        }
        auto g = ScanGuarded(*r.volume);
        EXPECT_TRUE(g.finishedInTime) << seed;
    }
}

// ---------------------------------------------------------------------------
// An image cut in the middle of the MFT: the records present are scanned,
// the missing ones counted as unreadable, the walk reaches the end.

TEST(ScanRobustness, ImageCutInsideTheMft) {
    std::set<uint64_t> expected;
    for (const auto& row : test::ReadManifest("c4096")) expected.insert(row.record);
    ASSERT_FALSE(expected.empty());
    // At a record boundary and inside a record (which is then lost whole).
    for (uint64_t cutAt : {kMftPos + 75 * kRecord, kMftPos + 75 * kRecord + 600}) {
        SCOPED_TRACE(cutAt);
        auto r = Prepare(Cut(C4096(), cutAt));
        ASSERT_TRUE(r.ok()) << r.failure.reason;
        auto g = ScanGuarded(*r.volume);
        ASSERT_TRUE(g.finishedInTime);
        EXPECT_EQ(g.stats.RecordsWalked, g.stats.TotalRecords);
        EXPECT_EQ(g.stats.UnreadableRecords, kRecordsInUse - 75);
        std::set<uint64_t> found;
        for (const auto& f : g.files) found.insert(f.RecordNumber);
        std::set<uint64_t> before(expected.begin(), expected.lower_bound(75));
        EXPECT_EQ(found, before);
    }
}

// Random bytes written over MFT records (record 0 included in some rounds).
TEST(ScanRobustness, RandomBytesInsideMftRecords) {
    std::mt19937 rng(20261212);
    for (int round = 0; round < 150; ++round) {
        Bytes img = C4096();
        const uint64_t first = round % 5 == 0 ? 0 : 1;
        for (int k = 0; k < 48; ++k) {
            const uint64_t rec = first + rng() % (kRecordsInUse - first);
            img[kMftPos + rec * kRecord + rng() % kRecord] = std::byte(rng() & 0xFF);
        }
        auto r = Prepare(std::move(img));
        if (!r.ok()) {
            EXPECT_EQ(r.failure.kind, PrepareError::BadMft) << round;
            continue;
        }
        auto g = ScanGuarded(*r.volume);
        ASSERT_TRUE(g.finishedInTime) << round;
        EXPECT_EQ(g.stats.RecordsWalked, g.stats.TotalRecords) << round;
        for (const auto& f : g.files) {
            EXPECT_LT(f.RecordNumber, g.stats.TotalRecords) << round;
            // Resident data said to run past the record cannot be copied
            // from it: the record must at least be flagged.
            if (f.Resident && f.DataOffset + f.Size > kRecord) {
                EXPECT_TRUE(f.Damaged) << round << " record " << f.RecordNumber;
            }
        }
    }
}

// Runs whose cluster counts, times the cluster size, wrap past 2^64 to 0:
// the read of the MFT must still move on, past the hole before a run at a
// VCN near 2^59 and through a run of 2^54 clusters. Found by volume_fuzz
// (tests/data/crashers/volume-fuzz-timeout-readmft-wrap).
TEST(ScanRobustness, MftReadMovesOnWhenByteCountsWrap) {
    struct Case {
        ntfs::Run run;
        bool readable;
    };
    const Case cases[] = {
        {{0x0700000000000001ull, 8, 48, false}, false},  // (VCN - 1) * 1024 wraps to 0
        {{0, 8, uint64_t{1} << 54, false}, true},        // 2^54 * 1024 wraps to 0
    };
    for (const auto& c : cases) {
        Volume v;
        v.source = std::make_shared<MemorySource>(Bytes(64 * 1024));
        v.boot.bytesPerCluster = 1024;
        v.recordSize = kRecord;
        v.mftRuns = {c.run};
        Bytes out(30 * kRecord);
        auto r = v.ReadMftBytes(0, out);
        EXPECT_EQ(r.ok(), c.readable) << c.run.vcn;
        if (!c.readable) {
            EXPECT_EQ(r.error().code, ErrorCode::ReadFailed);
        }
    }
}


// ---------------------------------------------------------------------------
// Hostile boot-sector geometry, one field at a time, on c4096.

struct Patch {
    size_t offset;
    std::vector<uint8_t> bytes;
};

struct GeometryCase {
    const char* name;
    std::vector<Patch> patches;
    PrepareError kind;       // None: the volume prepares and scans
    uint64_t deletedFiles;   // when it prepares
};
void PrintTo(const GeometryCase& c, std::ostream* os) { *os << c.name; }


std::vector<uint8_t> Le64(uint64_t v) {
    std::vector<uint8_t> b(8);
    for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
    return b;
}

// Boot sector offsets: 11 bytes per sector, 13 sectors per cluster, 48 $MFT
// cluster, 56 $MFTMirr cluster, 64 clusters per record.
const GeometryCase kGeometry[] = {
    // 0 stands for the default of 8 sectors, which is this volume's own.
    {"SectorsPerClusterZero", {{13, {0x00}}}, PrepareError::None, 15},
    // 2 sectors (0xFF = 2^1) and 128 sectors: $MFT is then looked for at the
    // wrong place, and so is the mirror.
    {"SectorsPerClusterFF", {{13, {0xFF}}}, PrepareError::BadMft, 0},
    {"SectorsPerCluster80", {{13, {0x80}}}, PrepareError::BadMft, 0},
    // Not a power of two; 2^13 sectors make 4 MiB clusters, above 2 MiB.
    // The copy of the boot sector in the volume's last sector serves then,
    // unless it is just as bad.
    {"SectorsPerClusterE0", {{13, {0xE0}}}, PrepareError::None, 15},
    {"SectorsPerClusterF3", {{13, {0xF3}}}, PrepareError::None, 15},
    {"SectorsPerClusterE0InBothCopies", {{13, {0xE0}}, {kBackupBoot + 13, {0xE0}}}, PrepareError::NotNtfs, 0},
    {"NoSignatureInBothCopies", {{3, {'X'}}, {kBackupBoot + 3, {'X'}}}, PrepareError::NotNtfs, 0},
    {"BytesPerSectorZero", {{11, {0x00, 0x00}}}, PrepareError::None, 15},
    // Unusable record sizes fall back to 1024, which record 0 confirms.
    {"RecordSizeByteZero", {{64, {0x00}}}, PrepareError::None, 15},
    {"RecordSizeByte7F", {{64, {0x7F}}}, PrepareError::None, 15},
    {"RecordSize64KiB", {{64, {0xF0}}}, PrepareError::None, 15},
    // $MFT out of reach: the mirror's copy of record 0 serves.
    {"MftPastTheEnd", {{48, Le64(1u << 20)}}, PrepareError::None, 15},
    {"MftClusterHuge", {{48, Le64(uint64_t{1} << 62)}}, PrepareError::None, 15},
    {"MftAndMirrorPastTheEnd", {{48, Le64(1u << 20)}, {56, Le64(1u << 21)}}, PrepareError::BadMft, 0},
    {"MftAndMirrorHuge", {{48, Le64(~uint64_t{0})}, {56, Le64(uint64_t{1} << 62)}}, PrepareError::BadMft, 0},
};

class HostileGeometry : public testing::TestWithParam<GeometryCase> {};

TEST_P(HostileGeometry, FailsOrScans) {
    const auto& c = GetParam();
    Bytes img = C4096();
    for (const auto& p : c.patches)
        for (size_t i = 0; i < p.bytes.size(); ++i) img[p.offset + i] = std::byte(p.bytes[i]);
    auto r = Prepare(std::move(img));
    if (c.kind != PrepareError::None) {
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.failure.kind, c.kind) << r.failure.reason;
        EXPECT_STREQ(r.failure.userMessage.c_str(), msg::kNotNtfs);
        return;
    }
    ASSERT_TRUE(r.ok()) << r.failure.reason;
    auto g = ScanGuarded(*r.volume);
    ASSERT_TRUE(g.finishedInTime);
    EXPECT_EQ(g.stats.DeletedFiles, c.deletedFiles);
    EXPECT_EQ(g.stats.RecordsWalked, kRecordsInUse);
}

INSTANTIATE_TEST_SUITE_P(ScanRobustness, HostileGeometry, testing::ValuesIn(kGeometry),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Record 0 edited: $MFT's own runs and sizes. The record is taken out of an
// image copy with its fix-ups undone, edited, protected again and put back;
// only the $MFT copy is edited, not the mirror's.

class RecordZero {
public:
    explicit RecordZero(Bytes& image) : m_image(image), m_rec(image.begin() + kMftPos,
                                                              image.begin() + kMftPos + kRecord) {
        EXPECT_EQ(ntfs::ApplyFixups(m_rec), ntfs::FixupStatus::Ok);
    }
    ~RecordZero() {
        // Inverse of the fix-up: each sector's last two bytes go to the
        // update sequence array and the sequence number takes their place.
        const uint16_t usa = *LoadU16(m_rec, 4), count = *LoadU16(m_rec, 6);
        const size_t stride = m_rec.size() / (count - 1u);
        for (size_t i = 1; i < count; ++i) {
            std::memcpy(&m_rec[usa + 2 * i], &m_rec[i * stride - 2], 2);
            std::memcpy(&m_rec[i * stride - 2], &m_rec[usa], 2);
        }
        std::copy(m_rec.begin(), m_rec.end(), m_image.begin() + kMftPos);
    }

    // Offset of $MFT's unnamed $DATA.
    uint32_t Data() const {
        ntfs::AttributeIterator it(m_rec);
        while (auto a = it.Next())
            if (a->type == ntfs::kAttrData && a->unnamed()) return a->offset;
        ADD_FAILURE() << "record 0 has no $DATA";
        return 0;
    }
    void Put(size_t offset, const std::vector<uint8_t>& bytes) {
        for (size_t i = 0; i < bytes.size(); ++i) m_rec[offset + i] = std::byte(bytes[i]);
    }
    void Put64(size_t offset, uint64_t v) { Put(offset, Le64(v)); }
    // $DATA sizes: allocated (40), data (48), initialized (56).
    void SetDataSizes(uint64_t size) {
        for (size_t off : {40, 48, 56}) Put64(Data() + off, size);
    }
    // Makes $DATA `extra` bytes longer, moving what follows it, so that a
    // longer run list fits; the new room is zero.
    void GrowData(uint32_t extra) {
        const uint32_t at = Data();
        const uint32_t len = *LoadU32(m_rec, at + 4);
        const uint32_t used = *LoadU32(m_rec, 24);
        std::memmove(&m_rec[at + len + extra], &m_rec[at + len], used - at - len);
        std::memset(&m_rec[at + len], 0, extra);
        Put(at + 4, {static_cast<uint8_t>(len + extra)});
        Put(24, {static_cast<uint8_t>((used + extra) & 0xFF), static_cast<uint8_t>((used + extra) >> 8)});
    }
    // Run list of $DATA, ending marker included; must fit the attribute.
    void SetRuns(const std::vector<uint8_t>& runs) {
        const uint32_t at = Data();
        const uint32_t start = at + *LoadU16(m_rec, at + 32);
        const uint32_t len = *LoadU32(m_rec, at + 4);
        ASSERT_LE(runs.size(), len - (start - at));
        std::memset(&m_rec[start], 0, at + len - start);
        Put(start, runs);
    }
    // Adds an attribute in front of the end marker.
    void Append(const std::vector<uint8_t>& attribute) {
        const uint32_t used = *LoadU32(m_rec, 24);
        const uint32_t end = used - 8;  // the end marker and its 4 spare bytes
        Put(end, attribute);
        Put(end + attribute.size(), {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0});
        const uint32_t now = used + static_cast<uint32_t>(attribute.size());
        Put(24, {static_cast<uint8_t>(now & 0xFF), static_cast<uint8_t>(now >> 8)});
    }
    Bytes& bytes() { return m_rec; }

private:
    Bytes& m_image;
    Bytes m_rec;
};

struct MftCase {
    const char* name;
    void (*edit)(RecordZero&);
    uint64_t totalRecords;
    uint64_t deletedFiles;
    uint64_t unreadable;
};
void PrintTo(const MftCase& c, std::ostream* os) { *os << c.name; }


// The volume is 16 MiB: no MFT on it can hold more than 16384 records of
// 1024 bytes, whatever record 0 claims.
constexpr uint64_t kVolumeRecords = 16u << 10;

const MftCase kMftCases[] = {
    // One run of 23 clusters at 0x7FFFFFF0: every record read fails.
    {"RunsPastTheEnd", [](RecordZero& r) { r.SetRuns({0x41, 23, 0xF0, 0xFF, 0xFF, 0x7F, 0}); },
     kRecordsInUse, 0, kRecordsInUse},
    // Two runs over the same 23 clusters: the records come twice.
    {"RunsRepeatTheSameClusters",
     [](RecordZero& r) {
         r.SetRuns({0x11, 23, 4, 0x11, 23, 0, 0});
         r.SetDataSizes(2 * 23 * 4096);
         r.Put64(r.Data() + 24, 45);
     },
     2 * kMappedRecords, 30, 0},
    // Sizes of 2^63: the runs bound the walk.
    {"DataSizeTwoToThe63", [](RecordZero& r) { r.SetDataSizes(uint64_t{1} << 63); }, kMappedRecords, 15, 0},
    {"DataSizeZero", [](RecordZero& r) { r.SetDataSizes(0); }, 0, 0, 0},
    // No $DATA in the $MFT copy: the mirror's record 0 is used.
    {"NoDataAttribute", [](RecordZero& r) { r.Put(r.Data(), {0x90}); }, kRecordsInUse, 15, 0},
    // A non-resident $ATTRIBUTE_LIST claiming 2^62 bytes while $DATA claims
    // more than its runs cover: the list is read, but not 2^62 bytes of it.
    {"AttributeListOfHugeSize",
     [](RecordZero& r) {
         r.SetDataSizes(uint64_t{1} << 30);
         std::vector<uint8_t> list(72, 0);
         list[0] = 0x20;  // $ATTRIBUTE_LIST
         list[4] = 72;    // length
         list[8] = 1;     // non-resident
         list[32] = 64;   // run list offset
         for (size_t off : {40, 48, 56})
             for (int i = 0; i < 8; ++i) list[off + i] = static_cast<uint8_t>((uint64_t{1} << 62) >> (8 * i));
         list[64] = 0x11, list[65] = 1, list[66] = 5;  // 1 cluster at 5
         r.Append(list);
     },
     kMappedRecords, 15, 0},
    // A second stream of the (live) $MFT with one run of 2^56 clusters: the
    // clusters live files own are mapped within the volume only, not as
    // 2^24 pieces of 2^32 clusters (reproducer in tests/data/crashers/).
    {"LiveRunOfTwoToThe56Clusters",
     [](RecordZero& r) {
         std::vector<uint8_t> attr(80, 0);
         attr[0] = 0x00, attr[1] = 0x01;  // $LOGGED_UTILITY_STREAM
         attr[4] = 80;                    // length
         attr[8] = 1;                     // non-resident
         attr[32] = 64;                   // run list offset
         // 2^56 clusters at cluster 5: 8 length bytes, 1 offset byte.
         const uint8_t runs[] = {0x18, 0, 0, 0, 0, 0, 0, 0, 1, 5, 0};
         std::memcpy(&attr[64], runs, sizeof runs);
         r.Append(attr);
     },
     kRecordsInUse, 15, 0},
};

class HostileMftRuns : public testing::TestWithParam<MftCase> {};

TEST_P(HostileMftRuns, WalkEndsWithBadRecordsPassedOver) {
    const auto& c = GetParam();
    Bytes img = C4096();
    {
        RecordZero r(img);
        c.edit(r);
    }
    auto prepared = Prepare(std::move(img));
    ASSERT_TRUE(prepared.ok()) << prepared.failure.reason;
    auto g = ScanGuarded(*prepared.volume);
    ASSERT_TRUE(g.finishedInTime);
    EXPECT_EQ(g.stats.TotalRecords, c.totalRecords);
    EXPECT_EQ(g.stats.RecordsWalked, c.totalRecords);
    EXPECT_EQ(g.stats.DeletedFiles, c.deletedFiles);
    EXPECT_EQ(g.stats.UnreadableRecords, c.unreadable);
    EXPECT_LT(g.peakGrowthKiB, kMaxPeakGrowthKiB);
}

INSTANTIATE_TEST_SUITE_P(ScanRobustness, HostileMftRuns, testing::ValuesIn(kMftCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Record 0 claims an MFT far larger than the volume: after the real run, a
// hole or a run past the end of 2^40 clusters. The walk must stay within
// what the volume can hold instead of walking 2^42 empty records
// (reproducers in tests/data/crashers/).
struct OversizedMft {
    const char* name;
    std::vector<uint8_t> runs;
};
void PrintTo(const OversizedMft& c, std::ostream* os) { *os << c.name; }


class OversizedMftRuns : public testing::TestWithParam<OversizedMft> {};

TEST_P(OversizedMftRuns, WalkStaysWithinTheVolume) {
    Bytes img = C4096();
    {
        RecordZero r(img);
        r.GrowData(8);
        r.SetRuns(GetParam().runs);
        r.SetDataSizes(uint64_t{1} << 62);
    }
    auto prepared = Prepare(std::move(img));
    ASSERT_TRUE(prepared.ok()) << prepared.failure.reason;
    EXPECT_LE(prepared.volume->mftRecordCount, kVolumeRecords);
    auto g = ScanGuarded(*prepared.volume);
    ASSERT_TRUE(g.finishedInTime) << "walked " << g.stats.RecordsWalked << " of " << g.stats.TotalRecords;
    EXPECT_EQ(g.stats.DeletedFiles, 15u);
}

const OversizedMft kOversized[] = {
    // 23 clusters at 4, then a hole of 2^40 clusters.
    {"HugeHole", {0x11, 23, 4, 0x06, 0, 0, 0, 0, 0, 1, 0}},
    // 23 clusters at 4, then 2^40 clusters at cluster 2^20 + 4.
    {"HugeRunPastTheEnd", {0x11, 23, 4, 0x36, 0, 0, 0, 0, 0, 1, 0, 0, 0x10, 0}},
};

INSTANTIATE_TEST_SUITE_P(ScanRobustness, OversizedMftRuns, testing::ValuesIn(kOversized),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace salvora
