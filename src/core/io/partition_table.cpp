// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/io/partition_table.h"

#include <cstring>

#include "core/common/bytes.h"

namespace salvora {
namespace {

// Sector size used for sector 0, each EBR, the GPT header position and every LBA-to-byte
// conversion, including those in the GPT path.
constexpr uint32_t kSector = 512;
// This cap stops an EBR chain whose links point back at each other from looping forever, so
// logical numbers stop at 132.
constexpr int kMaxLogical = 128;      // bound on the extended-partition chain
// With entries capped at 4096 bytes, this bound keeps the GPT entry table buffer at 4 MiB or less.
constexpr uint32_t kMaxGptEntries = 1024;

// A zero length never fits. When the source reports size 0, any nonzero range is accepted.
// Otherwise the test subtracts rather than adds, so off + len cannot wrap. For example, with size
// 1000, off 900 and len 200, 200 > 100, so the range is rejected.
bool FitsDisk(const ByteSource& disk, uint64_t off, uint64_t len) {
    if (len == 0) return false;
    if (disk.Size() == 0) return true;
    return off < disk.Size() && len <= disk.Size() - off;
}

// Reads the header at byte `sector`, then the whole entry array in one read. It keeps each slot
// with a nonzero type GUID whose range fits the disk. Any header problem gives an empty result,
// and a bad entry is skipped.
std::vector<PartitionEntry> ReadGpt(ByteSource& disk, uint32_t sector) {
    std::vector<PartitionEntry> out;
    std::vector<std::byte> hdr(sector);
    if (!disk.ReadExact(sector, hdr) || std::memcmp(hdr.data(), "EFI PART", 8) != 0) return out;
    const uint64_t entriesLba = *LoadU64(hdr, 72);
    const uint32_t count = *LoadU32(hdr, 80);
    const uint32_t entrySize = *LoadU32(hdr, 84);
    // Count and entry size come from the disk, so they are bounded before they size the allocation
    // below.
    if (entrySize < 128 || entrySize > 4096 || count > kMaxGptEntries) return out;
    // A wrapped product would point the table read at an unrelated position, so an overflow ends
    // the parse.
    auto start = CheckedMul(entriesLba, sector);
    if (!start) return out;
    std::vector<std::byte> table(size_t{count} * entrySize);
    if (!disk.ReadExact(*start, table)) return out;
    static const std::byte zero[16] = {};
    for (uint32_t i = 0; i < count; ++i) {
        ByteSpan e = ByteSpan(table).subspan(size_t{i} * entrySize, entrySize);
        // A type GUID of all zeros marks an unused slot.
        if (std::memcmp(e.data(), zero, 16) == 0) continue;
        const uint64_t first = *LoadU64(e, 32), last = *LoadU64(e, 40);
        // The last LBA is inclusive, so last < first cannot describe a range.
        if (last < first) continue;
        auto off = CheckedMul(first, sector);
        // An entry from 0 to 2^64 - 1 counts 2^64 sectors: no length at all.
        const auto sectors = CheckedAdd(last - first, 1);
        // For example, first 2048 and last 4095 give 2048 sectors, which is a length of 1,048,576
        // bytes at offset 1,048,576.
        auto len = sectors ? CheckedMul(*sectors, sector) : std::nullopt;
        if (!off || !len || !FitsDisk(disk, *off, *len)) continue;
        // The number is the slot index + 1, so unused slots leave gaps in the numbering. mbrType
        // stays 0 for GPT entries.
        out.push_back({static_cast<int>(i + 1), *off, *len, "gpt", 0});
    }
    return out;
}

}  // namespace

std::vector<PartitionEntry> ReadPartitionTable(ByteSource& disk) {
    std::vector<PartitionEntry> out;
    std::byte mbr[kSector];
    if (!disk.ReadExact(0, mbr)) return out;
    // A bare NTFS volume's boot sector also ends in 0x55 0xAA, so without this test its boot code
    // would be read as a partition table.
    if (std::memcmp(mbr + 3, "NTFS", 4) == 0) return out;  // a volume, not a disk
    if (mbr[510] != std::byte{0x55} || mbr[511] != std::byte{0xAA}) return out;

    // MBR entry (16 bytes at 446 + 16 i): 4 type, 8 u32 first LBA, 12 u32 sectors.
    uint64_t extendedStart = 0;
    for (int i = 0; i < 4; ++i) {
        ByteSpan e = ByteSpan(mbr).subspan(446 + 16 * i, 16);
        const uint8_t type = *LoadU8(e, 4);
        // Both values are 32-bit and widened to 64 bits, so products with kSector stay below 2^41
        // and cannot overflow.
        const uint64_t lba = *LoadU32(e, 8), sectors = *LoadU32(e, 12);
        if (type == 0) continue;
        // A protective entry hands everything to the GPT, and any primaries already collected are
        // dropped.
        if (type == 0xEE) return ReadGpt(disk, kSector);
        // Extended containers are not listed themselves. If several appear, the last one sets the
        // chain start.
        if (type == 0x05 || type == 0x0F || type == 0x85) {
            extendedStart = lba;
            continue;
        }
        if (FitsDisk(disk, lba * kSector, sectors * kSector))
            out.push_back({i + 1, lba * kSector, sectors * kSector, "mbr", type});
    }
    // Logical partitions: each EBR's first entry is relative to that EBR, its
    // second points at the next EBR relative to the extended partition.
    uint64_t ebr = extendedStart;
    // A chain start of 0 means no extended partition was found, so the walk is skipped.
    for (int n = 0; ebr != 0 && n < kMaxLogical; ++n) {
        std::byte sec[kSector];
        if (!disk.ReadExact(ebr * kSector, sec) || sec[510] != std::byte{0x55} ||
            sec[511] != std::byte{0xAA})
            break;
        ByteSpan e1 = ByteSpan(sec).subspan(446, 16), e2 = ByteSpan(sec).subspan(462, 16);
        const uint8_t type = *LoadU8(e1, 4);
        // The first entry is relative to this EBR. For example, an EBR at 10000 with relative
        // start 63 gives LBA 10063, which is byte 5,152,256.
        const uint64_t lba = ebr + *LoadU32(e1, 8), sectors = *LoadU32(e1, 12);
        if (type != 0 && FitsDisk(disk, lba * kSector, sectors * kSector))
            out.push_back({5 + n, lba * kSector, sectors * kSector, "mbr", type});
        const uint64_t next = *LoadU32(e2, 8);
        if (next == 0 || *LoadU8(e2, 4) == 0) break;
        // The link is relative to the extended partition, not to this EBR. For example, extended
        // 10000 with link 20000 places the next EBR at 30000.
        ebr = extendedStart + next;
    }
    return out;
}

}  // namespace salvora
