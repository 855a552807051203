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

#include <filesystem>

#include "core/platform/target.h"
#include "core/recovery/recover.h"
#include "fixtures.h"
#include "recovery_test_util.h"

namespace fs = std::filesystem;

namespace salvora {
namespace {

using namespace test;

TEST(TargetCheck, ScannedImageItselfIsRefused) {
    const std::string image = UnpackedImage("c4096.img.gz");
    if (image.empty()) SALVORA_NEEDS("c4096.img.gz");
    auto prepared = PrepareVolume(image);
    ASSERT_TRUE(prepared.ok());
    const Volume& v = *prepared.volume;
    EXPECT_EQ(CheckTargetPath(v, image).error().code, ErrorCode::Refused);

    // Other names for the same file: a symbolic link and a hard link.
    const std::string link = image + ".symlink", hard = image + ".hardlink";
    fs::remove(link);
    fs::remove(hard);
    fs::create_symlink(image, link);
    fs::create_hard_link(image, hard);
    EXPECT_EQ(CheckTargetPath(v, link).error().code, ErrorCode::Refused);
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
    auto prepared = PrepareVolume(disk + "#2");
    ASSERT_TRUE(prepared.ok()) << prepared.failure.reason;
    EXPECT_EQ(CheckTargetPath(*prepared.volume, disk).error().code, ErrorCode::Refused);
}

// A fake /sys/dev/block: disk 8:0 with partitions 8:1 and 8:2, disk 9:0 alone.
class FakeSysfs : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string block = dir.File("block");
        MakeDevice(block + "/sda", "8:0", false);
        MakeDevice(block + "/sda/sda1", "8:1", true);
        MakeDevice(block + "/sda/sda2", "8:2", true);
        MakeDevice(block + "/sdb", "9:0", false);
        fs::create_directory(dir.File("dev"));
        for (auto [key, target] : {std::pair{"8:0", "sda"}, {"8:1", "sda/sda1"}, {"8:2", "sda/sda2"}, {"9:0", "sdb"}})
            fs::create_directory_symlink(block + "/" + target, dir.File(std::string("dev/") + key));
    }
    void MakeDevice(const std::string& path, const char* dev, bool partition) {
        fs::create_directories(path);
        WriteWholeFile(path + "/dev", std::string(dev) + "\n");
        if (partition) WriteWholeFile(path + "/partition", "1\n");
    }
    bool Overlap(platform::DeviceNumber source, std::set<platform::DeviceNumber> under) {
        return platform::DevicesOverlap(source, under, dir.File("dev"));
    }
    TempDir dir;
};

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
    NtfsMount(const std::string& image, const std::string& dir) : m_dir(dir) {
        int st = -1;
        RunCommand("ntfs-3g " + ShellQuote(image) + " " + ShellQuote(dir) + " 2>/dev/null", &st);
        m_ok = st == 0;
    }
    ~NtfsMount() {
        if (m_ok) RunCommand("umount " + ShellQuote(m_dir));
    }
    bool ok() const { return m_ok; }

private:
    std::string m_dir;
    bool m_ok = false;
};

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
    EXPECT_EQ(CheckTargetFolder(*prepared.volume, mnt).error().code, ErrorCode::Refused);
    EXPECT_EQ(CheckTargetFolder(*prepared.volume, mnt + "/").error().code, ErrorCode::Refused);
    EXPECT_TRUE(CheckTargetFolder(*prepared.volume, dir.path().string()).ok());
}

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
    EXPECT_EQ(ToFileTime(st.st_mtim), f.ModificationTime);
    EXPECT_EQ(ToFileTime(st.st_atim), f.AccessTime);
    // Before 1970 works too (FILETIME starts in 1601).
    f.ModificationTime = 100000000000000000ull;
    ASSERT_TRUE(RestoreFileTimes(p, f));
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_EQ(ToFileTime(st.st_mtim), f.ModificationTime);
    EXPECT_FALSE(RestoreFileTimes(dir.File("missing"), f));
}

TEST(RestoreFileTimes, CreationTimeReachesNtfsTarget) {
    const std::string source = UnpackedImage("c4096.img.gz");
    if (source.empty()) SALVORA_NEEDS("c4096.img.gz");
    TempDir dir;
    const std::string target = dir.File("target.img"), mnt = dir.File("mnt");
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
    ASSERT_EQ(::getxattr(r.path.c_str(), "system.ntfs_crtime", raw, sizeof raw), 8);
    uint64_t crtime = 0;
    for (int i = 7; i >= 0; --i) crtime = (crtime << 8) | raw[i];
    EXPECT_EQ(crtime, f->CreationTime);
    struct stat sb {};
    ASSERT_EQ(::stat(r.path.c_str(), &sb), 0);
    EXPECT_EQ(ToFileTime(sb.st_mtim), f->ModificationTime);
}

}  // namespace
}  // namespace salvora
#endif
