// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ntfs/run_list.h"

#include <algorithm>

namespace salvora::ntfs {

// Walks the list once, keeping the VCN and the LCN of the last non-sparse run as it goes; each
// offset is a delta from that LCN, so a sparse run in between leaves it unchanged. Example: bytes
// 21 10 00 05 00 give L = 1 and O = 2, length 0x10 = 16 and delta 0x0500 = 1280, so the result is
// one run with VCN 0, LCN 1280 and 16 clusters.
Result<std::vector<Run>> DecodeRunList(ByteSpan list, uint64_t firstVcn) {
    std::vector<Run> runs;
    size_t pos = 0;
    uint64_t vcn = firstVcn;
    // Starting from 0 makes the first run's delta its absolute LCN.
    int64_t lcn = 0;
    while (true) {
        if (pos >= list.size())
            return Error::Make(ErrorCode::BadRunList, "run list has no end marker", pos);
        const uint8_t header = std::to_integer<uint8_t>(list[pos]);
        if (header == 0) break;
        const unsigned lenWidth = header & 0x0F;
        const unsigned offWidth = header >> 4;
        // A width above 8 bytes could not be held in 64 bits; a zero length width would leave a
        // run with no clusters.
        if (lenWidth == 0 || lenWidth > 8 || offWidth > 8)
            return Error::Make(ErrorCode::BadRunList, "run field width out of range", pos, 8, header);
        if (!InRange(list, pos + 1, lenWidth + offWidth))
            return Error::Make(ErrorCode::BadRunList, "run runs past the list", pos,
                               1 + lenWidth + offWidth, list.size() - pos);
        uint64_t length = 0;
        for (unsigned i = 0; i < lenWidth; ++i)
            length |= uint64_t{std::to_integer<uint8_t>(list[pos + 1 + i])} << (8 * i);
        // An 8-byte length with its top bit set would read as negative as a signed field, so it is
        // refused.
        if (length == 0 || (lenWidth == 8 && (length >> 63)))
            return Error::Make(ErrorCode::BadRunList, "run length is zero or negative", pos + 1);

        Run run;
        run.vcn = vcn;
        run.length = length;
        if (offWidth == 0) {
            run.sparse = true;
        } else {
            uint64_t raw = 0;
            for (unsigned i = 0; i < offWidth; ++i)
                raw |= uint64_t{std::to_integer<uint8_t>(list[pos + 1 + lenWidth + i])} << (8 * i);
            int64_t delta;
            // Sign extension for fields narrower than 8 bytes. Example: O = 1, raw 0xF0 has bit 7
            // set, so delta becomes -16. For O = 8 the cast alone already gives the sign.
            if (offWidth < 8 && (raw >> (8 * offWidth - 1)) & 1)
                delta = static_cast<int64_t>(raw | (~uint64_t{0} << (8 * offWidth)));
            else
                delta = static_cast<int64_t>(raw);
            int64_t next;
            if (__builtin_add_overflow(lcn, delta, &next) || next < 0)
                return Error::Make(ErrorCode::BadRunList, "run starts before cluster 0", pos + 1 + lenWidth);
            lcn = next;
            run.lcn = static_cast<uint64_t>(lcn);
            // The sum is only tested here, so that later users of lcn + length cannot wrap.
            if (!CheckedAdd(run.lcn, length))
                return Error::Make(ErrorCode::Overflow, "run end overflows", pos + 1);
        }
        auto nextVcn = CheckedAdd(vcn, length);
        if (!nextVcn) return Error::Make(ErrorCode::Overflow, "VCN overflows", pos + 1);
        vcn = *nextVcn;
        runs.push_back(run);
        // Steps past the header byte and both fields to reach the next header.
        pos += 1 + lenWidth + offWidth;
    }
    return runs;
}

uint64_t RunClusters(const std::vector<Run>& runs) {
    uint64_t n = 0;
    for (const Run& r : runs) n = CheckedAdd(n, r.length).value_or(UINT64_MAX);  // saturates
    return n;
}

// Needs runs sorted by VCN, which DecodeRunList produces. upper_bound finds the first run starting
// after `vcn`, and the run before it is the only one that can hold it. Example: runs (VCN 0, 16
// clusters) and (VCN 16, LCN 900, 8 clusters); VCN 20 lands on the second run, 20 - 16 = 4 < 8, so
// the result is 904.
std::optional<uint64_t> VcnToLcn(const std::vector<Run>& runs, uint64_t vcn) {
    auto it = std::upper_bound(runs.begin(), runs.end(), vcn,
                               [](uint64_t v, const Run& r) { return v < r.vcn; });
    if (it == runs.begin()) return std::nullopt;
    --it;
    // The subtraction cannot wrap because it->vcn <= vcn. A VCN that falls past the run's end, in
    // a gap or after the last run, is unmapped.
    if (vcn - it->vcn >= it->length || it->sparse) return std::nullopt;
    return it->lcn + (vcn - it->vcn);
}

}  // namespace salvora::ntfs
