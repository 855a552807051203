// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/ntfs/run_list.h"

namespace salvora {

// Which MFT record holds each cluster that files in use occupy: every
// non-resident attribute of every record in use (file data, directory
// indexes, the MFT itself), collected during the one walk over the MFT.
// A sorted vector of 16-byte entries, built once: a volume of a million
// files with a run or two each needs some 16-32 MiB.
class ClusterOwnerMap {
public:
    struct Entry {
        uint64_t lcn;
        uint32_t length;  // longer runs are stored as several entries
        uint32_t record;  // base record; kFarRecord for records past 2^32 - 1
    };
    static constexpr uint32_t kFarRecord = UINT32_MAX;

    // While walking: the stored runs of one attribute of record `record`
    // (its base record, for an extension record). Holes are passed over.
    void Add(const std::vector<ntfs::Run>& runs, uint64_t record);
    void Add(uint64_t lcn, uint64_t length, uint64_t record);
    // After the walk: sorts, and trims overlaps so each cluster has one
    // owner (the first by position; NTFS never gives a cluster to two live
    // files, so this only matters on damaged volumes).
    void Finish();

    // Calls fn(lcn, length, record) for each owned piece of [lcn, lcn + length),
    // in cluster order. Only after Finish.
    template <typename Fn>
    void ForEachOwned(uint64_t lcn, uint64_t length, Fn&& fn) const;
    // Clusters of the range that live files own.
    uint64_t OwnedClusters(uint64_t lcn, uint64_t length) const;

    size_t Intervals() const { return m_entries.size(); }
    size_t Bytes() const { return m_entries.capacity() * sizeof(Entry); }

private:
    size_t FirstReaching(uint64_t lcn) const;
    std::vector<Entry> m_entries;
};

template <typename Fn>
void ClusterOwnerMap::ForEachOwned(uint64_t lcn, uint64_t length, Fn&& fn) const {
    const uint64_t end = lcn + std::min(length, UINT64_MAX - lcn);
    for (size_t i = FirstReaching(lcn); i < m_entries.size() && m_entries[i].lcn < end; ++i) {
        const Entry& e = m_entries[i];
        const uint64_t from = std::max(lcn, e.lcn);
        const uint64_t to = std::min(end, e.lcn + e.length);
        if (from < to) fn(from, to - from, e.record);
    }
}

}  // namespace salvora
