// SPDX-License-Identifier: GPL-3.0-or-later
// ByteSource: read N bytes at a 64-bit position. Sources are read-only by
// construction; nothing in the core can write to a scanned volume.
#pragma once

#include <cstdint>
#include <memory>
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
    uint64_t Offset() const { return m_offset; }
    const std::shared_ptr<ByteSource>& Base() const { return m_base; }

private:
    std::shared_ptr<ByteSource> m_base;
    uint64_t m_offset;
    uint64_t m_length;
};

// Turns arbitrary reads into whole, aligned sector reads on the base, as raw
// volume handles on some systems demand.
class SectorAlignedSource final : public ByteSource {
public:
    SectorAlignedSource(std::shared_ptr<ByteSource> base, uint32_t sectorSize)
        : m_base(std::move(base)), m_sector(sectorSize) {}
    Result<size_t> ReadAt(uint64_t pos, std::span<std::byte> out) override;
    uint64_t Size() const override { return m_base->Size(); }
    uint32_t SectorSize() const override { return m_sector; }
    std::string Label() const override { return m_base->Label(); }

private:
    std::shared_ptr<ByteSource> m_base;
    uint32_t m_sector;
    std::vector<std::byte> m_bounce;
};

}  // namespace salvora
