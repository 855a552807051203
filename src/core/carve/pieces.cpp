// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/carve/pieces.h"

#include <map>
#include <mutex>
#include <utility>

namespace salvora::carve {
namespace {

// size lets PiecesOf refuse a record left by a different find of another size at the same first
// cluster.
struct Joined {
    uint64_t size = 0;
    std::vector<ClusterExtent> pieces;
};

// Sweeps and recoveries run on worker threads: one lock for the few joined
// finds there are.
std::mutex g_lock;
// The map is ordered by source first, so all entries of one source sit next to each other, which
// ForgetPieces relies on.
std::map<std::pair<std::string, uint64_t>, Joined> g_joined;

}  // namespace

void NotePieces(const std::string& source, uint64_t firstCluster, uint64_t size, std::vector<ClusterExtent> pieces) {
    const std::lock_guard<std::mutex> hold(g_lock);
    // Fewer than two pieces means one contiguous run: any earlier record for that key is dropped,
    // and none is stored.
    if (pieces.size() < 2) {
        g_joined.erase({source, firstCluster});
        return;
    }
    g_joined[{source, firstCluster}] = Joined{size, std::move(pieces)};
}

void ForgetPieces(const std::string& source) {
    const std::lock_guard<std::mutex> hold(g_lock);
    // lower_bound with cluster 0 lands on the source's first entry; the walk stops where the
    // source changes.
    for (auto it = g_joined.lower_bound({source, 0}); it != g_joined.end() && it->first.first == source;)
        it = g_joined.erase(it);
}

std::vector<ClusterExtent> PiecesOf(const std::string& source, uint64_t firstCluster, uint64_t size) {
    const std::lock_guard<std::mutex> hold(g_lock);
    const auto it = g_joined.find({source, firstCluster});
    // A size mismatch gives an empty list, as does a missing key; otherwise the caller gets its
    // own copy of the pieces.
    if (it == g_joined.end() || it->second.size != size) return {};
    return it->second.pieces;
}

}  // namespace salvora::carve
