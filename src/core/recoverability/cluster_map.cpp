// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/recoverability/cluster_map.h"

#include <algorithm>

namespace salvora {

void ClusterOwnerMap::Add(uint64_t lcn, uint64_t length, uint64_t record) {
    const uint32_t owner = record >= kFarRecord ? kFarRecord : static_cast<uint32_t>(record);
    // DecodeRunList has checked that lcn + length does not wrap.
    while (length > 0) {
        const uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(length, UINT32_MAX));
        m_entries.push_back({lcn, piece, owner});
        lcn += piece;
        length -= piece;
    }
}

void ClusterOwnerMap::Add(const std::vector<ntfs::Run>& runs, uint64_t record) {
    for (const ntfs::Run& r : runs)
        if (!r.sparse) Add(r.lcn, r.length, record);
}

void ClusterOwnerMap::Finish() {
    std::sort(m_entries.begin(), m_entries.end(), [](const Entry& a, const Entry& b) {
        return a.lcn != b.lcn ? a.lcn < b.lcn : a.length > b.length;
    });
    // Trim in place: each entry starts where the ones before it end.
    size_t out = 0;
    uint64_t covered = 0;  // end of what the kept entries cover
    for (size_t i = 0; i < m_entries.size(); ++i) {
        Entry e = m_entries[i];
        const uint64_t end = e.lcn + e.length;
        if (end <= covered) continue;
        if (e.lcn < covered) {
            e.length = static_cast<uint32_t>(end - covered);
            e.lcn = covered;
        }
        covered = end;
        m_entries[out++] = e;
    }
    m_entries.resize(out);
    m_entries.shrink_to_fit();
}

size_t ClusterOwnerMap::FirstReaching(uint64_t lcn) const {
    // Entries are disjoint and sorted, so their ends are sorted too.
    auto it = std::partition_point(m_entries.begin(), m_entries.end(),
                                   [&](const Entry& e) { return e.lcn + e.length <= lcn; });
    return static_cast<size_t>(it - m_entries.begin());
}

uint64_t ClusterOwnerMap::OwnedClusters(uint64_t lcn, uint64_t length) const {
    uint64_t n = 0;
    ForEachOwned(lcn, length, [&](uint64_t, uint64_t len, uint32_t) { n += len; });
    return n;
}

}  // namespace salvora
