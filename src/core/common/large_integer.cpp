// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/common/large_integer.h"

#include <cstdio>

namespace salvora {

LargeInteger AddLarge(LargeInteger value, int32_t amount) {
    if (amount == 0) return value;
    const uint64_t sum = static_cast<uint64_t>(static_cast<uint32_t>(value.Low)) +
                         static_cast<uint64_t>(static_cast<uint32_t>(amount));
    LargeInteger r;
    r.Low = static_cast<int32_t>(static_cast<uint32_t>(sum));
    r.High = (sum >> 32) ? static_cast<int32_t>(static_cast<uint32_t>(value.High) + 1u) : value.High;
    return r;
}

std::string HexPad8(int32_t n) {
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08X", static_cast<uint32_t>(n));
    return buf;
}

int32_t CompareLarge(LargeInteger a, LargeInteger b) {
    // Same order as comparing the two 16-digit upper-case hex texts.
    const uint64_t x = a.ToU64(), y = b.ToU64();
    return x > y ? 1 : (x < y ? -1 : 0);
}

LargeInteger ClusterToOffset(LargeInteger cluster, uint32_t bytesPerCluster) {
    return LargeInteger::FromU64(cluster.ToU64() * bytesPerCluster);
}

std::string FormatSize(uint64_t value) {
    return std::to_string(value);
}

std::string FormatSize(LargeInteger value) {
    // A negative high half counts as zero; the low half is then the value.
    const uint64_t high = value.High < 0 ? 0 : static_cast<uint32_t>(value.High);
    const uint64_t v = (high << 32) | static_cast<uint32_t>(value.Low);
    if (value.Low == 0 && value.High == 0) return "0";
    if (v == 0) return "";
    return std::to_string(v);
}

}  // namespace salvora
