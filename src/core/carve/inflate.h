// SPDX-License-Identifier: GPL-3.0-or-later
// A DEFLATE decoder that only finds where a stream ends and checks what it
// decodes against the CRC-32 that follows it: the gzip end rule's tool. It
// keeps the 32 KiB window back-references need, nothing else.
#pragma once

#include <cstdint>
#include <optional>

#include "core/carve/carve_input.h"

namespace salvora::carve {

struct InflateResult {
    enum Status : uint8_t { Ok, Invalid, RanOut } status = Ok;
    uint64_t end = 0;      // first byte after the stream (where it stopped unless Ok)
    uint32_t crc = 0;      // CRC-32 of what it decodes to
    uint64_t length = 0;   // bytes it decodes to
};

// Decodes the stream that begins at `start`: Invalid where it is not valid
// DEFLATE, RanOut where it runs past `maxIn` (or what there is) before its
// last block ends.
InflateResult InflateToEnd(CarveInput& in, uint64_t start, uint64_t maxIn);

}  // namespace salvora::carve
