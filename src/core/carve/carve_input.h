// SPDX-License-Identifier: GPL-3.0-or-later
// The bytes a candidate find may claim: from its first byte up to the end of
// the free space it lies in (never further), read through a callback so that
// the end rules stay pure functions over bytes, whether those come from a
// buffer in a test or from the volume during a sweep.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "core/common/bytes.h"

namespace salvora::carve {

// Reads bytes [offset, offset + out.size()) of the candidate; returns how
// many it could read (fewer only at the end of what is there, or on error).
using ReadFn = std::function<size_t(uint64_t offset, MutableByteSpan out)>;

class CarveInput {
public:
    // `limit`: bytes that may be read at all (the free space from the
    // candidate's first byte on).
    CarveInput(ReadFn read, uint64_t limit, size_t windowBytes = 256u << 10);
    // The same, with the first bytes already at hand (a sweep's read): they
    // are looked at where they lie, never copied; `first` must outlive this.
    CarveInput(ReadFn read, uint64_t limit, ByteSpan first, size_t windowBytes);
    // Over a buffer held by the caller.
    explicit CarveInput(ByteSpan bytes);

    uint64_t Limit() const { return m_limit; }
    // The byte at `offset`, or -1 past the limit or where a read failed.
    int At(uint64_t offset) {
        if (offset >= m_winStart && offset - m_winStart < m_winLen) return std::to_integer<uint8_t>(m_win[offset - m_winStart]);
        return Slow(offset);
    }
    // Copies exactly out.size() bytes; false when they are not all there.
    bool Get(uint64_t offset, MutableByteSpan out);
    std::optional<uint16_t> LE16(uint64_t o);
    std::optional<uint32_t> LE32(uint64_t o);
    std::optional<uint64_t> LE64(uint64_t o);
    std::optional<uint16_t> BE16(uint64_t o);
    std::optional<uint32_t> BE32(uint64_t o);
    std::optional<uint64_t> BE64(uint64_t o);
    bool Equals(uint64_t offset, std::string_view text);
    // First position in [from, to) where `text` begins, nullopt when none.
    std::optional<uint64_t> Find(std::string_view text, uint64_t from, uint64_t to);
    // Bytes read from the source so far (a bound for the fuzzer's checks).
    uint64_t BytesRead() const { return m_bytesRead; }

private:
    int Slow(uint64_t offset);
    bool Fill(uint64_t offset);

    ReadFn m_read;
    uint64_t m_limit;
    size_t m_windowBytes = 0;
    std::vector<std::byte> m_buf;
    const std::byte* m_win = nullptr;
    uint64_t m_winStart = 0;
    uint64_t m_winLen = 0;
    ByteSpan m_whole;  // set when built over a buffer
    ByteSpan m_first;  // bytes [0, m_first.size()) the caller holds
    uint64_t m_bytesRead = 0;
};

}  // namespace salvora::carve
