// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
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

struct OpenedSource {
    std::shared_ptr<ByteSource> source;  // the volume's bytes
    std::shared_ptr<ByteSource> disk;    // the whole file or device opened
    uint64_t offset = 0;                 // where the volume starts in `disk`
    int partition = 0;                   // 0: the whole source
    std::string path;                    // file or device path without "#N"
};

// Opens "PATH" or "PATH#N" read-only. "PATH#N" is partition N of a disk
// image or device. A plain PATH is the volume itself when it starts with an
// NTFS boot sector; otherwise its first NTFS partition; otherwise the whole
// source (whose preparation then reports that it is not NTFS).
Result<OpenedSource> OpenSource(const std::string& sourceName);

}  // namespace salvora
