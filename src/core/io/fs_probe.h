// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

#include "core/io/byte_source.h"

namespace salvora {

// Names the file system whose boot sector or superblock starts at `offset`:
// "NTFS", "FAT12", "FAT16", "FAT32", "exFAT", "ext2"/"ext3"/"ext4", "btrfs",
// "xfs", or "" when nothing known is there. Reads at most a few KiB.
std::string ProbeFileSystem(ByteSource& src, uint64_t offset = 0);

}  // namespace salvora
