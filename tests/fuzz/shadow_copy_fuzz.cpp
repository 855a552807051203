// SPDX-License-Identifier: GPL-3.0-or-later
// Shadow copies of a volume held in memory, through libvshadow: the list of
// snapshots, then each snapshot opened and read at its start and end, as
// the partition dialog and a scan of "@vssN" do.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/io/byte_source.h"
#include "core/snapshot/shadow_copy.h"

using namespace salvora;

namespace {
volatile uint64_t g_sink;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::byte> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = std::byte(data[i]);
    auto volume = std::make_shared<MemorySource>(std::move(bytes));
    auto list = ListSnapshots(volume);
    if (!list) return 0;
    for (const SnapshotInfo& s : *list) {
        g_sink = s.created ^ s.size;
        auto snap = OpenSnapshot(volume, s.number);
        if (!snap) continue;
        std::vector<std::byte> buf(4096);
        if (auto r = (*snap)->ReadAt(0, buf); r) g_sink = *r;
        if ((*snap)->Size() > buf.size())
            if (auto r = (*snap)->ReadAt((*snap)->Size() - buf.size(), buf); r) g_sink = *r;
    }
    return 0;
}
