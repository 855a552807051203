// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/common/bytes.h"
#include "core/ntfs/attribute_list.h"
#include "core/ntfs/mft_record.h"
#include "core/ntfs/run_list.h"

namespace salvora {

// A file's unnamed $DATA (or one named stream), put together from its base record and, where an
// $ATTRIBUTE_LIST moved extents elsewhere, from its extension records.
struct DataStream {
    bool found = false;
    bool resident = false;
    std::vector<std::byte> content;   // resident value
    std::vector<ntfs::Run> runs;      // every extent, sorted by VCN
    uint64_t dataSize = 0;
    uint64_t allocatedSize = 0;
    uint64_t initializedSize = 0;
    uint16_t flags = 0;               // compressed 0x0001, encrypted 0x4000, sparse 0x8000
    uint8_t compressionUnit = 0;      // log2 clusters per compression unit
    bool runsComplete = false;        // runs cover every allocated cluster
    bool damaged = false;             // an extent, or an extension record it needed, was unusable, or the runs overreach
    // No file NTFS writes maps more clusters than its volume has, nor one
    // cluster twice: runs that do were made to fill a target with copies.
    bool mapsBeyondVolume = false;
    bool mapsClustersTwice = false;
};

// `record` has its fix-ups applied. `reader` may be null: then only the base
// record is looked at. `stream`: the stream's name in UTF-8, "" for the
// unnamed $DATA.
DataStream CollectDataStream(ByteSpan record, uint64_t recordNumber, const ntfs::RecordReader* reader,
                             std::string_view stream = {});
// Same, over the records GatherRecords gave (base first). `reader` (may be
// null) tells the cluster size and the volume's clusters.
DataStream CollectDataStream(const std::vector<std::vector<std::byte>>& records,
                             const ntfs::RecordReader* reader, std::string_view stream = {});

// True when `a` is a $DATA attribute of the stream named `stream` (UTF-8;
// "" for the unnamed one).
bool IsDataOf(ByteSpan record, const ntfs::Attribute& a, std::string_view stream);

// Sets the stream's mapsBeyondVolume and mapsClustersTwice from `runs`
// (`volumeClusters` 0: unknown, not checked); true when either holds.
bool RunsOverreach(const std::vector<ntfs::Run>& runs, uint64_t volumeClusters, DataStream& stream);

}  // namespace salvora
