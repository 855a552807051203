// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/scan/data_stream.h"

#include <algorithm>
#include <utility>

#include "core/ntfs/mft_record.h"
#include "core/ntfs/names.h"

namespace salvora {

using namespace ntfs;

// Puts together one stream's $DATA, either the unnamed one or a named one, from a file's base and
// extension records. Each record's attributes are filtered by IsDataOf. A resident value is taken
// once. Non-resident extents add their decoded runs, and the size fields come from the extent
// starting at VCN 0. The runs are then sorted by VCN and checked for overreach and gaps to set
// runsComplete. Unusable attributes, run lists or needed extension records mark the stream
// damaged.
bool RunsOverreach(const std::vector<Run>& runs, uint64_t volumeClusters, DataStream& d) {
    std::vector<std::pair<uint64_t, uint64_t>> stored;  // lcn, length
    uint64_t mapped = 0;
    for (const Run& r : runs) {
        // Sparse runs have no clusters on the volume, so they count toward neither the total nor
        // the overlap check.
        if (r.sparse) continue;
        stored.emplace_back(r.lcn, r.length);
        // The sum saturates, so a total that would wrap still exceeds volumeClusters.
        mapped = CheckedAdd(mapped, r.length).value_or(UINT64_MAX);
    }
    if (volumeClusters && mapped > volumeClusters) d.mapsBeyondVolume = true;
    // Sorting by LCN lets a run that starts inside the previous one show up. Example: (100,10)
    // then (105,3), where 105 < 110, sets mapsClustersTwice.
    std::sort(stored.begin(), stored.end());
    for (size_t i = 1; i < stored.size(); ++i) {
        // DecodeRunList has checked that lcn + length does not wrap.
        if (stored[i].first < stored[i - 1].first + stored[i - 1].second) {
            d.mapsClustersTwice = true;
            break;
        }
    }
    return d.mapsBeyondVolume || d.mapsClustersTwice;
}

bool IsDataOf(ByteSpan record, const Attribute& a, std::string_view stream) {
    if (a.type != kAttrData) return false;
    if (stream.empty()) return a.unnamed();
    // A name's UTF-8 is at most three bytes per UTF-16 unit.
    if (a.unnamed() || stream.size() > 3u * a.nameLength) return false;
    return Utf16ToUtf8(AttributeName(record, a)) == stream;
}

DataStream CollectDataStream(ByteSpan record, uint64_t recordNumber, const RecordReader* reader,
                             std::string_view stream) {
    bool extensionLost = false;
    const auto records = GatherRecords(record, recordNumber, reader, &extensionLost);
    DataStream d = CollectDataStream(records, reader, stream);
    // An extension record lost to another file matters only where the
    // stream needed it (it may have held just the file's name).
    if (extensionLost && !(d.found && d.runsComplete)) d.damaged = true;
    return d;
}

DataStream CollectDataStream(const std::vector<std::vector<std::byte>>& records, const RecordReader* reader,
                             std::string_view stream) {
    DataStream d;
    // Without a reader the cluster size is 0, and runsComplete then rests on contiguity alone.
    const uint32_t clusterSize = reader ? reader->ClusterSize() : 0;
    for (const auto& rec : records) {
        AttributeIterator it(rec);
        while (auto a = it.Next()) {
            if (!IsDataOf(rec, *a, stream)) continue;
            if (!a->nonResident) {
                if (d.found) continue;  // a resident $DATA stands alone
                d.found = d.resident = true;
                auto v = ResidentValue(rec, *a);
                d.content.assign(v.begin(), v.end());
                d.dataSize = d.allocatedSize = d.initializedSize = a->valueLength;
                d.flags = a->flags;
                // A value running past its bounds marks the stream damaged, but the value is still
                // kept.
                if (!a->valueInBounds) d.damaged = true;
                continue;
            }
            // Once a resident value has been found, non-resident extents of the same stream are
            // ignored.
            if (d.resident) continue;
            // Only the extent starting at VCN 0 carries the stream's sizes and flags.
            if (a->lowestVcn == 0) {
                d.dataSize = a->dataSize;
                d.allocatedSize = a->allocatedSize;
                d.initializedSize = a->initializedSize;
                d.flags = a->flags;
                d.compressionUnit = a->compressionUnit;
            }
            d.found = true;
            // Each extent is decoded from its own lowestVcn, so runs from different records share
            // one VCN space.
            auto runs = DecodeRunList(RunListBytes(rec, *a), a->lowestVcn);
            if (runs)
                d.runs.insert(d.runs.end(), runs->begin(), runs->end());
            else
                d.damaged = true;
        }
        if (it.damaged()) d.damaged = true;
    }
    // Extents arrive in record order. Sorting them by VCN is what makes the contiguity walk below
    // meaningful.
    std::sort(d.runs.begin(), d.runs.end(), [](const Run& a, const Run& b) { return a.vcn < b.vcn; });
    if (RunsOverreach(d.runs, reader ? reader->VolumeClusters() : 0, d)) d.damaged = true;
    // Extents must follow one another without overlap.
    uint64_t next = 0;
    bool contiguous = true;
    for (const Run& r : d.runs) {
        // Both a gap and an overlap break contiguity. Example: runs at VCN 0 of length 4 and then
        // VCN 6 leave a gap at 4.
        if (r.vcn != next) contiguous = false;
        next = r.vcn + r.length;  // DecodeRunList has checked that the VCNs do not wrap
    }
    if (d.resident) {
        d.runsComplete = true;
    } else if (d.found && clusterSize) {
        // For example, allocatedSize 10000 with 4096-byte clusters needs 3 clusters, so the runs
        // must reach VCN 3.
        const uint64_t needed = *CeilDiv(d.allocatedSize, clusterSize);
        d.runsComplete = contiguous && next >= needed;
    } else {
        d.runsComplete = contiguous && d.found;
    }
    return d;
}

}  // namespace salvora
