// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/scan/data_stream.h"

#include <algorithm>

#include "core/ntfs/mft_record.h"

namespace salvora {

using namespace ntfs;

DataStream CollectDataStream(ByteSpan record, uint64_t recordNumber, const RecordReader* reader) {
    DataStream d;
    const auto records = GatherRecords(record, recordNumber, reader, &d.damaged);
    uint32_t clusterSize = reader ? reader->ClusterSize() : 0;
    for (const auto& rec : records) {
        AttributeIterator it(rec);
        while (auto a = it.Next()) {
            if (a->type != kAttrData || !a->unnamed()) continue;
            if (!a->nonResident) {
                if (d.found) continue;  // a resident $DATA stands alone
                d.found = d.resident = true;
                auto v = ResidentValue(rec, *a);
                d.content.assign(v.begin(), v.end());
                d.dataSize = d.allocatedSize = d.initializedSize = a->valueLength;
                d.flags = a->flags;
                if (!a->valueInBounds) d.damaged = true;
                continue;
            }
            if (d.resident) continue;
            if (a->lowestVcn == 0) {
                d.dataSize = a->dataSize;
                d.allocatedSize = a->allocatedSize;
                d.initializedSize = a->initializedSize;
                d.flags = a->flags;
                d.compressionUnit = a->compressionUnit;
            }
            d.found = true;
            auto runs = DecodeRunList(RunListBytes(rec, *a), a->lowestVcn);
            if (runs)
                d.runs.insert(d.runs.end(), runs->begin(), runs->end());
            else
                d.damaged = true;
        }
        if (it.damaged()) d.damaged = true;
    }
    std::sort(d.runs.begin(), d.runs.end(), [](const Run& a, const Run& b) { return a.vcn < b.vcn; });
    // Extents must follow one another without overlap.
    uint64_t next = 0;
    bool contiguous = true;
    for (const Run& r : d.runs) {
        if (r.vcn != next) contiguous = false;
        next = r.vcn + r.length;
    }
    if (d.resident) {
        d.runsComplete = true;
    } else if (d.found && clusterSize) {
        // Rounded up without adding first: an allocated size near 2^64 from a
        // hostile record must not wrap to a handful of clusters.
        const uint64_t needed = d.allocatedSize / clusterSize + (d.allocatedSize % clusterSize != 0);
        d.runsComplete = contiguous && next >= needed;
    } else {
        d.runsComplete = contiguous && d.found;
    }
    return d;
}

}  // namespace salvora
