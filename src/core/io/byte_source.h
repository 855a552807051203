// SPDX-License-Identifier: GPL-3.0-or-later
// ByteSource: read N bytes at a 64-bit position. Sources are read-only by
// construction; nothing in the core can write to a scanned volume.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "core/common/result.h"

namespace salvora {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to out.size() bytes at pos. Returns the bytes read; fewer than
    // asked only at the end of the source. An I/O error is an Error.
    virtual Result<size_t> ReadAt(uint64_t pos, std::span<std::byte> out) = 0;
    // Size in bytes, or 0 when unknown.
    virtual uint64_t Size() const = 0;
    // Sector size the device demands for aligned reads (0: none demanded).
    virtual uint32_t SectorSize() const { return 0; }
    // Human label for messages.
    virtual std::string Label() const { return {}; }
    // A hint that [pos, pos + length) will be read soon: a source that can
    // start reading it in the background does, so that the disk works while
    // the reader examines what it read before. Others ignore it.
    virtual void WillNeed(uint64_t /*pos*/, uint64_t /*length*/) {}

    // Reads exactly out.size() bytes or fails (short read = Truncated).
    Result<void> ReadExact(uint64_t pos, std::span<std::byte> out);
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::vector<std::byte> data) : m_data(std::move(data)) {}
    Result<size_t> ReadAt(uint64_t pos, std::span<std::byte> out) override;
    uint64_t Size() const override { return m_data.size(); }
    std::string Label() const override { return "memory"; }
    std::vector<std::byte>& data() { return m_data; }

private:
    std::vector<std::byte> m_data;
};

// A window [offset, offset+length) of another source: one partition of a disk.
class SliceSource final : public ByteSource {
public:
    SliceSource(std::shared_ptr<ByteSource> base, uint64_t offset, uint64_t length)
        : m_base(std::move(base)), m_offset(offset), m_length(length) {}
    Result<size_t> ReadAt(uint64_t pos, std::span<std::byte> out) override;
    uint64_t Size() const override { return m_length; }
    uint32_t SectorSize() const override { return m_base->SectorSize(); }
    std::string Label() const override { return m_base->Label(); }
    void WillNeed(uint64_t pos, uint64_t length) override;
    uint64_t Offset() const { return m_offset; }
    const std::shared_ptr<ByteSource>& Base() const { return m_base; }

private:
    std::shared_ptr<ByteSource> m_base;
    uint64_t m_offset;
    uint64_t m_length;
};

// Turns arbitrary reads into whole sectors at sector-aligned positions into
// a sector-aligned buffer, as raw volume and disk handles on Windows demand
// of every read. Reads already aligned in position, length and address go
// straight through; others through a bounce buffer, one at a time (reads
// from several threads are safe). `sectorSize` is a power of two; 0 passes
// every read through.
class SectorAlignedSource final : public ByteSource {
public:
    SectorAlignedSource(std::shared_ptr<ByteSource> base, uint32_t sectorSize);
    Result<size_t> ReadAt(uint64_t pos, std::span<std::byte> out) override;
    uint64_t Size() const override { return m_base->Size(); }
    uint32_t SectorSize() const override { return m_sector; }
    std::string Label() const override { return m_base->Label(); }
    void WillNeed(uint64_t pos, uint64_t length) override { m_base->WillNeed(pos, length); }

private:
    struct AlignedFree {
        std::align_val_t align;
        void operator()(std::byte* p) const { ::operator delete(p, align); }
    };
    std::shared_ptr<ByteSource> m_base;
    uint32_t m_sector;
    std::mutex m_mutex;  // guards the bounce buffer
    std::unique_ptr<std::byte, AlignedFree> m_bounce;
    size_t m_bounceSize = 0;
};

}  // namespace salvora
