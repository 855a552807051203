// SPDX-License-Identifier: GPL-3.0-or-later
// LargeInteger: a 64-bit unsigned value stored as two signed 32-bit halves,
// low then high, as it lies on disk. The helpers keep exact 64-bit results
// across the 2^31 and 2^32 boundaries of the low half.
#pragma once

#include <cstdint>
#include <string>

namespace salvora {

struct LargeInteger {
    int32_t Low = 0;
    int32_t High = 0;

    static LargeInteger FromU64(uint64_t v) {
        return {static_cast<int32_t>(static_cast<uint32_t>(v)),
                static_cast<int32_t>(static_cast<uint32_t>(v >> 32))};
    }
    uint64_t ToU64() const {
        return (static_cast<uint64_t>(static_cast<uint32_t>(High)) << 32) | static_cast<uint32_t>(Low);
    }
    friend bool operator==(const LargeInteger&, const LargeInteger&) = default;
};

LargeInteger AddLarge(LargeInteger value, int32_t amount);
int32_t CompareLarge(LargeInteger a, LargeInteger b);
std::string HexPad8(int32_t n);
// Cluster number times the cluster size; the product is unsigned 64-bit.
LargeInteger ClusterToOffset(LargeInteger cluster, uint32_t bytesPerCluster);
std::string FormatSize(LargeInteger value);
// Plain decimal text of a 64-bit size, exact for every value.
std::string FormatSize(uint64_t value);

}  // namespace salvora
