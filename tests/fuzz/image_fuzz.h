// SPDX-License-Identifier: GPL-3.0-or-later
// What the image-format fuzz targets share: the input written to a file
// (the libraries open their images by name), opened through the format's
// adapter as a scan would open it, then read where a scan reads first: the
// start, the partition table and each partition's first sector, the middle
// and the end.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/io/image_format.h"
#include "core/io/partition_table.h"

namespace salvora::fuzz {

inline volatile uint64_t g_sink;

// A folder of this process's own for the input file (and nothing else: a
// descriptor naming extent files finds none beside it).
inline const std::string& WorkFolder() {
    static const std::string dir = [] {
        std::string t = (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
        t += "/salvora-image-fuzz-XXXXXX";
        std::vector<char> buf(t.begin(), t.end());
        buf.push_back('\0');
        const char* made = mkdtemp(buf.data());
        return made ? std::string(made) : std::string("/tmp");
    }();
    return dir;
}

inline void ReadSome(ByteSource& disk, uint64_t at, size_t n) {
    std::vector<std::byte> buf(n);
    auto r = disk.ReadAt(at, buf);
    if (r && *r) g_sink = std::to_integer<uint8_t>(buf[*r - 1]);
}

inline int FuzzImage(ImageFormat format, const char* fileName, const uint8_t* data, size_t size) {
    const std::string path = WorkFolder() + "/" + fileName;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    {
        auto image = OpenImageFile(path, format);
        if (image) {
            ByteSource& disk = *image->disk;
            const uint64_t n = disk.Size();
            ReadSome(disk, 0, 65536);
            for (const PartitionEntry& p : ReadPartitionTable(disk)) ReadSome(disk, p.offset, 512);
            ReadSome(disk, n / 2, 4096);
            ReadSome(disk, n > 4096 ? n - 4096 : 0, 8192);  // across the end
            g_sink = image->files.size();
        } else {
            g_sink = image.error().message.size();
        }
    }
    std::remove(path.c_str());
    return 0;
}

}  // namespace salvora::fuzz
