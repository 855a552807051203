// SPDX-License-Identifier: GPL-3.0-or-later
#include <filesystem>

#include "core/io/fs_probe.h"
#include "core/io/partition_table.h"
#include "core/platform/enum_disks.h"
#include "core/platform/platform.h"

namespace salvora {

std::vector<DiskInfo> EnumImage(const std::string& path) {
    std::vector<DiskInfo> out;
    const std::string base = std::filesystem::path(path).filename().string();
    auto src = platform::OpenSourceReadOnly(path);
    if (!src) {
        out.push_back({base, "", path});
        return out;
    }
    const auto parts = ReadPartitionTable(**src);
    for (const auto& p : parts)
        out.push_back({base + " #" + std::to_string(p.number), ProbeFileSystem(**src, p.offset),
                       path + "#" + std::to_string(p.number)});
    if (out.empty()) out.push_back({base, ProbeFileSystem(**src), path});
    return out;
}

}  // namespace salvora
