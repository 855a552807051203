// SPDX-License-Identifier: GPL-3.0-or-later
// The deep scan's pass over a volume's free clusters: large sequential
// reads, the start of every cluster held against the signatures, each find
// given its end by its format's rule. Clusters inside a deleted file the
// MFT scan found, or inside an earlier find whose structure checks its
// span, are not looked at again; inside a find whose end is only declared
// they are, and a complete find there that the outer file's structure does
// not hold cuts that find short where it begins (partial).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "core/carve/pieces.h"
#include "core/ntfs/volume_bitmap.h"
#include "core/scan/deleted_file.h"
#include "core/scan/volume.h"

namespace salvora::carve {

// Sorted, disjoint cluster ranges: the clusters a sweep leaves alone.
class ClusterSet {
public:
    void Add(uint64_t first, uint64_t count);
    // Sorts and merges what was added; call once before the sweep.
    void Normalize();
    const std::vector<ClusterExtent>& Extents() const { return m_extents; }
    uint64_t Clusters() const;

private:
    std::vector<ClusterExtent> m_extents;
};

// Adds the clusters `file`'s data runs occupy (read again from its record,
// as recovery reads them); nothing when the record holds another file now.
void AddFileClusters(const Volume& volume, const DeletedFileInfo& file, ClusterSet& set);

// Walks the MFT for the clusters of every deleted file it lists (the files
// themselves are not kept). `progress` gets records walked of the total.
ClusterSet DeletedFilesClusters(const Volume& volume, const std::atomic<bool>* stop = nullptr,
                                const std::function<void(uint64_t walked, uint64_t total)>& progress = {});

// The free extent that ends after cluster `from`, starting no earlier than
// `from`; nullopt when no free cluster follows. In cluster order.
using NextFreeFn = std::function<std::optional<ClusterExtent>(uint64_t from)>;

struct CarvedFile {
    uint64_t cluster = 0;    // first cluster
    uint64_t size = 0;       // bytes
    std::string_view ext;    // from the format table: lives as long as the program
    std::string_view group;
    bool complete = true;    // false: the structure broke (or the free space ended) before its end
    // A find joined across allocated clusters: its pieces in file order (the
    // first at `cluster`; `size` bytes in all). Empty for a contiguous one.
    std::vector<ClusterExtent> pieces;
};

struct SweepOptions {
    // Bytes read per call: a disk streams at large sequential reads, and
    // the read-ahead's few chunks stay within the processor's cache (with
    // 4 MiB reads, sweeping a warm cache took a fifth longer than with 2).
    size_t readBytes = 2u << 20;
    const std::atomic<bool>* stop = nullptr;
    // Free clusters dealt with so far (looked at, skipped inside finds or
    // deleted files); called after every read.
    std::function<void(uint64_t done)> progress;
};

struct SweepStats {
    uint64_t freeClusters = 0;    // free clusters dealt with
    uint64_t bytesRead = 0;       // bytes read from the volume
    uint64_t unreadableClusters = 0;
    uint64_t finds = 0;
    bool stopped = false;
};

// Walks the free clusters `nextFree` gives, leaving out `skip`, and hands
// every find to `onFind` in cluster order.
SweepStats SweepFreeClusters(const Volume& volume, const NextFreeFn& nextFree, const ClusterSet& skip,
                             const std::function<void(const CarvedFile&)>& onFind,
                             const SweepOptions& options = {});

// Same over the free clusters of the volume's bitmap (known free only).
SweepStats SweepFreeClusters(const Volume& volume, const ntfs::VolumeBitmap& bitmap, const ClusterSet& skip,
                             const std::function<void(const CarvedFile&)>& onFind,
                             const SweepOptions& options = {});

// The volume's bitmap for a deep scan; nullopt when record 6 cannot be used
// (without it no cluster is known to be free).
std::optional<ntfs::VolumeBitmap> LoadFreeSpaceMap(const Volume& volume);

// The folder deep-scan finds are listed in.
inline constexpr const char* kCarvedFolder = "(深度扫描)";

// A find as a row of the list: "簇" + first cluster + "." + extension, in
// the folder "(深度扫描)", recovered from its contiguous clusters (or from
// the pieces the sweep noted for it: see pieces.h).
DeletedFileInfo MakeCarvedRow(const Volume& volume, const CarvedFile& find);

}  // namespace salvora::carve
