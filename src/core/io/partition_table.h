// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/common/result.h"
#include "core/io/byte_source.h"

namespace salvora {

struct PartitionEntry {
    int number = 0;          // 1-4 primary MBR slots, 5+ logical; GPT entry index + 1
    uint64_t offset = 0;     // bytes from the disk start
    uint64_t length = 0;     // bytes
    std::string scheme;      // "mbr" or "gpt"
    uint8_t mbrType = 0;
};

// Partitions of a whole-disk image or device, by its MBR (with the extended
// chain) or its GPT. Empty when the source has no partition table. Entries
// that point outside the disk (when its size is known) are dropped.
std::vector<PartitionEntry> ReadPartitionTable(ByteSource& disk);

}  // namespace salvora
