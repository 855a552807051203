// SPDX-License-Identifier: GPL-3.0-or-later
// The drives, partitions and disk images a user can choose to scan.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace salvora {

struct DiskInfo {
    std::string Drive;       // the text shown between the parentheses: "C:", "/dev/sdb1", "disk.img #2"
    std::string FileSystem;  // "NTFS", "FAT32", ... or "" when unknown
    std::string Source;      // what the scan opens: "C:", "/dev/sdb1", "/path/disk.img#2"
    // The device is there but this user may not read it: only a run with
    // administrator rights can scan it. Never set for image files.
    bool NeedsAdmin = false;
    // A shadow copy of the volume named by Drive: its number and creation
    // time (FILETIME, UTC). 0 for the volume itself.
    int Snapshot = 0;
    uint64_t SnapshotCreated = 0;
};

// Drives of this system: on Windows the letters C to Z that have a root;
// on Linux every block device partition and whole disk in sysfs. The roots
// are parameters so that tests can feed a made-up tree.
struct EnumRoots {
    std::string sysClassBlock = "/sys/class/block";
    std::string udevData = "/run/udev/data";
    std::string dev = "/dev";
};
std::vector<DiskInfo> EnumDisks(const EnumRoots& roots = {});

// The volumes of a disk image: one row per partition of a whole-disk image
// (MBR or GPT), "name #N"; or a single row for an image of one volume.
// Any format the image reading knows (raw, split raw, E01, VHD, VHDX, VMDK,
// QCOW2). Each NTFS volume's readable shadow copies follow it as rows.
std::vector<DiskInfo> EnumImage(const std::string& path);

// `rows` with each NTFS volume's readable shadow copies after it.
std::vector<DiskInfo> WithSnapshots(std::vector<DiskInfo> rows);

}  // namespace salvora
