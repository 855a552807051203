// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/platform/open_source.h"

#include <charconv>
#include <cstring>
#include <optional>

#include "core/io/partition_table.h"
#include "core/platform/platform.h"
#include "core/platform/target.h"
#include "core/snapshot/shadow_copy.h"

namespace salvora {
namespace {

// Bytes 3..6 of an NTFS boot sector: the start of its OEM name "NTFS    ".
bool SectorHasNtfs(ByteSource& src, uint64_t offset) {
    // A short or failed read of the 512-byte sector counts as not NTFS.
    std::byte buf[512];
    if (!src.ReadExact(offset, buf)) return false;
    return std::memcmp(buf + 3, "NTFS", 4) == 0;
}

// "TEXT<mark>N" split into TEXT and N (N > 0); nullopt when the text has
// no such suffix.
std::optional<std::pair<std::string, int>> SplitNumberSuffix(const std::string& sourceName, std::string_view mark) {
    // rfind takes the last mark, so "a#1#2" splits into "a#1" and 2. A mark at the very start, or
    // one with nothing after it, gives nullopt.
    const auto at = sourceName.rfind(mark);
    if (at == std::string::npos || at == 0 || at + mark.size() == sourceName.size()) return std::nullopt;
    int n = 0;
    const char* b = sourceName.data() + at + mark.size();
    const char* e = sourceName.data() + sourceName.size();
    // The number must use up the rest of the text. "img#2x" fails because p != e, and "img#0" and
    // "img#-1" fail on n <= 0.
    auto [p, ec] = std::from_chars(b, e, n);
    if (ec != std::errc() || p != e || n <= 0) return std::nullopt;
    return std::make_pair(sourceName.substr(0, at), n);
}

constexpr std::string_view kSnapshotMark = "@vss";

bool Exists(const std::string& path) { return platform::PathExists(path); }

// The source starts out as the whole disk; offset 0 and length 0 mean the entire disk.
OpenedSource FromDisk(std::string path, OpenedDisk disk) {
    OpenedSource o;
    o.path = std::move(path);
    o.disk = std::move(disk.disk);
    o.source = o.disk;
    o.format = disk.format;
    o.files = std::move(disk.files);
    return o;
}

void Narrow(OpenedSource& o, const PartitionEntry& p) {
    o.offset = p.offset;
    o.length = p.length;
    o.partition = p.number;
    // The slice shares `disk`, so the whole disk stays open alongside the volume.
    o.source = std::make_shared<SliceSource>(o.disk, p.offset, p.length);
}

Result<OpenedSource> OpenVolume(const std::string& sourceName) {
    // "PATH#N" names partition N of PATH when PATH is a disk with such a
    // partition; only otherwise is it a file of that literal name.
    if (auto split = SplitNumberSuffix(sourceName, "#")) {
        if (auto disk = OpenDisk(split->first)) {
            for (const auto& p : ReadPartitionTable(*disk->disk)) {
                if (p.number != split->second) continue;
                OpenedSource o = FromDisk(split->first, std::move(*disk));
                Narrow(o, p);
                return o;
            }
            // No partition N exists. If the whole text "PATH#N" still opens as a file, control
            // falls through and opens it as a literal name; otherwise this returns NotFound.
            if (!platform::OpenSourceReadOnly(sourceName))
                return Error::Make(ErrorCode::NotFound,
                                   "no partition " + std::to_string(split->second) + " on " + split->first);
        } else if (!platform::PathExists(sourceName)) {
            return disk.error();  // why PATH failed, not that "PATH#N" is no file
        }
    }

    auto disk = OpenDisk(sourceName);
    if (!disk) return disk.error();
    OpenedSource o = FromDisk(sourceName, std::move(*disk));
    // Tries sector 0 first, then the first partition whose first sector is NTFS. If neither
    // matches, the whole source is returned unnarrowed.
    if (SectorHasNtfs(*o.disk, 0)) return o;
    for (const auto& p : ReadPartitionTable(*o.disk)) {
        if (!SectorHasNtfs(*o.disk, p.offset)) continue;
        Narrow(o, p);
        return o;
    }
    return o;
}

}  // namespace

Result<OpenedDisk> OpenDisk(const std::string& path) {
    auto raw = platform::OpenSourceReadOnly(path);
    if (!raw) return raw.error();
    OpenedDisk d;
    d.disk = *raw;
    d.files = {path};
    // The signatures sit in the first sector, a fixed VHD's in its last.
    std::vector<std::byte> head(512), tail;
    auto h = d.disk->ReadAt(0, head);
    // A failed read leaves `head` empty, and a short read shortens it to the bytes actually read.
    head.resize(h ? *h : 0);
    // A source under 1024 bytes gets no tail, so the last sector never overlaps the first. A tail
    // read that fails is dropped rather than failing the open.
    if (d.disk->Size() >= 1024) {
        tail.resize(512);
        if (!d.disk->ReadExact(d.disk->Size() - 512, tail)) tail.clear();
    }
    const ImageFormat f = DetectImageFormat(head, tail);
    if (f != ImageFormat::Raw) {
        // The raw handle is released before the image library opens the same path on its own.
        d.disk.reset();  // the library opens the file itself
        auto image = OpenImageFile(path, f);
        if (!image) return image.error();
        d.disk = std::move(image->disk);
        d.files = std::move(image->files);
        d.format = f;
        return d;
    }
    // The first segment reuses the handle already opened. If any later segment fails to open, the
    // whole open fails.
    const auto segments = SplitRawSegments(path, Exists);
    if (segments.size() > 1) {
        std::vector<std::shared_ptr<ByteSource>> parts{d.disk};
        for (size_t i = 1; i < segments.size(); ++i) {
            auto part = platform::OpenSourceReadOnly(segments[i]);
            if (!part) return part.error();
            parts.push_back(*part);
        }
        d.disk = std::make_shared<ConcatSource>(std::move(parts));
        d.files = segments;
        d.format = ImageFormat::SplitRaw;
    }
    return d;
}

Result<OpenedSource> OpenSource(const std::string& sourceName) {
    // The "@vssK" suffix is split off first, so "disk.img#2@vss3" becomes volume "disk.img#2" with
    // snapshot 3.
    if (auto split = SplitNumberSuffix(sourceName, kSnapshotMark)) {
        if (auto base = OpenVolume(split->first)) {
            auto snap = OpenSnapshot(base->source, split->second);
            if (!snap) return snap.error();
            base->source = *snap;
            base->snapshot = split->second;
            return base;
        } else if (!platform::PathExists(sourceName)) {
            return base.error();
        }
    }
    return OpenVolume(sourceName);
}

std::string SnapshotBaseName(const std::string& sourceName) {
    auto split = SplitNumberSuffix(sourceName, kSnapshotMark);
    return split ? split->first : sourceName;
}

// Inverse of SnapshotBaseName: ("C:", 2) gives "C:@vss2".
std::string SnapshotSourceName(const std::string& sourceName, int snapshot) {
    return sourceName + std::string(kSnapshotMark) + std::to_string(snapshot);
}

}  // namespace salvora
