// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/io/fs_probe.h"

#include <cstring>
#include <vector>

#include "core/common/bytes.h"

namespace salvora {

std::string ProbeFileSystem(ByteSource& src, uint64_t offset) {
    std::vector<std::byte> b(4096 + 1024);
    auto n = src.ReadAt(offset, b);
    if (!n || *n < 512) return {};
    b.resize(*n);
    auto at = [&](size_t off, const char* magic) {
        const size_t len = std::strlen(magic);
        return off + len <= b.size() && std::memcmp(b.data() + off, magic, len) == 0;
    };
    if (at(3, "NTFS    ")) return "NTFS";
    if (at(3, "EXFAT   ")) return "exFAT";
    if (at(82, "FAT32   ")) return "FAT32";
    if (at(54, "FAT16   ")) return "FAT16";
    if (at(54, "FAT12   ")) return "FAT12";
    if (at(54, "FAT     ")) return "FAT";
    if (at(0, "XFSB")) return "xfs";
    // ext superblock at 1024: magic 0xEF53 at +56; feature words tell 2/3/4:
    // +92 compat (0x4 has_journal), +96 incompat (0x40 extents, 0x200 flex_bg).
    if (auto magic = LoadU16(b, 1024 + 56); magic && *magic == 0xEF53) {
        const uint32_t compat = LoadU32(b, 1024 + 92).value_or(0);
        const uint32_t incompat = LoadU32(b, 1024 + 96).value_or(0);
        if (incompat & (0x40 | 0x200)) return "ext4";
        return (compat & 0x4) ? "ext3" : "ext2";
    }
    // btrfs superblock lives at 64 KiB: "_BHRfS_M" at +64.
    std::byte sb[8];
    if (src.ReadExact(offset + 65536 + 64, sb) && std::memcmp(sb, "_BHRfS_M", 8) == 0) return "btrfs";
    return {};
}

}  // namespace salvora
