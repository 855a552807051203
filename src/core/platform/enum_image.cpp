// SPDX-License-Identifier: GPL-3.0-or-later
#include <filesystem>

#include "core/io/fs_probe.h"
#include "core/io/partition_table.h"
#include "core/platform/enum_disks.h"
#include "core/platform/open_source.h"
#include "core/snapshot/shadow_copy.h"

namespace salvora {

// If the image cannot be opened, the user still gets one row for it: the file name, no file
// system, and the path as Source, returned without looking for shadow copies.
std::vector<DiskInfo> EnumImage(const std::string& path) {
    std::vector<DiskInfo> out;
    const std::string base = std::filesystem::path(path).filename().string();
    auto src = OpenDisk(path);
    if (!src) {
        out.push_back({base, "", path});
        return out;
    }
    ByteSource& disk = *src->disk;
    const auto parts = ReadPartitionTable(disk);
    // Each partition becomes a row "name #N" whose Source is "path#N", probed at that partition's
    // offset; for partitions 1 and 2 of disk.img this gives "disk.img #1" and "disk.img #2".
    for (const auto& p : parts)
        out.push_back({base + " #" + std::to_string(p.number), ProbeFileSystem(disk, p.offset),
                       path + "#" + std::to_string(p.number)});
    // Only when no partition was found is the image probed from offset 0 as a single volume.
    if (out.empty()) out.push_back({base, ProbeFileSystem(disk), path});
    return WithSnapshots(std::move(out));
}

std::vector<DiskInfo> WithSnapshots(std::vector<DiskInfo> rows) {
    if (!ShadowCopiesAvailable()) return rows;
    std::vector<DiskInfo> out;
    for (auto& row : rows) {
        out.push_back(row);
        // Rows that are already shadow copies are skipped, so copies of copies are never listed.
        // So are rows this user may not read and rows that are not NTFS. A row that fails to open
        // or list stays in place, with nothing after it.
        if (row.FileSystem != "NTFS" || row.NeedsAdmin || row.Snapshot) continue;
        auto opened = OpenSource(row.Source);
        if (!opened) continue;
        auto list = ListSnapshots(opened->source);
        if (!list) continue;
        for (const SnapshotInfo& s : *list) {
            if (!s.readable) continue;
            // Each readable copy repeats its volume's row, with its own Source, number and
            // creation time, right after that volume.
            DiskInfo snap = row;
            snap.Source = SnapshotSourceName(row.Source, s.number);
            snap.Snapshot = s.number;
            snap.SnapshotCreated = s.created;
            out.push_back(std::move(snap));
        }
    }
    return out;
}

}  // namespace salvora
