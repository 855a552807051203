// SPDX-License-Identifier: GPL-3.0-or-later
// A source named as the user names it ("disk.img", "/dev/sdb", "disk.img#2",
// "disk.E01#2", "C:", "/dev/sdb1@vss2"), opened read-only and narrowed to
// the volume it holds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/common/result.h"
#include "core/io/byte_source.h"
#include "core/io/image_format.h"

namespace salvora {

// A whole file or device opened as a disk: raw, or through the adapter of
// the image format its content shows, or a split raw image's segments.
struct OpenedDisk {
    std::shared_ptr<ByteSource> disk;
    ImageFormat format = ImageFormat::Raw;
    // Every file the disk's bytes come from. For Raw the one file or device
    // whose byte N is the disk's byte N; for the others each file counts
    // whole (recovery refuses any target on any of them).
    std::vector<std::string> files;
};

Result<OpenedDisk> OpenDisk(const std::string& path);

struct OpenedSource {
    std::shared_ptr<ByteSource> source;  // the volume's bytes (a snapshot's, with "@vssN")
    std::shared_ptr<ByteSource> disk;    // the whole file or device opened
    uint64_t offset = 0;                 // where the volume starts in `disk`
    uint64_t length = 0;                 // bytes of the volume in `disk` (0: to the end)
    int partition = 0;                   // 0: the whole source
    int snapshot = 0;                    // shadow copy number; 0: the volume as it is
    std::string path;                    // file or device path without "#N" or "@vssN"
    ImageFormat format = ImageFormat::Raw;
    std::vector<std::string> files;      // as OpenedDisk::files
};

// Opens "PATH", "PATH#N" or either followed by "@vssK" read-only. "PATH#N"
// is partition N of a disk image or device. A plain PATH is the volume
// itself when it starts with an NTFS boot sector; otherwise its first NTFS
// partition; otherwise the whole source (whose preparation then reports
// that it is not NTFS). "@vssK" is the volume as shadow copy K holds it.
// Each suffix counts only when what comes before it opens; otherwise the
// whole text is a file name.
Result<OpenedSource> OpenSource(const std::string& sourceName);

// The name without a "@vssN" suffix: the volume a shadow copy lives on.
std::string SnapshotBaseName(const std::string& sourceName);

// The source name of shadow copy `snapshot` of the volume `sourceName`.
std::string SnapshotSourceName(const std::string& sourceName, int snapshot);

}  // namespace salvora
