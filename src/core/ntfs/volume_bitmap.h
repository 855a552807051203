// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/common/result.h"
#include "core/ntfs/attribute_list.h"

namespace salvora::ntfs {

// $Bitmap is MFT record 6. Its unnamed $DATA holds one bit per cluster of
// the volume, cluster n at byte n / 8, bit n % 8 (least significant first);
// a set bit means the cluster is allocated. The last byte (and the 8-byte
// padding NTFS keeps) carries bits past the volume's end, set to 1.
inline constexpr uint64_t kBitmapRecord = 6;

enum class ClusterState : uint8_t { Free, Allocated, Unknown };

struct ClusterCount {
    uint64_t free = 0;
    uint64_t allocated = 0;
    uint64_t unknown = 0;  // past what the bitmap covers, or in a part of it that could not be read
    friend bool operator==(const ClusterCount&, const ClusterCount&) = default;
};

struct ClusterExtent {
    uint64_t lcn = 0;
    uint64_t length = 0;
    friend bool operator==(const ClusterExtent&, const ClusterExtent&) = default;
};

// The volume's allocation bitmap as read. Clusters it does not speak for (a
// bitmap shorter than the volume, a run that could not be read, a hole in
// it) are "not known", never free: a file whose clusters lie there must not
// be called intact on a guess.
class VolumeBitmap {
public:
    VolumeBitmap() = default;
    // `bytes` as stored: bit n is cluster n. It covers min(8 * bytes.size(),
    // volumeClusters) clusters; `unknown` lists further cluster ranges whose
    // bits could not be read (any order, may overlap).
    VolumeBitmap(std::vector<uint8_t> bytes, uint64_t volumeClusters,
                 std::vector<ClusterExtent> unknown = {});

    uint64_t VolumeClusters() const { return m_volumeClusters; }
    // Clusters from 0 on that the bitmap's bytes reach (some may still be
    // unknown through an unreadable part).
    uint64_t CoveredClusters() const { return m_covered; }
    // True when every cluster of the volume is known.
    bool Complete() const { return m_covered == m_volumeClusters && m_unknown.empty(); }

    ClusterState State(uint64_t lcn) const;
    // Clusters of [lcn, lcn + length) in each state; a range reaching past the
    // volume counts the part beyond as unknown.
    ClusterCount Count(uint64_t lcn, uint64_t length) const;
    // Every cluster of the range is known and free.
    bool IsFree(uint64_t lcn, uint64_t length) const;
    // The first maximal run of known free clusters at or after `from`, in
    // cluster order; nullopt when none is left. Walk them all with
    //   for (auto e = b.NextFreeExtent(0); e; e = b.NextFreeExtent(e->lcn + e->length))
    std::optional<ClusterExtent> NextFreeExtent(uint64_t from) const;

private:
    bool Bit(uint64_t lcn) const { return (m_bytes[lcn >> 3] >> (lcn & 7)) & 1; }
    uint64_t CountSet(uint64_t lcn, uint64_t length) const;  // inside the covered part
    uint64_t UnknownIn(uint64_t lcn, uint64_t end) const;    // clusters of m_unknown inside [lcn, end)
    // First cluster at or after `lcn`, below `end`, whose bit is `set`; `end` when none.
    uint64_t FindBit(uint64_t lcn, uint64_t end, bool set) const;

    std::vector<uint8_t> m_bytes;
    uint64_t m_volumeClusters = 0;
    uint64_t m_covered = 0;
    std::vector<ClusterExtent> m_unknown;  // sorted, disjoint, inside [0, m_covered)
};

// What loading found wrong, for the properties and the logs; the bitmap
// still holds what could be used.
struct BitmapLoad {
    VolumeBitmap bitmap;
    bool recordUsable = false;   // record 6 read, FILE signature, in use, unnamed $DATA found
    bool damaged = false;        // runs overreach, a run could not be read, or the bitmap is short
};

// Bounds of the read: the bitmap of the largest volume NTFS formats (2^32
// clusters less one) is 512 MiB; the volume's own cluster count bounds it
// first, so a $DATA claiming more is read only as far as the volume goes.
inline constexpr uint64_t kMaxBitmapBytes = (uint64_t{1} << 32) / 8;

// Reads record 6's unnamed $DATA (through its attribute list, if any) as
// far as the volume's clusters reach (`reader.VolumeClusters()`, which must
// be known). A missing or unusable record gives a bitmap that knows nothing.
BitmapLoad LoadVolumeBitmap(const RecordReader& reader);

}  // namespace salvora::ntfs
