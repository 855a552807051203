// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/scan/directory_tree.h"

#include <vector>

#include "core/ntfs/mft_record.h"

namespace salvora {
namespace {
constexpr int kMaxDepth = 1024;  // deeper than any real path: a loop of parents
}

void DirectoryTree::Add(uint64_t record, uint16_t sequence, bool inUse, uint64_t parentRef,
                        std::string name) {
    m_dirs.insert_or_assign(record, Dir{parentRef, sequence, inUse, std::move(name)});
}

bool DirectoryTree::Matches(const Dir& d, uint16_t refSeq) {
    if (refSeq == 0) return true;
    if (d.sequence == refSeq) return true;
    if (d.inUse) return false;
    const uint16_t bumped = static_cast<uint16_t>(refSeq + 1) == 0 ? 1 : static_cast<uint16_t>(refSeq + 1);
    return d.sequence == bumped;
}

std::variant<std::string, uint64_t> DirectoryTree::Resolve(uint64_t parentRef, uint64_t walked) {
    std::vector<uint64_t> chain;  // records from the parent upwards
    std::string prefix;
    uint64_t ref = parentRef;
    for (int depth = 0;; ++depth) {
        const uint64_t rec = ntfs::RefRecord(ref);
        if (rec == kRootRecord) {
            prefix.clear();
            break;
        }
        if (depth >= kMaxDepth) {
            prefix = kOrphanFolder;
            break;
        }
        auto it = m_dirs.find(rec);
        if (it == m_dirs.end()) {
            if (rec >= walked) return rec;
            prefix = kOrphanFolder;
            break;
        }
        if (!Matches(it->second, ntfs::RefSequence(ref))) {
            prefix = kOrphanFolder;
            break;
        }
        if (auto p = m_paths.find(rec); p != m_paths.end()) {
            // The cached path already includes rec itself.
            prefix = p->second == "/" ? std::string() : p->second;
            break;
        }
        chain.push_back(rec);
        ref = it->second.parentRef;
    }
    // Build the path downwards, remembering each directory's on the way.
    std::string path = prefix;
    for (auto c = chain.rbegin(); c != chain.rend(); ++c) {
        path += '/';
        path += m_dirs.at(*c).name;
        m_paths.emplace(*c, path);
    }
    return path.empty() ? std::string("/") : path;
}

}  // namespace salvora
