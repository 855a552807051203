// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/platform/enum_disks.h"

#include <cstdio>

#include "core/platform/open_source.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include "fixtures.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace salvora {
namespace {

#ifndef _WIN32
TEST(EnumDisks, ListsEveryBlockDeviceOfAMadeUpSysfsWithItsUdevType) {
    const fs::path root = fs::temp_directory_path() / ("salvora-sysfs-" + std::to_string(::getpid()));
    fs::remove_all(root);
    auto put = [](const fs::path& p, const std::string& text) {
        fs::create_directories(p.parent_path());
        std::ofstream(p) << text << "\n";
    };
    put(root / "block/sdb/size", "2097152");
    put(root / "block/sdb/dev", "8:16");
    put(root / "block/sdb1/size", "2095104");
    put(root / "block/sdb1/dev", "8:17");
    put(root / "block/loop3/size", "0");  // unused loop device: not a choice
    put(root / "block/loop3/dev", "7:3");
    put(root / "udev/b8:17", "S:disk/by-uuid/x\nE:ID_FS_TYPE=ntfs\nE:ID_FS_USAGE=filesystem");
    const auto disks = EnumDisks({(root / "block").string(), (root / "udev").string(), "/nonexistent-dev"});
    ASSERT_EQ(disks.size(), 2u);
    EXPECT_EQ(disks[0].Drive, "/nonexistent-dev/sdb");
    EXPECT_EQ(disks[0].FileSystem, "");  // unknown, and the device cannot be opened
    EXPECT_EQ(disks[1].Drive, "/nonexistent-dev/sdb1");
    EXPECT_EQ(disks[1].Source, "/nonexistent-dev/sdb1");
    EXPECT_EQ(disks[1].FileSystem, "NTFS");
    fs::remove_all(root);
}

// A device node this user may not read is marked, so that the dialog can
// offer a run with administrator rights; one that can be read, or that is
// missing, is not. Run as the user nobody when the tests run as root.
TEST(EnumDisks, MarksDevicesTheUserMayNotRead) {
    test::TempDir tree;
    const fs::path root = tree.path();
    fs::permissions(root, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    auto put = [](const fs::path& p, const std::string& text) {
        fs::create_directories(p.parent_path());
        std::ofstream(p) << text << "\n";
    };
    for (const char* name : {"sdb", "sdb1", "sdc"}) {
        put(root / "block" / name / "size", "2048");
        put(root / "block" / name / "dev", "8:1");
    }
    put(root / "dev/sdb", "");
    put(root / "dev/sdb1", "");
    fs::permissions(root / "dev/sdb", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(root / "dev/sdb1", fs::perms::none);
    const EnumRoots roots{(root / "block").string(), (root / "udev").string(), (root / "dev").string()};

    // Bit i of the answer: row i needs administrator rights.
    auto marks = [&roots] {
        int bits = 0;
        const auto disks = EnumDisks(roots);
        for (size_t i = 0; i < disks.size(); ++i) bits |= disks[i].NeedsAdmin << i;
        return disks.size() == 3 ? bits : 0x80;
    };
    int bits = 0;
    if (::geteuid() == 0) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) _exit(::setgid(65534) == 0 && ::setuid(65534) == 0 ? marks() : 0x81);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        bits = WEXITSTATUS(status);
    } else {
        bits = marks();
    }
    EXPECT_EQ(bits, 0b010) << "sdb readable, sdb1 refused, sdc missing";
}
#endif

TEST(EnumImage, WholeDiskImagesListEachPartitionWithItsFileSystem) {
    struct Case {
        const char* archive;
        std::vector<std::pair<std::string, std::string>> rows;  // shown text, file system
    } cases[] = {
        {"mbr_disk.img.gz", {{"mbr_disk.img #1", "FAT12"}, {"mbr_disk.img #2", "NTFS"}}},
        {"gpt_disk.img.gz", {{"gpt_disk.img #1", "FAT12"}, {"gpt_disk.img #2", "NTFS"}}},
        {"c4096.img.gz", {{"c4096.img", "NTFS"}}},
        {"fat.img.gz", {{"fat.img", "FAT12"}}},
    };
    for (const auto& c : cases) {
        const std::string image = test::UnpackedImage(c.archive);
        if (image.empty()) continue;
        const auto rows = EnumImage(image);
        ASSERT_EQ(rows.size(), c.rows.size()) << c.archive;
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].Drive, c.rows[i].first);
            EXPECT_EQ(rows[i].FileSystem, c.rows[i].second);
        }
        // What the dialog hands on opens that very volume.
        if (c.rows.size() > 1) {
            EXPECT_EQ(rows[1].Source, image + "#2");
        }
    }
}

}  // namespace
}  // namespace salvora

namespace salvora {
namespace {

TEST(OpenSource, PathHashNIsThePartitionEvenBesideAFileOfThatName) {
    const std::string image = test::UnpackedImage("mbr_disk.img.gz");
    if (image.empty()) SALVORA_NEEDS("mbr_disk.img.gz");
    // A file literally named "mbr_disk.img#2" next to the image must not
    // stand in for its second partition.
    const std::string decoy = image + "#2";
    { std::ofstream(decoy) << "decoy"; }
    auto o = OpenSource(image + "#2");
    ASSERT_TRUE(o.ok());
    EXPECT_EQ(o->partition, 2);
    EXPECT_EQ(o->offset, 4096u * 512u);
    EXPECT_EQ(o->path, image);
    auto missing = OpenSource(image + "#7");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().code, ErrorCode::NotFound);
    std::remove(decoy.c_str());
    // A plain image with a table opens its first NTFS partition.
    auto first = OpenSource(image);
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(first->partition, 2);
}

}  // namespace
}  // namespace salvora
