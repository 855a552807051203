// SPDX-License-Identifier: GPL-3.0-or-later
// Little-endian loads over byte spans, and checked arithmetic.
// Every load is bounds-checked: a field outside the span yields nullopt,
// never a read past the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

#include "core/common/checked.h"

namespace salvora {

using ByteSpan = std::span<const std::byte>;
using MutableByteSpan = std::span<std::byte>;

inline bool InRange(ByteSpan s, uint64_t offset, uint64_t width) {
    return offset <= s.size() && width <= s.size() - offset;
}

template <typename T>
inline std::optional<T> LoadLE(ByteSpan s, uint64_t offset) {
    if (!InRange(s, offset, sizeof(T))) return std::nullopt;
    // One load: the compiler did not always merge a loop over the bytes.
    T v;
    std::memcpy(&v, s.data() + offset, sizeof(T));  // little-endian hosts only (static_assert below)
    return v;
}

inline std::optional<uint8_t> LoadU8(ByteSpan s, uint64_t o) { return LoadLE<uint8_t>(s, o); }
inline std::optional<uint16_t> LoadU16(ByteSpan s, uint64_t o) { return LoadLE<uint16_t>(s, o); }
inline std::optional<uint32_t> LoadU32(ByteSpan s, uint64_t o) { return LoadLE<uint32_t>(s, o); }
inline std::optional<uint64_t> LoadU64(ByteSpan s, uint64_t o) { return LoadLE<uint64_t>(s, o); }

// Unchecked loads for hot paths where the caller has already proven the range.
inline uint16_t LoadU16Unchecked(const std::byte* p) {
    uint16_t v; std::memcpy(&v, p, 2); return v;  // little-endian hosts only (static_assert below)
}
inline uint32_t LoadU32Unchecked(const std::byte* p) {
    uint32_t v; std::memcpy(&v, p, 4); return v;
}
inline uint64_t LoadU64Unchecked(const std::byte* p) {
    uint64_t v; std::memcpy(&v, p, 8); return v;
}

inline void StoreU16(MutableByteSpan s, uint64_t offset, uint16_t v) {
    if (!InRange(s, offset, 2)) return;
    s[offset] = std::byte(v & 0xFF);
    s[offset + 1] = std::byte(v >> 8);
}

inline bool IsPowerOfTwo(uint64_t v) { return v != 0 && (v & (v - 1)) == 0; }

inline ByteSpan AsBytes(const void* p, size_t n) {
    return ByteSpan(static_cast<const std::byte*>(p), n);
}

}  // namespace salvora

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "unchecked loads assume a little-endian host");
