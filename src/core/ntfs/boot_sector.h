// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#include "core/common/bytes.h"
#include "core/common/result.h"

namespace salvora::ntfs {

// NTFS boot sector (volume boot record), offsets from the volume start:
//   off  width  field
//     3      8  OEM id, "NTFS    "
//    11      2  bytes per sector
//    13      1  sectors per cluster; 0xE1..0xFF mean 2^(256 - value)
//    40      8  total sectors of the volume
//    48      8  LCN of $MFT
//    56      8  LCN of $MFTMirr
//    64      1  clusters per MFT record; negative: 2^(-value) bytes
//   510      2  0x55 0xAA
struct BootSector {
    uint32_t bytesPerSector = 0;
    uint32_t sectorsPerCluster = 0;
    uint32_t bytesPerCluster = 0;
    uint64_t totalSectors = 0;
    uint64_t mftLcn = 0;
    uint64_t mftMirrLcn = 0;
    uint32_t recordSize = 0;   // from offset 64; 0 when the field is unusable
};

// Bounds, each with its reason:
inline constexpr uint32_t kMinSectorSize = 256;      // smallest sector any NTFS driver accepts
inline constexpr uint32_t kMaxSectorSize = 4096;     // largest sector size NTFS supports
inline constexpr uint32_t kMaxClusterSize = 2u << 20;  // Windows formats up to 2 MiB clusters
inline constexpr uint32_t kMinRecordSize = 256;      // must hold a header and an end marker
inline constexpr uint32_t kMaxRecordSize = 65536;    // NTFS records are 1 KiB or 4 KiB; 64 KiB is generous

bool HasNtfsSignature(ByteSpan sector);

// Parses the geometry. systemSectorSize is what the device reports (0 when
// nothing reports one, as for an image file); the boot sector decides then.
Result<BootSector> ParseBootSector(ByteSpan sector, uint32_t systemSectorSize = 0);

// Sectors per cluster from the raw byte at offset 13.
uint32_t DecodeSectorsPerCluster(uint8_t raw);

}  // namespace salvora::ntfs
