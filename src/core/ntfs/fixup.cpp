// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ntfs/fixup.h"

#include <cstring>

namespace salvora::ntfs {

// Each stride's last two bytes are compared with USA[0] and then overwritten with USA[i]. A
// mismatch is reported, but the copying goes on.
FixupStatus ApplyFixups(MutableByteSpan rec) {
    if (rec.size() < 8) return FixupStatus::BadHeader;
    const uint32_t usaOfs = LoadU16Unchecked(rec.data() + 4);
    const uint32_t usaCount = LoadU16Unchecked(rec.data() + 6);
    if (usaCount < 2) return FixupStatus::BadHeader;
    const size_t strides = usaCount - 1u;
    // Strides of 512 bytes on every volume seen: those need no division
    // (every record of a scan comes through here).
    size_t stride = 512;
    // For example, a 1024-byte record with count 3 gives 2 × 512 = 1024, so no division is needed.
    // A 4096-byte record with count 3 divides to a stride of 2048.
    if (strides * stride != rec.size()) {
        if (rec.size() % strides != 0) return FixupStatus::BadHeader;
        stride = rec.size() / strides;
    }
    if (stride < 256 || !IsPowerOfTwo(stride) || (usaOfs & 1)) return FixupStatus::BadHeader;
    // The array must end before the first stride's last two bytes, which the loop overwrites.
    if (!InRange(rec, usaOfs, 2ull * usaCount) || usaOfs + 2ull * usaCount > stride - 2)
        return FixupStatus::BadHeader;

    std::byte* base = rec.data();
    const std::byte* usa = base + usaOfs;
    FixupStatus status = FixupStatus::Ok;
    for (size_t i = 1; i <= strides; ++i) {
        std::byte* tail = base + i * stride - 2;
        if (std::memcmp(tail, usa, 2) != 0) status = FixupStatus::Mismatch;
        std::memcpy(tail, usa + 2 * i, 2);
    }
    return status;
}

}  // namespace salvora::ntfs
