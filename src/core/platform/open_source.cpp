// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/platform/open_source.h"

#include <charconv>
#include <cstring>
#include <optional>

#include "core/io/partition_table.h"
#include "core/platform/platform.h"

namespace salvora {
namespace {

// Bytes 3..6 of an NTFS boot sector: the start of its OEM name "NTFS    ".
bool SectorHasNtfs(ByteSource& src, uint64_t offset) {
    std::byte buf[512];
    if (!src.ReadExact(offset, buf)) return false;
    return std::memcmp(buf + 3, "NTFS", 4) == 0;
}

// "PATH#N" split into PATH and N; nullopt when the text has no such suffix.
std::optional<std::pair<std::string, int>> SplitPartitionSuffix(const std::string& sourceName) {
    const auto hash = sourceName.rfind('#');
    if (hash == std::string::npos || hash == 0 || hash + 1 == sourceName.size()) return std::nullopt;
    int n = 0;
    const char* b = sourceName.data() + hash + 1;
    const char* e = sourceName.data() + sourceName.size();
    auto [p, ec] = std::from_chars(b, e, n);
    if (ec != std::errc() || p != e || n <= 0) return std::nullopt;
    return std::make_pair(sourceName.substr(0, hash), n);
}

}  // namespace

Result<OpenedSource> OpenSource(const std::string& sourceName) {
    // "PATH#N" names partition N of PATH when PATH is a disk with such a
    // partition; only otherwise is it a file of that literal name.
    if (auto split = SplitPartitionSuffix(sourceName)) {
        if (auto disk = platform::OpenSourceReadOnly(split->first)) {
            for (const auto& p : ReadPartitionTable(**disk)) {
                if (p.number != split->second) continue;
                OpenedSource o;
                o.path = split->first;
                o.disk = *disk;
                o.offset = p.offset;
                o.partition = p.number;
                o.source = std::make_shared<SliceSource>(o.disk, p.offset, p.length);
                return o;
            }
            if (!platform::OpenSourceReadOnly(sourceName))
                return Error::Make(ErrorCode::NotFound,
                                   "no partition " + std::to_string(split->second) + " on " + split->first);
        }
    }

    auto whole = platform::OpenSourceReadOnly(sourceName);
    if (!whole) return whole.error();
    OpenedSource o;
    o.path = sourceName;
    o.disk = *whole;
    o.source = o.disk;
    if (SectorHasNtfs(*o.disk, 0)) return o;
    for (const auto& p : ReadPartitionTable(*o.disk)) {
        if (!SectorHasNtfs(*o.disk, p.offset)) continue;
        o.offset = p.offset;
        o.partition = p.number;
        o.source = std::make_shared<SliceSource>(o.disk, p.offset, p.length);
        return o;
    }
    return o;
}

}  // namespace salvora
