// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ntfs/boot_sector.h"

#include <cstring>

namespace salvora::ntfs {

// Only "NTFS" at offset 3 is compared. The rest of the OEM id and the 0x55 0xAA marker are not
// checked.
bool HasNtfsSignature(ByteSpan sector) {
    return sector.size() >= 7 && std::memcmp(sector.data() + 3, "NTFS", 4) == 0;
}

// Raw 0 yields 8. For example, 0xF4 gives 1 << 12 = 4096 sectors. Raw values 0x81 to 0xE0 pass
// through unchanged, and none is a power of two, so the caller rejects them.
uint32_t DecodeSectorsPerCluster(uint8_t raw) {
    if (raw == 0) return 8;
    // Windows writes 64 KiB clusters and above as a negative power of two.
    if (raw >= 0xE1) return 1u << (256 - raw);
    return raw;
}

Result<BootSector> ParseBootSector(ByteSpan s, uint32_t systemSectorSize) {
    if (s.size() < 512)
        return Error::Make(ErrorCode::Truncated, "boot sector shorter than 512 bytes", 0, 512, s.size());
    if (!HasNtfsSignature(s))
        return Error::Make(ErrorCode::NotNtfs, "no NTFS signature", 3);

    BootSector b;
    const uint32_t bootSector = *LoadU16(s, 11);
    // An implausible on-disk sector size falls back to the device's, then to 512.
    if (IsPowerOfTwo(bootSector) && bootSector >= kMinSectorSize && bootSector <= kMaxSectorSize)
        b.bytesPerSector = bootSector;
    else if (systemSectorSize)
        b.bytesPerSector = systemSectorSize;
    else
        b.bytesPerSector = 512;

    const uint8_t rawSpc = *LoadU8(s, 13);
    b.sectorsPerCluster = DecodeSectorsPerCluster(rawSpc);
    if (!IsPowerOfTwo(b.sectorsPerCluster))
        return Error::Make(ErrorCode::BadGeometry, "sectors per cluster is not a power of two", 13, 0,
                           rawSpc);
    const uint64_t bpc = uint64_t{b.bytesPerSector} * b.sectorsPerCluster;
    // For example, 4096-byte sectors with 0xF7 (512 sectors) give exactly 2 MiB, which is
    // accepted. 1024 sectors would give 4 MiB and be rejected.
    if (bpc > kMaxClusterSize)
        return Error::Make(ErrorCode::BadGeometry, "cluster size too large", 13, kMaxClusterSize, bpc);
    b.bytesPerCluster = static_cast<uint32_t>(bpc);

    b.totalSectors = *LoadU64(s, 40);
    b.mftLcn = *LoadU64(s, 48);
    b.mftMirrLcn = *LoadU64(s, 56);

    // The byte is signed. For example, 2 means two clusters, and 0xF6 (-10) means 1 << 10 = 1024
    // bytes. The > -31 bound keeps the shift below 31.
    const int8_t cpr = static_cast<int8_t>(*LoadU8(s, 64));
    uint64_t rs = 0;
    if (cpr > 0)
        rs = uint64_t{b.bytesPerCluster} * static_cast<uint64_t>(cpr);
    else if (cpr < 0 && cpr > -31)
        rs = uint64_t{1} << (-cpr);
    // An unusable size leaves recordSize at 0 instead of failing the parse. This covers cpr 0 and
    // cpr ≤ -31, where rs stays 0.
    if (IsPowerOfTwo(rs) && rs >= kMinRecordSize && rs <= kMaxRecordSize)
        b.recordSize = static_cast<uint32_t>(rs);
    return b;
}

}  // namespace salvora::ntfs
