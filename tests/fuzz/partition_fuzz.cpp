// SPDX-License-Identifier: GPL-3.0-or-later
// The partition table reader over a disk held in memory: MBR with its
// extended chain, and GPT. Each partition found is then opened as a slice
// and its first sector read, as opening "image#N" does. The same bytes are
// also read through a source that does not know its size, as some devices
// report none.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/io/byte_source.h"
#include "core/io/partition_table.h"

using namespace salvora;

namespace {

volatile uint64_t g_sink;

class UnknownSizeSource final : public ByteSource {
public:
    explicit UnknownSizeSource(std::shared_ptr<ByteSource> base) : m_base(std::move(base)) {}
    Result<size_t> ReadAt(uint64_t pos, std::span<std::byte> out) override { return m_base->ReadAt(pos, out); }
    uint64_t Size() const override { return 0; }

private:
    std::shared_ptr<ByteSource> m_base;
};

void ReadAll(const std::shared_ptr<ByteSource>& disk) {
    for (const PartitionEntry& p : ReadPartitionTable(*disk)) {
        SliceSource slice(disk, p.offset, p.length);
        std::byte sector[512];
        if (slice.ReadExact(0, sector)) g_sink = std::to_integer<uint8_t>(sector[3]);
        g_sink = p.offset ^ p.length ^ p.mbrType ^ static_cast<uint64_t>(p.number);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (4u << 20)) return 0;
    auto bytes = reinterpret_cast<const std::byte*>(data);
    auto disk = std::make_shared<MemorySource>(std::vector<std::byte>(bytes, bytes + size));
    ReadAll(disk);
    ReadAll(std::make_shared<UnknownSizeSource>(disk));
    return 0;
}
