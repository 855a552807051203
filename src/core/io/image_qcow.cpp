// SPDX-License-Identifier: GPL-3.0-or-later
// QCOW and QCOW2 virtual disks (with a backing file) through libqcow.
#include "core/io/image_format.h"

#ifdef SALVORA_HAVE_LIBQCOW
#include <libqcow.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <unordered_set>
#include <utility>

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

// Byte ranges of the disk, [begin, end), in order and apart.
using Ranges = std::vector<std::pair<uint64_t, uint64_t>>;

void Add(Ranges& r, uint64_t begin, uint64_t end) {
    if (!r.empty() && r.back().second == begin) r.back().second = end;
    else r.push_back({begin, end});
}

// What `a` holds that `b` does not.
Ranges Minus(const Ranges& a, const Ranges& b) {
    Ranges out;
    size_t j = 0;
    for (auto [begin, end] : a) {
        while (j < b.size() && b[j].second <= begin) ++j;
        for (size_t k = j; k < b.size() && b[k].first < end && begin < end; ++k) {
            if (b[k].first > begin) Add(out, begin, b[k].first);
            begin = std::max(begin, b[k].second);
        }
        if (begin < end) Add(out, begin, end);
    }
    return out;
}

Ranges Union(const Ranges& a, const Ranges& b) {
    Ranges all(a);
    all.insert(all.end(), b.begin(), b.end());
    std::sort(all.begin(), all.end());
    Ranges out;
    for (const auto& [begin, end] : all)
        if (!out.empty() && begin <= out.back().second) out.back().second = std::max(out.back().second, end);
        else out.push_back({begin, end});
    return out;
}

// Of one image file: the disk's ranges its tables map (data, compressed or
// zero clusters; the rest comes from the backing file), and of those, the
// clusters version 3 marks as reading as zeros.
struct Mapped {
    Ranges resolved, zeros;
    uint64_t cluster = 0;  // bytes; 0 when the header was not read
};

// Walks the image's tables, which libqcow (20201213) trusts in two ways:
// - It reads a version 2 or 3 data cluster that runs past the end of the
//   file into a buffer cut to what the file holds, then copies a whole
//   cluster's worth out of it: a heap overrun (found by fuzzing). So this
//   runs before libqcow opens the file, and a level-2 table or data cluster
//   that does not lie whole within the file is refused. qemu never writes
//   one: it allocates whole clusters, and only compressed clusters (which
//   libqcow bounds by the file) end a file mid-cluster.
// - It ignores version 3's zero flag and reads such a cluster from where
//   the entry points (stale data, or the header for an entry of just the
//   flag); `mapped` gets those clusters, which OpenQcowImage reads as zeros.
// What libqcow itself refuses (signature, version, a cut-short level-1
// table) is left to it. Each level-2 table is read once, so the walk reads
// at most the file's size; a table that several level-1 entries share
// (which qemu never writes) counts for the first of them only.
Result<void> WalkTables(const std::string& path, Mapped* mapped) {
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
    if (version == 1 && mapped && head[32] >= 9 && head[32] <= 21) mapped->cluster = uint64_t{1} << head[32];
    if (version != 2 && version != 3) return {};
    // qemu's cluster sizes are 512 bytes to 2 MiB.
    const uint64_t bits = Be(head + 20, 4);
    if (bits < 9 || bits > 21) return Unsafe("簇大小为2^" + std::to_string(bits));
    const uint64_t cluster = uint64_t{1} << bits;
    if (mapped) mapped->cluster = cluster;
    const uint64_t mediaSize = Be(head + 24, 8);
    // qemu's largest disk is 2^61 bytes (its bound on the level-1 table).
    if (mediaSize > uint64_t{1} << 62) return Unsafe("磁盘大小为" + std::to_string(mediaSize) + "字节");
    const uint64_t l1Count = Be(head + 36, 4);
    const uint64_t l1Offset = Be(head + 40, 8);
    // Bits 62 and 63 of a table entry are flags; libqcow reads the rest as
    // the offset, and an entry with bit 62 set as a compressed cluster.
    // Bit 0 of a version 3 data cluster's entry: it reads as zeros.
    constexpr uint64_t kOffsetMask = 0x3FFF'FFFF'FFFF'FFFFull;
    constexpr uint64_t kCompressed = uint64_t{1} << 62;
    constexpr uint64_t kL1Reserved = 0x7F00'0000'0000'01FFull;
    const uint64_t zeroFlag = version == 3 ? 1 : 0;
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
            // Bits 0-8 and 56-62 of a level-1 entry are reserved (0); libqcow
            // reads a table at whatever offset the other bits give, aligned or
            // not, which the walk below would not see (found by fuzzing: an
            // entry of 1 made it read a table from the header's bytes).
            const uint64_t l1Entry = Be(&l1[8 * k], 8);
            if (l1Entry & kL1Reserved)
                return Unsafe("一级表第" + std::to_string(i + k) + "项的保留位不为0");
            const uint64_t table = l1Entry & kOffsetMask;
            if (table == 0 || !seen.insert(table).second) continue;
            if (!wholeInFile(table) || !readAt(table, l2.data(), cluster))
                return Unsafe("偏移" + std::to_string(table) + "处的二级表超出文件末尾");
            const uint64_t first = (i + k) * perL1;  // the disk's byte the table starts at
            for (uint64_t e = 0; e < cluster; e += 8) {
                const uint64_t entry = Be(&l2[e], 8);
                if (entry == 0) continue;
                const uint64_t at = entry & kOffsetMask;
                const uint64_t disk = first + e / 8 * cluster;
                if (mapped) {
                    Add(mapped->resolved, disk, disk + cluster);
                    if (!(entry & kCompressed) && (entry & zeroFlag)) Add(mapped->zeros, disk, disk + cluster);
                }
                if ((entry & kCompressed) || at == 0 || wholeInFile(at)) continue;
                return Unsafe("偏移" + std::to_string(at) + "处的数据簇超出文件末尾");
            }
        }
    }
    return {};
}

Result<void> RefuseClustersPastTheEnd(const std::string& path) { return WalkTables(path, nullptr); }

// The disk as libqcow reads it, mended:
// - A read that starts in a cluster the backing file holds goes on reading
//   the backing file for the clusters after it, also those the image holds
//   itself (libqcow 20201213): reads go one cluster at a time, of the
//   smallest cluster size in the chain.
// - The clusters the image marks as zeros read as zeros.
class MendedSource final : public ByteSource {
public:
    MendedSource(std::shared_ptr<ByteSource> disk, uint64_t cluster, Ranges zeros)
        : m_disk(std::move(disk)), m_cluster(cluster), m_zeros(std::move(zeros)) {}
    Result<size_t> ReadAt(uint64_t pos, std::span<std::byte> out) override {
        size_t done = 0;
        while (done < out.size()) {
            const uint64_t at = pos + done;
            const size_t n = static_cast<size_t>(std::min<uint64_t>(out.size() - done, m_cluster - at % m_cluster));
            auto r = m_disk->ReadAt(at, out.subspan(done, n));
            if (!r) {
                if (done == 0) return r;
                break;
            }
            done += *r;
            if (*r < n) break;
        }
        const uint64_t end = pos + done;
        auto it = std::upper_bound(m_zeros.begin(), m_zeros.end(), std::pair{pos, UINT64_MAX});
        if (it != m_zeros.begin()) --it;
        for (; it != m_zeros.end() && it->first < end; ++it) {
            const uint64_t from = std::max(pos, it->first), to = std::min(end, it->second);
            if (from < to) std::memset(out.data() + (from - pos), 0, static_cast<size_t>(to - from));
        }
        return done;
    }
    uint64_t Size() const override { return m_disk->Size(); }
    uint32_t SectorSize() const override { return m_disk->SectorSize(); }
    std::string Label() const override { return m_disk->Label(); }

private:
    std::shared_ptr<ByteSource> m_disk;
    uint64_t m_cluster;
    Ranges m_zeros;
};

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

Result<OpenedImage> OpenQcowImage(const std::string& path) {
    auto opened = image::OpenThrough(kApi, path);
    if (!opened) return opened;
    // A cluster marked zero reads as zeros unless a level above maps it;
    // the files come child first.
    Ranges above, zeros;
    uint64_t cluster = 512;
    for (size_t i = 0; i < opened->files.size(); ++i) {
        Mapped m;
        if (!WalkTables(opened->files[i], &m)) break;  // checked already as it opened
        if (i == 0 || (m.cluster && m.cluster < cluster)) cluster = m.cluster ? m.cluster : 512;
        zeros = Union(zeros, Minus(m.zeros, above));
        above = Union(above, m.resolved);
    }
    // Without a backing file no read needs cutting.
    if (opened->files.size() == 1) cluster = uint64_t{1} << 30;
    if (opened->files.size() > 1 || !zeros.empty())
        opened->disk = std::make_shared<MendedSource>(opened->disk, cluster, std::move(zeros));
    return opened;
}

}  // namespace salvora

#else

namespace salvora {
Result<OpenedImage> OpenQcowImage(const std::string& path) { return OpenImageFile(path, ImageFormat::Qcow); }
}  // namespace salvora

#endif
