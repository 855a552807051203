// SPDX-License-Identifier: GPL-3.0-or-later
// A source named as the user names it ("disk.img", "/dev/sdb", "disk.img#2",
// "C:"), opened read-only and narrowed to the volume it holds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/common/result.h"
#include "core/io/byte_source.h"

namespace salvora {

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
