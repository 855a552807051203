// SPDX-License-Identifier: GPL-3.0-or-later
// Identification of arbitrary file contents, held in memory.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/filetype/identify.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const salvora::SignatureLines kLines = salvora::LoadSignatureTable();
    std::vector<std::byte> bytes(size);
    if (size) std::memcpy(bytes.data(), data, size);
    salvora::MemorySource source(std::move(bytes));
    salvora::FormatResult r;
    // Reads from memory cannot fail, so every input is examined and named.
    if (!salvora::IdentifySource(source, kLines, r)) __builtin_trap();
    if (r.RealFormat.empty()) __builtin_trap();
    // Two digits per byte read, a space between bytes, two more after the eighth.
    const size_t n = size < salvora::kHeaderBytes ? size : salvora::kHeaderBytes;
    const size_t expected = n == 0 ? 0 : 3 * n - 1 + (n > 8 ? 2 : 0);
    if (r.HeaderHex.size() != expected) __builtin_trap();
    return 0;
}
