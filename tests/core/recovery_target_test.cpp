// SPDX-License-Identifier: GPL-3.0-or-later
// "Never on the scanned volume": targets on the scanned image, on a file
// system mounted from it, or on a related block device are refused. File
// times, the creation time included where the target takes it.
// Linux only: block devices, sysfs and ntfs-3g mounts; the Windows side
// has its own tests (target_win_test.cpp).
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/xattr.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>

#include "core/platform/target.h"
#include "core/recovery/recover.h"
#include "fixtures.h"
#include "recovery_test_util.h"

namespace fs = std::filesystem;

namespace salvora {
namespace {

using namespace test;

// The scanned image is refused under its own name and under any other name for the same file,
// while its folder and a new file beside it are accepted.
TEST(TargetCheck, ScannedImageItselfIsRefused) {
    const std::string image = UnpackedImage("c4096.img.gz");
    if (image.empty()) SALVORA_NEEDS("c4096.img.gz");
    auto prepared = PrepareVolume(image);
    ASSERT_TRUE(prepared.ok());
    const Volume& v = *prepared.volume;
    EXPECT_EQ(CheckTargetPath(v, image).error().code, ErrorCode::Refused);

    // Other names for the same file: a symbolic link and a hard link.
    const std::string link = image + ".symlink", hard = image + ".hardlink";
    // Leftovers from an earlier run are removed first, because create_symlink and create_hard_link
    // fail when the name already exists.
    fs::remove(link);
    fs::remove(hard);
    fs::create_symlink(image, link);
    fs::create_hard_link(image, hard);
    EXPECT_EQ(CheckTargetPath(v, link).error().code, ErrorCode::Refused);
    // The hard link has its own name and no link to follow, so refusing it shows the check goes by
    // the file's identity, not its path.
    EXPECT_EQ(CheckTargetPath(v, hard).error().code, ErrorCode::Refused);
    fs::remove(link);
    fs::remove(hard);

    // Beside the image is another matter: the host file system is not the volume.
    EXPECT_TRUE(CheckTargetFolder(v, fs::path(image).parent_path().string()).ok());
    EXPECT_TRUE(CheckTargetPath(v, image + ".recovered").ok());
}

TEST(TargetCheck, PartitionOfDiskImageRefusesTheDiskImage) {
    const std::string disk = UnpackedImage("mbr_disk.img.gz");
    if (disk.empty()) SALVORA_NEEDS("mbr_disk.img.gz");
    // The "#2" suffix opens the second partition inside the disk image rather than the whole file.
    auto prepared = PrepareVolume(disk + "#2");
    ASSERT_TRUE(prepared.ok()) << prepared.failure.reason;
    // The partition's bytes lie inside the disk image, so writing to the whole image could
    // overwrite the volume being scanned.
    EXPECT_EQ(CheckTargetPath(*prepared.volume, disk).error().code, ErrorCode::Refused);
}

// A fake /sys/dev/block: disk 8:0 with partitions 8:1 (sectors 2048-4095)
// and 8:2, disk 9:0 alone, device-mapper 253:0 over 8:1; loop devices over
// backing.img: 7:0 from 1 MiB on with partition 259:2 (sectors 8192-10239
// of the loop, so 5-6 MiB of the file), 7:1 at 5.5 MiB, 7:2 at 4-5 MiB.
class FakeSysfs : public ::testing::Test {
protected:
    // Each device directory is built first, then dev/ gets one "major:minor" link per device
    // pointing into block/, in the way /sys/dev/block does. The dm-0/slaves/sda1 link places
    // device-mapper 253:0 on top of sda1.
    void SetUp() override {
        const std::string block = dir.File("block");
        backing = dir.File("backing.img");
        WriteWholeFile(backing, "x");
        MakeDevice(block + "/sda", "8:0", false);
        MakeDevice(block + "/sda/sda1", "8:1", true, "2048", "2048");
        MakeDevice(block + "/sda/sda2", "8:2", true, "4096", "2048");
        MakeDevice(block + "/sdb", "9:0", false);
        MakeDevice(block + "/dm-0", "253:0", false);
        fs::create_directories(block + "/dm-0/slaves");
        fs::create_directory_symlink(block + "/sda/sda1", block + "/dm-0/slaves/sda1");
        MakeLoop(block + "/loop0", "7:0", "1048576", "0");
        MakeDevice(block + "/loop0/loop0p2", "259:2", true, "8192", "2048");
        MakeLoop(block + "/loop1", "7:1", "5767168", "0");
        MakeLoop(block + "/loop2", "7:2", "4194304", "1048576");
        fs::create_directory(dir.File("dev"));
        for (auto [key, target] : {std::pair{"8:0", "sda"}, {"8:1", "sda/sda1"}, {"8:2", "sda/sda2"}, {"9:0", "sdb"},
                                   {"253:0", "dm-0"}, {"7:0", "loop0"}, {"259:2", "loop0/loop0p2"},
                                   {"7:1", "loop1"}, {"7:2", "loop2"}})
            fs::create_directory_symlink(block + "/" + target, dir.File(std::string("dev/") + key));
    }
    // Partition start and size are in 512-byte sectors, as sysfs gives them: sda1 starts at 2048 ×
    // 512 = 1 MiB and spans 1 MiB. Each value ends in a newline, as sysfs files do.
    void MakeDevice(const std::string& path, const char* dev, bool partition, const char* start = "0",
                    const char* size = "0") {
        fs::create_directories(path);
        WriteWholeFile(path + "/dev", std::string(dev) + "\n");
        if (!partition) return;
        WriteWholeFile(path + "/partition", "1\n");
        WriteWholeFile(path + "/start", std::string(start) + "\n");
        WriteWholeFile(path + "/size", std::string(size) + "\n");
    }
    // The backing file path, offset and size limit are bytes. A size limit of "0" leaves the loop
    // open-ended: loop0 is expected to reach UINT64_MAX, while loop2, with a 1 MiB limit from 4
    // MiB, ends at 5 MiB.
    void MakeLoop(const std::string& path, const char* dev, const char* offset, const char* sizelimit) {
        MakeDevice(path, dev, false);
        fs::create_directories(path + "/loop");
        WriteWholeFile(path + "/loop/backing_file", backing + "\n");
        WriteWholeFile(path + "/loop/offset", std::string(offset) + "\n");
        WriteWholeFile(path + "/loop/sizelimit", std::string(sizelimit) + "\n");
    }
    // Points the overlap check at the fake dev/ directory instead of the real /sys/dev/block.
    bool Overlap(platform::DeviceNumber source, std::set<platform::DeviceNumber> under) {
        return platform::DevicesOverlap(source, under, dir.File("dev"));
    }
    // begin and end are byte offsets within the device, and the defaults ask for the whole device.
    std::vector<platform::BackingRange> Backing(platform::DeviceNumber d, uint64_t begin = 0,
                                                uint64_t end = UINT64_MAX) {
        return platform::DeviceBacking(d, begin, end, dir.File("dev"));
    }
    TempDir dir;
    std::string backing;
};

// Each case resolves a device, or a stretch of it, down to a single range. That range is either
// bytes of a file, given by st_dev and st_ino, or bytes of a whole disk, given by major:minor.
TEST_F(FakeSysfs, DevicesResolveToTheBytesThatHoldThem) {
    using Kind = platform::BackingRange::Kind;
    struct stat st {};
    ASSERT_EQ(::stat(backing.c_str(), &st), 0);
    const uint64_t dev = st.st_dev, ino = st.st_ino;
    // UINT64_MAX stands for an open end, both as the request's end and as the expected end of
    // loop0, which has no size limit.
    constexpr uint64_t MiB = 1 << 20, kEnd = UINT64_MAX;
    const struct {
        const char* what;
        platform::DeviceNumber device;
        uint64_t begin, end;
        platform::BackingRange want;
    } cases[] = {
        {"loop from its offset to the file's end", {7, 0}, 0, kEnd, {Kind::File, dev, ino, MiB, kEnd}},
        {"a stretch of a loop", {7, 0}, 100, 200, {Kind::File, dev, ino, MiB + 100, MiB + 200}},
        {"partition of a loop", {259, 2}, 0, kEnd, {Kind::File, dev, ino, 5 * MiB, 6 * MiB}},
        {"stretch of a loop's partition", {259, 2}, 512, 1024, {Kind::File, dev, ino, 5 * MiB + 512, 5 * MiB + 1024}},
        {"past a partition's end stays inside it", {259, 2}, 0, 100 * MiB, {Kind::File, dev, ino, 5 * MiB, 6 * MiB}},
        {"loop with a size limit", {7, 2}, 0, kEnd, {Kind::File, dev, ino, 4 * MiB, 5 * MiB}},
        {"disk partition", {8, 1}, 0, kEnd, {Kind::Disk, 8, 0, MiB, 2 * MiB}},
        {"device-mapper member, whole", {253, 0}, 0, 10, {Kind::Disk, 8, 0, MiB, 2 * MiB}},
        {"a whole disk", {9, 0}, 0, kEnd, {Kind::Disk, 9, 0, 0, kEnd}},
        {"a device sysfs does not know", {99, 9}, 0, kEnd, {Kind::Disk, 99, 9, 0, kEnd}},
    };
    // Traced for 259:2: 8192 sectors × 512 = 4 MiB into loop0, plus loop0's 1 MiB offset, gives 5
    // MiB. Its 2048 sectors are 1 MiB long, so the range is 5-6 MiB of backing.img. A request for
    // 0-100 MiB is clipped to that same range. The device-mapper case asks for bytes 0-10 yet gets
    // the whole 1-2 MiB of sda1.
    for (const auto& c : cases) {
        const auto got = Backing(c.device, c.begin, c.end);
        ASSERT_EQ(got.size(), 1u) << c.what;
        EXPECT_EQ(got[0].kind, c.want.kind) << c.what;
        EXPECT_EQ(got[0].a, c.want.a) << c.what;
        EXPECT_EQ(got[0].b, c.want.b) << c.what;
        EXPECT_EQ(got[0].begin, c.want.begin) << c.what;
        EXPECT_EQ(got[0].end, c.want.end) << c.what;
    }
    // Overlap is by the bytes: loop 7:1 starts inside the loop partition,
    // loop 7:2 ends exactly where it begins.
    const auto part = Backing({259, 2})[0];
    // Ranges are half-open: loop1 begins at 5.5 MiB, inside 5-6 MiB, but loop2's end of 5 MiB only
    // touches the partition's start. Sibling partitions sda1 (1-2 MiB) and sda2 (2-3 MiB) meet the
    // same way.
    EXPECT_TRUE(part.Overlaps(Backing({7, 1})[0]));
    EXPECT_FALSE(part.Overlaps(Backing({7, 2})[0]));
    EXPECT_TRUE(part.Overlaps(Backing({7, 0})[0]));
    EXPECT_FALSE(Backing({8, 1})[0].Overlaps(Backing({8, 2})[0]));
}

// The first argument is the candidate target's device and the set holds the devices under the
// scanned volume. Any containment in either direction counts as overlap; siblings and unrelated
// disks do not.
TEST_F(FakeSysfs, RelatedDevicesOverlap) {
    EXPECT_TRUE(Overlap({8, 1}, {{8, 1}}));           // the scanned partition itself
    EXPECT_TRUE(Overlap({8, 1}, {{8, 0}}));           // the disk of the scanned partition
    EXPECT_TRUE(Overlap({8, 0}, {{8, 2}}));           // a partition of the scanned disk
    EXPECT_TRUE(Overlap({8, 1}, {{253, 0}, {8, 1}}));  // beneath a device-mapper volume
    EXPECT_FALSE(Overlap({8, 1}, {{8, 2}}));          // a sibling partition does not hold the volume
    EXPECT_FALSE(Overlap({8, 1}, {{9, 0}}));
    EXPECT_FALSE(Overlap({9, 0}, {{8, 1}, {8, 0}}));
}

// ntfs-3g mounts of image files, as the fixtures are made: the mount's
// device number is anonymous, only its source names the image.
class NtfsMount {
public:
    // ntfs-3g's stderr is discarded, and success is taken only from a zero exit status.
    NtfsMount(const std::string& image, const std::string& dir) : m_dir(dir) {
        int st = -1;
        RunCommand("ntfs-3g " + ShellQuote(image) + " " + ShellQuote(dir) + " 2>/dev/null", &st);
        m_ok = st == 0;
    }
    // Unmounts only a mount this object made, so a failed mount never unmounts something else at
    // that folder.
    ~NtfsMount() {
        if (m_ok) RunCommand("umount " + ShellQuote(m_dir));
    }
    bool ok() const { return m_ok; }

private:
    std::string m_dir;
    bool m_ok = false;
};

// The image is copied into a temporary folder so the mount never touches the shared fixture.
TEST(TargetCheck, FolderOnMountedScannedImageIsRefused) {
    const std::string image = UnpackedImage("c4096.img.gz");
    if (image.empty()) SALVORA_NEEDS("c4096.img.gz");
    TempDir dir;
    const std::string copy = dir.File("vol.img"), mnt = dir.File("mnt");
    fs::copy_file(image, copy);
    fs::create_directory(mnt);
    NtfsMount mount(copy, mnt);
    if (!mount.ok()) GTEST_SKIP() << "cannot mount with ntfs-3g here";
    auto prepared = PrepareVolume(copy);
    ASSERT_TRUE(prepared.ok());
    // The folder is refused both with and without a trailing slash. The temporary folder that
    // holds the image file is accepted because it sits on the host file system.
    EXPECT_EQ(CheckTargetFolder(*prepared.volume, mnt).error().code, ErrorCode::Refused);
    EXPECT_EQ(CheckTargetFolder(*prepared.volume, mnt + "/").error().code, ErrorCode::Refused);
    EXPECT_TRUE(CheckTargetFolder(*prepared.volume, dir.path().string()).ok());
}

// Loop devices need root; the CI runs as root and must not skip them.
bool InCi() {
    // Only the exact value "true" counts; an unset or differently spelled CI variable lets the
    // loop tests skip.
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

class LoopDevice {
public:
    // losetup -f --show takes the first free loop device and prints its path. An offset or size
    // limit of 0 leaves out that option, so the loop covers the file from its start or to its end.
    LoopDevice(const std::string& file, uint64_t offset = 0, uint64_t sizelimit = 0, bool readOnly = false) {
        std::string cmd = "losetup -f --show";
        if (readOnly) cmd += " -r";
        if (offset) cmd += " -o " + std::to_string(offset);
        if (sizelimit) cmd += " --sizelimit " + std::to_string(sizelimit);
        int st = -1;
        m_path = RunCommand(cmd + " " + ShellQuote(file) + " 2>/dev/null", &st);
        while (!m_path.empty() && m_path.back() == '\n') m_path.pop_back();
        // Unless losetup exited 0 and printed a path starting with /dev/loop, the path is cleared.
        // An empty path then means failure, and the destructor detaches nothing.
        if (st != 0 || m_path.rfind("/dev/loop", 0) != 0) m_path.clear();
    }
    ~LoopDevice() {
        if (!m_path.empty()) RunCommand("losetup -d " + ShellQuote(m_path));
    }
    // Copying is deleted because each object detaches its device on destruction, and a copy would
    // detach the same device a second time.
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;
    const std::string& path() const { return m_path; }
    bool ok() const { return !m_path.empty(); }

private:
    std::string m_path;
};

// Scanning through a loop device: a target whose file system lies on an
// overlapping stretch of the same image file is refused however it is
// reached; one beside the image, on another image, or on a stretch of the
// file the scanned volume does not cover is not. mbr_disk.img holds a FAT
// partition at 1-2 MiB and the NTFS one at 2-10 MiB.
TEST(TargetCheck, LoopDeviceSourcesRefuseTargetsOnTheSameBytes) {
    const std::string c4096 = UnpackedImage("c4096.img.gz"), mbr = UnpackedImage("mbr_disk.img.gz"),
                      c512 = UnpackedImage("c512.img.gz");
    ASSERT_FALSE(c4096.empty() || mbr.empty() || c512.empty()) << "fixtures missing";
    constexpr uint64_t MiB = 1 << 20;
    TempDir dir;
    const std::string vol = dir.File("vol.img"), disk = dir.File("disk.img"), other = dir.File("other.img");
    fs::copy_file(c4096, vol);
    fs::copy_file(mbr, disk);
    fs::copy_file(c512, other);
    {
        // This probe is scoped so its loop device is detached again before the cases run. It only
        // tells whether loop devices can be made here, and in CI a failure is an error, not a
        // skip.
        LoopDevice probe(vol, 0, 0, true);
        if (!probe.ok()) {
            if (InCi()) FAIL() << "losetup failed in CI";
            GTEST_SKIP() << "no loop devices here (needs root)";
        }
    }
    enum class Src { Loop, LinkToLoop, LoopPart2, ImagePart2, LoopDisk, LoopOverPart1 };
    enum class Tgt { MountImage, MountSecondLoop, MountPart2Loop, BesideImage, MountOtherImage };
    const struct {
        const char* what;
        Src src;
        Tgt tgt;
        bool refused;
    } cases[] = {
        {"loop device, target a mount of its image", Src::Loop, Tgt::MountImage, true},
        {"loop device, target mounted through a second loop", Src::Loop, Tgt::MountSecondLoop, true},
        {"symlink to the loop device", Src::LinkToLoop, Tgt::MountImage, true},
        {"partition of a loop device, target through an offset loop", Src::LoopPart2, Tgt::MountPart2Loop, true},
        {"whole loop disk, target through an offset loop", Src::LoopDisk, Tgt::MountPart2Loop, true},
        {"partition of the image file, target through an offset loop", Src::ImagePart2, Tgt::MountPart2Loop, true},
        {"loop device, target beside its image", Src::Loop, Tgt::BesideImage, false},
        {"loop device, target a mount of another image", Src::Loop, Tgt::MountOtherImage, false},
        {"loop over the FAT partition, target on the NTFS one", Src::LoopOverPart1, Tgt::MountPart2Loop, false},
    };
    // Each case builds a source path and a target folder, then asks whether that folder may
    // receive files recovered from that source. Source loops are read-only.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<LoopDevice> srcLoop;
        std::string source;
        switch (c.src) {
        case Src::Loop:
        case Src::LinkToLoop: srcLoop = std::make_unique<LoopDevice>(vol, 0, 0, true); break;
        case Src::LoopPart2:
        case Src::LoopDisk: srcLoop = std::make_unique<LoopDevice>(disk, 0, 0, true); break;
        // With offset 1 MiB and limit 1 MiB, this loop covers only bytes 1-2 MiB of disk.img, the
        // FAT partition.
        case Src::LoopOverPart1: srcLoop = std::make_unique<LoopDevice>(disk, MiB, MiB, true); break;
        case Src::ImagePart2: source = disk + "#2"; break;
        }
        if (srcLoop) {
            ASSERT_TRUE(srcLoop->ok());
            source = srcLoop->path();
        }
        // "#2" is appended to the loop's device path, so the scan reads partition 2 through the
        // loop instead of through the image file.
        if (c.src == Src::LoopPart2) source += "#2";
        const std::string link = dir.File("source-link");
        // The link may remain from an earlier case, and create_symlink fails on an existing name.
        fs::remove(link);
        if (c.src == Src::LinkToLoop) {
            fs::create_symlink(source, link);
            source = link;
        }

        std::unique_ptr<LoopDevice> tgtLoop;
        std::string mountFrom;
        switch (c.tgt) {
        case Tgt::MountImage: mountFrom = vol; break;
        case Tgt::MountSecondLoop: tgtLoop = std::make_unique<LoopDevice>(vol); break;
        // Offset 2 MiB with limit 8 MiB exposes bytes 2-10 MiB of disk.img, the NTFS partition, as
        // a device of its own. Only a comparison of byte ranges within the same file ties it to
        // the source.
        case Tgt::MountPart2Loop: tgtLoop = std::make_unique<LoopDevice>(disk, 2 * MiB, 8 * MiB); break;
        case Tgt::MountOtherImage: mountFrom = other; break;
        case Tgt::BesideImage: break;
        }
        if (tgtLoop) {
            ASSERT_TRUE(tgtLoop->ok());
            mountFrom = tgtLoop->path();
        }
        std::string folder = dir.path().string();
        // mount is declared after tgtLoop, so at the end of each case it is destroyed first. The
        // folder is unmounted before its loop device is detached, and the source loop is detached
        // last.
        std::unique_ptr<NtfsMount> mount;
        if (!mountFrom.empty()) {
            folder = dir.File("mnt");
            fs::create_directories(folder);
            mount = std::make_unique<NtfsMount>(mountFrom, folder);
            if (!mount->ok()) {
                if (InCi()) FAIL() << "ntfs-3g mount failed in CI";
                // GTEST_SKIP returns from the whole test, so the remaining cases do not run.
                GTEST_SKIP() << "cannot mount with ntfs-3g here";
            }
        }
        const auto checked = platform::CheckTargetOffSource(folder, {}, source);
        if (c.refused) {
            ASSERT_FALSE(checked.ok());
            EXPECT_EQ(checked.error().code, ErrorCode::Refused) << checked.error().message;
        } else {
            EXPECT_TRUE(checked.ok()) << checked.error().message;
        }
    }
}

// Converts a POSIX time to a FILETIME: 100 ns steps counted from 1601, so the 1601-to-1970 offset
// is added. Times before 1970 have a negative tv_sec that wraps when cast to unsigned. Adding the
// offset wraps back, giving the right FILETIME as long as the result is not negative. For example,
// {0, 0} gives 116444736000000000.
uint64_t ToFileTime(const timespec& ts) {
    return static_cast<uint64_t>(ts.tv_sec) * 10000000 + static_cast<uint64_t>(ts.tv_nsec) / 100 +
           116444736000000000ull;
}

TEST(RestoreFileTimes, SetsAccessAndModification) {
    TempDir dir;
    const std::string p = dir.File("f");
    WriteWholeFile(p, "x");
    DeletedFileInfo f;
    f.CreationTime = 130000000000000000ull;      // 2012
    f.ModificationTime = 130500000000001234ull;  // 100 ns steps survive
    f.AccessTime = 131000000000000000ull;
    ASSERT_TRUE(RestoreFileTimes(p, f));
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    // st_mtim keeps nanoseconds, so the 1234 in the lowest digits must come back exactly after
    // dividing by 100.
    EXPECT_EQ(ToFileTime(st.st_mtim), f.ModificationTime);
    EXPECT_EQ(ToFileTime(st.st_atim), f.AccessTime);
    // Before 1970 works too (FILETIME starts in 1601).
    f.ModificationTime = 100000000000000000ull;
    ASSERT_TRUE(RestoreFileTimes(p, f));
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_EQ(ToFileTime(st.st_mtim), f.ModificationTime);
    // A path that does not exist makes RestoreFileTimes report failure rather than create the
    // file.
    EXPECT_FALSE(RestoreFileTimes(dir.File("missing"), f));
}

// Records whose times were edited to FILETIMEs past any calendar: the file
// is still recovered, such a time is left alone, the extremes that do
// convert are given (as far as the target file system stores them).
TEST(RestoreFileTimes, TimesFrom2To63OnAreNotRestored) {
    const std::string image = UnpackedImage("keep_times_2p63.img.gz");
    ASSERT_FALSE(image.empty()) << "keep_times_2p63 fixture missing";
    auto prepared = PrepareVolume(image);
    ASSERT_TRUE(prepared.ok()) << prepared.failure.reason;
    const auto files = ScanAll(*prepared.volume);
    TempDir dir;
    // The 5-second margin on each side allows for clock granularity and for time passing between
    // this line and the writes.
    const time_t before = ::time(nullptr) - 5;
    constexpr time_t k1970 = 0, k2100 = 4102444800;
    const struct {
        uint64_t record;
        uint64_t stored;  // the edited modification time
        bool restored;
    } cases[] = {
        {71, 1ull << 63, false},
        {73, UINT64_MAX, false},
        {74, (1ull << 63) - 1, true},  // year 30828: far in the future, or the file system's latest
        {75, 1, true},                 // 1601: before 1970, or the file system's earliest
    };
    RecoverOptions o;
    o.keepTimes = true;
    // Cases with a stored time of 2^63 or more must leave the mtime at the moment of writing. A
    // stored time of 1 must land before 1970. (2^63)-1 must land after 2100, which allows for a
    // file system that clamps to its own earliest or latest time.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        const DeletedFileInfo* f = FindRecord(files, c.record);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->ModificationTime, c.stored);
        const RecoverOutcome r = RecoverToFolder(*prepared.volume, *f, dir.path().string(), o);
        ASSERT_TRUE(r.ok) << r.error.message;
        EXPECT_EQ(fs::file_size(r.path), f->Size);
        struct stat st {};
        ASSERT_EQ(::stat(r.path.c_str(), &st), 0);
        if (!c.restored) {  // the time of writing
            EXPECT_GE(st.st_mtim.tv_sec, before);
            EXPECT_LE(st.st_mtim.tv_sec, ::time(nullptr) + 5);
        }
        else if (c.stored == 1) EXPECT_LT(st.st_mtim.tv_sec, k1970);
        else EXPECT_GT(st.st_mtim.tv_sec, k2100);
    }
}

TEST(RestoreFileTimes, CreationTimeReachesNtfsTarget) {
    const std::string source = UnpackedImage("c4096.img.gz");
    if (source.empty()) SALVORA_NEEDS("c4096.img.gz");
    TempDir dir;
    const std::string target = dir.File("target.img"), mnt = dir.File("mnt");
    // An empty 8 MiB file is formatted as NTFS. -F lets mkntfs work on a regular file and -Q skips
    // zeroing.
    int st = -1;
    RunCommand("truncate -s 8M " + ShellQuote(target) + " && mkntfs -F -Q " + ShellQuote(target) +
                   " >/dev/null 2>&1",
               &st);
    if (st != 0) GTEST_SKIP() << "mkntfs failed";
    fs::create_directory(mnt);
    NtfsMount mount(target, mnt);
    if (!mount.ok()) GTEST_SKIP() << "cannot mount with ntfs-3g here";

    auto prepared = PrepareVolume(source);
    ASSERT_TRUE(prepared.ok());
    const auto files = ScanAll(*prepared.volume);
    const DeletedFileInfo* f = FindRecord(files, 73);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->CreationTime, 0u);
    RecoverOptions o;
    o.keepTimes = true;
    const RecoverOutcome r = RecoverToFolder(*prepared.volume, *f, mnt, o);
    ASSERT_TRUE(r.ok) << r.error.message;
    unsigned char raw[8] = {};
    // ntfs-3g exposes the NTFS creation time as this 8-byte extended attribute, and getxattr
    // returns the number of bytes read.
    ASSERT_EQ(::getxattr(r.path.c_str(), "system.ntfs_crtime", raw, sizeof raw), 8);
    uint64_t crtime = 0;
    // The bytes are little-endian. raw[7] is shifted in first and so ends as the most significant
    // byte.
    for (int i = 7; i >= 0; --i) crtime = (crtime << 8) | raw[i];
    EXPECT_EQ(crtime, f->CreationTime);
    struct stat sb {};
    ASSERT_EQ(::stat(r.path.c_str(), &sb), 0);
    EXPECT_EQ(ToFileTime(sb.st_mtim), f->ModificationTime);
}

}  // namespace
}  // namespace salvora
#endif
