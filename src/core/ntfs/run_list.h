// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/common/bytes.h"
#include "core/common/result.h"

namespace salvora::ntfs {

// One extent of a non-resident attribute: `length` clusters starting at
// virtual cluster `vcn`, stored from logical cluster `lcn` on, or a hole.
struct Run {
    uint64_t vcn = 0;
    uint64_t lcn = 0;
    uint64_t length = 0;
    bool sparse = false;
    friend bool operator==(const Run&, const Run&) = default;
};

// Data-run list (mapping pairs):
//   header byte: low nibble L = width of the length field,
//                high nibble O = width of the offset field; 0x00 ends the list
//   L bytes: run length in clusters, unsigned little-endian
//   O bytes: LCN delta from the previous run's start, signed little-endian;
//            O = 0 marks a sparse run (a hole) that does not move the LCN
// Widths up to 8 bytes are decoded. A list that runs off its buffer, a zero
// length, a negative LCN or a VCN/LCN overflow is an error at that offset.
// `firstVcn` is the attribute's lowest VCN (nonzero for later extents).
Result<std::vector<Run>> DecodeRunList(ByteSpan list, uint64_t firstVcn = 0);

// Total clusters covered by the runs; UINT64_MAX when the sum would not fit.
uint64_t RunClusters(const std::vector<Run>& runs);

// Logical cluster of a virtual cluster, or nullopt when unmapped or sparse.
std::optional<uint64_t> VcnToLcn(const std::vector<Run>& runs, uint64_t vcn);

}  // namespace salvora::ntfs
