// SPDX-License-Identifier: GPL-3.0-or-later
// LZNT1 compression units as a hostile volume may store them: decompression
// must stay inside both buffers and be repeatable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/ntfs/lznt1.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace salvora;
    // The first byte picks the unit size: any length, not only 64 KiB, so
    // chunks that end mid-buffer are reached too.
    size_t unit = 65536;
    if (size > 0) {
        unit = (size_t{data[0]} + 1) * 257;
        ++data;
        --size;
    }
    std::vector<std::byte> a(unit), b(unit, std::byte{0xAA});
    auto ra = ntfs::DecompressLznt1(AsBytes(data, size), a);
    auto rb = ntfs::DecompressLznt1(AsBytes(data, size), b);
    if (ra.ok() != rb.ok()) std::abort();
    if (ra) {
        if (*ra > unit || *ra != *rb) std::abort();
    } else if (ra.error().offset > size) {
        std::abort();
    }
    return 0;
}
