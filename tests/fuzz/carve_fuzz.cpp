// SPDX-License-Identifier: GPL-3.0-or-later
// The deep scan's end rules over a buffer of clusters: every 512-byte
// cluster start of the input is a candidate, as the sweep tries them, with
// the rest of the input as its free space. Bytes come through the reader
// callback with a small window, so that reads across windows are exercised.
// For finds whose end is only declared, what a whole file at each later
// cluster start would make of them is asked too.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/carve/formats.h"

namespace {
// Formats of whole files that may lie inside another: the ones the outer
// files' own structures may hold.
int FormatIndex(std::string_view ext) {
    const auto formats = salvora::carve::CarveFormats();
    for (size_t i = 0; i < formats.size(); ++i)
        if (formats[i].ext == ext) return static_cast<int>(i);
    return -1;
}
const int kInner[] = {FormatIndex("jpg"), FormatIndex("png"), FormatIndex("mp3")};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kCluster = 512;
    for (size_t start = 0; start < size; start += kCluster) {
        const uint8_t* base = data + start;
        const uint64_t limit = size - start;
        salvora::carve::CarveInput in(
            [&](uint64_t off, salvora::MutableByteSpan out) -> size_t {
                if (off >= limit) return 0;
                const size_t n = static_cast<size_t>(std::min<uint64_t>(out.size(), limit - off));
                std::memcpy(out.data(), base + off, n);
                return n;
            },
            limit, 4096);
        const salvora::carve::CarveMatch m = salvora::carve::CarveAt(in);
        if (m.format < 0) continue;
        // No find is larger than the free space it came from, nor empty.
        if (m.end.size == 0 || m.end.size > limit) __builtin_trap();
        if (m.Ext().empty() || m.Group().empty()) __builtin_trap();
        // Whether a whole file at a later cluster start would cut a find
        // whose end is only declared: the outer file's structure is read
        // again, from hostile bytes, at each of them.
        if (!salvora::carve::LooksInside(m)) continue;
        for (uint64_t at = kCluster; at < m.end.size && at < 64 * kCluster; at += kCluster)
            for (int inner : kInner) {
                if (inner < 0) continue;
                const salvora::carve::CarveMatch whole{inner, salvora::carve::Complete(kCluster)};
                salvora::carve::CutsInto(in, m, at, whole);
            }
    }
    return 0;
}
