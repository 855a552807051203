// SPDX-License-Identifier: GPL-3.0-or-later
// Finds joined across allocated clusters: a file written in turns with
// another one lies in pieces on either side of that file's clusters. A find
// row keeps its first cluster and size only; the pieces of a joined one are
// noted here, by source and first cluster, for recovery and preview (which
// reopen the source by name) to read. A find not noted is contiguous.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace salvora::carve {

struct ClusterExtent {
    uint64_t first = 0;
    uint64_t count = 0;
    uint64_t end() const { return first + count; }
};

// Notes the pieces (in file order, the first starting at `firstCluster`) of
// a find of `size` bytes on `source`; fewer than two pieces forget it.
void NotePieces(const std::string& source, uint64_t firstCluster, uint64_t size, std::vector<ClusterExtent> pieces);
// Forgets every find of `source` (a new sweep of it begins).
void ForgetPieces(const std::string& source);
// The pieces noted for the find at `firstCluster` of `size` bytes; empty when
// it is contiguous (or was noted with another size: another sweep's find).
std::vector<ClusterExtent> PiecesOf(const std::string& source, uint64_t firstCluster, uint64_t size);

}  // namespace salvora::carve
