// SPDX-License-Identifier: GPL-3.0-or-later
// Data-run lists straight from a record: any bytes must decode or fail with
// an error, never read outside the list or overflow.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/ntfs/run_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace salvora;
    // The first byte picks a starting VCN, as later extents of an attribute have.
    uint64_t firstVcn = 0;
    if (size > 0) {
        firstVcn = data[0] < 0xF0 ? data[0] : UINT64_MAX - (data[0] & 0x0F);
        ++data;
        --size;
    }
    auto runs = ntfs::DecodeRunList(AsBytes(data, size), firstVcn);
    if (!runs) {
        if (runs.error().offset > size) std::abort();  // an error must point inside the list
        return 0;
    }
    // Runs are contiguous in VCN and every mapped cluster maps back.
    uint64_t vcn = firstVcn;
    for (const auto& r : *runs) {
        if (r.vcn != vcn || r.length == 0) std::abort();
        vcn += r.length;
        const auto lcn = ntfs::VcnToLcn(*runs, r.vcn);
        if (r.sparse == lcn.has_value()) std::abort();
        if (lcn && *lcn != r.lcn) std::abort();
    }
    return 0;
}
