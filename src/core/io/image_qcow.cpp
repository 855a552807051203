// SPDX-License-Identifier: GPL-3.0-or-later
// QCOW and QCOW2 virtual disks (with a backing file) through libqcow.
#include "core/io/image_format.h"

#ifdef SALVORA_HAVE_LIBQCOW
#include <libqcow.h>

#include <fstream>
#include <unordered_set>

#include "core/io/image_library.h"

namespace salvora {
namespace {

uint64_t Be(const unsigned char* p, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
}

Error Unsafe(const std::string& why) {
    return Error::Make(ErrorCode::OpenFailed,
                       std::string(ImageFormatName(ImageFormat::Qcow)) + msg::kImageUnsafe + " (" + why + ")");
}

// libqcow (20201213) reads a version 2 or 3 data cluster that runs past the
// end of the file into a buffer cut to what the file holds, then copies a
// whole cluster's worth out of it: a heap overrun (found by fuzzing). So the
// image's tables are walked here before libqcow opens it, and a level-2
// table or data cluster that does not lie whole within the file is refused.
// qemu never writes one: it allocates whole clusters, and only compressed
// clusters (which libqcow bounds by the file) end a file mid-cluster.
// What libqcow itself refuses (signature, version, a cut-short level-1
// table) is left to it. Each level-2 table is read once, so the walk reads
// at most the file's size.
Result<void> RefuseClustersPastTheEnd(const std::string& path) {
    std::error_code ec;
    const uint64_t fileSize = std::filesystem::file_size(path, ec);
    std::ifstream in(path, std::ios::binary);
    if (ec || !in) return {};
    auto readAt = [&in](uint64_t at, unsigned char* buf, size_t n) {
        in.clear();
        in.seekg(static_cast<std::streamoff>(at));
        in.read(reinterpret_cast<char*>(buf), static_cast<std::streamsize>(n));
        return static_cast<size_t>(in.gcount()) == n;
    };
    unsigned char head[48];
    if (!readAt(0, head, sizeof head) || Be(head, 4) != 0x514649FBu) return {};
    const uint64_t version = Be(head + 4, 4);
    if (version != 2 && version != 3) return {};
    // qemu's cluster sizes are 512 bytes to 2 MiB.
    const uint64_t bits = Be(head + 20, 4);
    if (bits < 9 || bits > 21) return Unsafe("簇大小为2^" + std::to_string(bits));
    const uint64_t cluster = uint64_t{1} << bits;
    const uint64_t mediaSize = Be(head + 24, 8);
    const uint64_t l1Count = Be(head + 36, 4);
    const uint64_t l1Offset = Be(head + 40, 8);
    // Bits 62 and 63 of a table entry are flags; libqcow reads the rest as
    // the offset, and an entry with bit 62 set as a compressed cluster.
    constexpr uint64_t kOffsetMask = 0x3FFF'FFFF'FFFF'FFFFull;
    constexpr uint64_t kCompressed = uint64_t{1} << 62;
    auto wholeInFile = [&](uint64_t at) { return at <= fileSize && fileSize - at >= cluster; };

    // Level-1 entries past the disk's size are never read.
    const uint64_t perL1 = uint64_t{1} << (2 * bits - 3);
    const uint64_t used = std::min(l1Count, mediaSize / perL1 + (mediaSize % perL1 != 0));
    if (l1Offset > fileSize || (fileSize - l1Offset) / 8 < used) return {};

    std::unordered_set<uint64_t> seen;
    std::vector<unsigned char> l1(8 * 4096), l2(cluster);
    for (uint64_t i = 0; i < used; i += 4096) {
        const uint64_t n = std::min<uint64_t>(4096, used - i);
        if (!readAt(l1Offset + 8 * i, l1.data(), 8 * n)) return {};
        for (uint64_t k = 0; k < n; ++k) {
            // libqcow reads the level-2 table of the cluster the offset falls in.
            const uint64_t table = (Be(&l1[8 * k], 8) & kOffsetMask) & ~(cluster - 1);
            if (table == 0 || !seen.insert(table).second) continue;
            if (!wholeInFile(table) || !readAt(table, l2.data(), cluster))
                return Unsafe("偏移" + std::to_string(table) + "处的二级表超出文件末尾");
            for (uint64_t e = 0; e < cluster; e += 8) {
                const uint64_t entry = Be(&l2[e], 8);
                const uint64_t at = entry & kOffsetMask;
                if ((entry & kCompressed) || at == 0 || wholeInFile(at)) continue;
                return Unsafe("偏移" + std::to_string(at) + "处的数据簇超出文件末尾");
            }
        }
    }
    return {};
}

// An encrypted image would need its key; its bytes as stored are noise.
Result<void> RefuseEncrypted(libqcow_file_t* f, const std::string&, std::vector<std::string>&) {
    uint32_t method = LIBQCOW_ENCRYPTION_METHOD_NONE;
    libqcow_error_t* err = nullptr;
    if (libqcow_file_get_encryption_method(f, &method, &err) != 1) {
        libqcow_error_free(&err);
        return {};
    }
    if (method != LIBQCOW_ENCRYPTION_METHOD_NONE)
        return Error::Make(ErrorCode::Unsupported, std::string(ImageFormatName(ImageFormat::Qcow)) + msg::kImageEncrypted);
    return {};
}

const image::LibraryApi<libqcow_file_t, libqcow_error_t> kApi{
    ImageFormat::Qcow,
    libqcow_file_initialize,
    libqcow_file_open,
    LIBQCOW_OPEN_READ,
    libqcow_file_close,
    libqcow_file_free,
    libqcow_error_sprint,
    libqcow_error_free,
    libqcow_file_get_media_size,
    libqcow_file_read_buffer_at_offset,
    libqcow_file_get_utf8_backing_filename_size,
    libqcow_file_get_utf8_backing_filename,
    libqcow_file_set_parent_file,
    RefuseEncrypted,
    RefuseClustersPastTheEnd,
};

}  // namespace

Result<OpenedImage> OpenQcowImage(const std::string& path) { return image::OpenThrough(kApi, path); }

}  // namespace salvora

#else

namespace salvora {
Result<OpenedImage> OpenQcowImage(const std::string& path) { return OpenImageFile(path, ImageFormat::Qcow); }
}  // namespace salvora

#endif
