// SPDX-License-Identifier: GPL-3.0-or-later
// Checked arithmetic for values read from disk. A hostile or damaged volume
// can hold any 64-bit number in a size, cluster or record field; a product
// or sum that wraps would silently name a wrong position, so each helper
// returns nullopt instead and the caller treats the value as unusable.
#pragma once

#include <cstdint>
#include <optional>

namespace salvora {

inline std::optional<uint64_t> CheckedAdd(uint64_t a, uint64_t b) {
    uint64_t r;
    if (__builtin_add_overflow(a, b, &r)) return std::nullopt;
    return r;
}

inline std::optional<uint64_t> CheckedMul(uint64_t a, uint64_t b) {
    uint64_t r;
    if (__builtin_mul_overflow(a, b, &r)) return std::nullopt;
    return r;
}

// a / b rounded up; nullopt when b is 0. Never overflows, unlike (a + b - 1) / b.
inline std::optional<uint64_t> CeilDiv(uint64_t a, uint64_t b) {
    if (b == 0) return std::nullopt;
    return a / b + (a % b != 0);
}

// Byte position of a cluster on the volume.
inline std::optional<uint64_t> ClusterToByte(uint64_t cluster, uint64_t bytesPerCluster) {
    return CheckedMul(cluster, bytesPerCluster);
}

// Byte position of an MFT record inside the MFT's data.
inline std::optional<uint64_t> RecordToByte(uint64_t record, uint64_t recordSize) {
    return CheckedMul(record, recordSize);
}

}  // namespace salvora
