// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/common/compact_string.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>

namespace salvora {
namespace {

// A chunk's first line holds the count of its live blocks; each block is
// preceded by its distance from the chunk's start (uint32). Chunks are
// plain heap blocks of one size, so that one let go is taken again whole
// (blocks aligned to their size would each need twice that room free).
constexpr size_t kChunkBytes = 64 * 1024;
constexpr size_t kFirstBlock = 64;
constexpr size_t kOffsetBytes = sizeof(uint32_t);

struct ChunkHead {
    // While the thread carves the chunk the count stands kBias above its
    // live blocks less those let go, so it cannot reach zero before the
    // thread is done with the chunk (Retire puts in what it carved).
    std::atomic<int64_t> live{kBias};
    static constexpr int64_t kBias = int64_t{1} << 62;
};

ChunkHead* HeadOf(char* block) {
    uint32_t offset;
    std::memcpy(&offset, block - kOffsetBytes, sizeof offset);
    return reinterpret_cast<ChunkHead*>(block - offset);
}

void FreeChunk(ChunkHead* head) {
    head->~ChunkHead();
    ::operator delete(static_cast<void*>(head));
}

// The chunk a thread carves its blocks from.
class Carver {
public:
    Carver() = default;
    Carver(const Carver&) = delete;
    Carver& operator=(const Carver&) = delete;
    ~Carver() { Retire(); }

    // A block of `bytes`, its offset written before it.
    char* Take(size_t bytes) {
        bytes += kOffsetBytes;
        if (!m_chunk || kChunkBytes - m_used < bytes) {
            Retire();
            m_chunk = static_cast<char*>(::operator new(kChunkBytes));
            new (m_chunk) ChunkHead();
            m_used = kFirstBlock;
        }
        char* block = m_chunk + m_used + kOffsetBytes;
        const auto offset = static_cast<uint32_t>(block - m_chunk);
        std::memcpy(block - kOffsetBytes, &offset, sizeof offset);
        m_used += bytes;
        ++m_carved;
        return block;
    }

private:
    void Retire() {
        if (!m_chunk) return;
        auto* head = reinterpret_cast<ChunkHead*>(m_chunk);
        const int64_t delta = m_carved - ChunkHead::kBias;
        if (head->live.fetch_add(delta, std::memory_order_acq_rel) + delta == 0) FreeChunk(head);
        m_chunk = nullptr;
        m_carved = 0;
    }

    char* m_chunk = nullptr;
    size_t m_used = 0;
    int64_t m_carved = 0;  // blocks carved from m_chunk
};

thread_local Carver t_carver;

static_assert(sizeof(ChunkHead) <= kFirstBlock);

}  // namespace

char* CompactString::Carve(size_t size) {
    static_assert(kOffsetBytes + kHeader + kMaxCarved + 1 <= kChunkBytes - kFirstBlock);
    char* block = t_carver.Take(kHeader + size + 1);
    SetHeader(block, size, kCarved);
    return block;
}

void CompactString::ReleaseCarved(char* block) noexcept {
    ChunkHead* head = HeadOf(block);
    if (head->live.fetch_sub(1, std::memory_order_acq_rel) == 1) FreeChunk(head);
}

}  // namespace salvora
