// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/io/fs_probe.h"
#include "core/platform/enum_disks.h"
#include "core/platform/platform.h"

namespace fs = std::filesystem;

namespace salvora {
namespace {

std::string ReadLine(const fs::path& p) {
    std::ifstream in(p);
    std::string s;
    std::getline(in, s);
    return s;
}

// udev keeps what it probed in /run/udev/data/b<major>:<minor>, readable by
// every user, so a user who may not open the device still sees its type.
std::string UdevFileSystem(const EnumRoots& roots, const std::string& majMin) {
    std::ifstream in(fs::path(roots.udevData) / ("b" + majMin));
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("E:ID_FS_TYPE=", 0) == 0) return line.substr(13);
    return {};
}

// Whether the permission bits and ACLs of a device node keep this user from
// reading it. A node that is missing is no question of rights: opening it
// reports that, later.
bool ReadRefused(const std::string& path) {
    if (::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0) return false;
    return errno == EACCES || errno == EPERM;
}

std::string Normalize(std::string fsType) {
    static const std::pair<const char*, const char*> names[] = {
        {"ntfs", "NTFS"}, {"ntfs3", "NTFS"}, {"vfat", "FAT"}, {"exfat", "exFAT"}};
    for (const auto& [from, to] : names)
        if (fsType == from) return to;
    return fsType;
}

}  // namespace

std::vector<DiskInfo> EnumDisks(const EnumRoots& roots) {
    std::vector<DiskInfo> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(roots.sysClassBlock, ec)) {
        const std::string name = entry.path().filename().string();
        // Size in 512-byte units; empty loop and ram devices report 0.
        const std::string size = ReadLine(entry.path() / "size");
        if (size.empty() || size == "0") continue;
        const std::string majMin = ReadLine(entry.path() / "dev");
        DiskInfo d;
        d.Source = (fs::path(roots.dev) / name).string();
        d.Drive = d.Source;
        d.FileSystem = Normalize(UdevFileSystem(roots, majMin));
        d.NeedsAdmin = ReadRefused(d.Source);
        if (d.FileSystem.empty() && !d.NeedsAdmin) {
            if (auto src = platform::OpenSourceReadOnly(d.Source)) d.FileSystem = ProbeFileSystem(**src);
        }
        out.push_back(std::move(d));
    }
    std::sort(out.begin(), out.end(), [](const DiskInfo& a, const DiskInfo& b) { return a.Drive < b.Drive; });
    return WithSnapshots(std::move(out));
}

}  // namespace salvora
#endif
