// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/scan/directory_tree.h"

#include <algorithm>
#include <vector>

#include "core/ntfs/mft_record.h"

namespace salvora {

void DirectoryTree::Add(uint64_t record, uint16_t sequence, bool inUse, uint64_t parentRef,
                        std::string name) {
    m_dirs.insert_or_assign(record, Dir{parentRef, sequence, inUse, std::move(name)});
    m_folders.erase(record);
}

bool DirectoryTree::Matches(const Dir& d, uint16_t refSeq) {
    if (refSeq == 0) return true;
    if (d.sequence == refSeq) return true;
    if (d.inUse) return false;
    const uint16_t bumped = static_cast<uint16_t>(refSeq + 1) == 0 ? 1 : static_cast<uint16_t>(refSeq + 1);
    return d.sequence == bumped;
}

std::variant<FolderRef, uint64_t> DirectoryTree::Resolve(uint64_t parentRef, uint64_t walked) {
    if (parentRef == m_lastRef && !m_lastFolder.empty()) return m_lastFolder;
    std::vector<uint64_t> chain;  // records from the parent upwards, not resolved yet
    FolderRef base;
    uint64_t ref = parentRef;
    for (;;) {
        const uint64_t rec = ntfs::RefRecord(ref);
        if (rec == kRootRecord) {
            base = m_root;
            break;
        }
        if (chain.size() >= kMaxDepth || std::find(chain.begin(), chain.end(), rec) != chain.end()) {
            base = m_orphans;  // a loop of parents, or a chain deeper than any real one
            break;
        }
        auto it = m_dirs.find(rec);
        if (it == m_dirs.end()) {
            if (rec >= walked) return rec;
            base = m_orphans;
            break;
        }
        if (!Matches(it->second, ntfs::RefSequence(ref))) {
            base = m_orphans;
            break;
        }
        if (auto f = m_folders.find(rec); f != m_folders.end()) {
            base = f->second;
            if (base.Depth() + chain.size() > kMaxDepth) base = m_orphans;
            break;
        }
        chain.push_back(rec);
        ref = it->second.parentRef;
    }
    // Make the folders downwards, one node per directory.
    FolderRef folder = base;
    for (auto c = chain.rbegin(); c != chain.rend(); ++c) {
        Dir& d = m_dirs.at(*c);
        folder = folder.Child(std::move(d.name), d.inUse ? FolderRef::Kind::Live : FolderRef::Kind::Deleted);
        m_folders.emplace(*c, folder);
    }
    // Not the orphans' own folder: a parent unknown now is not looked for again.
    if (folder != m_orphans) {
        m_lastRef = parentRef;
        m_lastFolder = folder;
    }
    return folder;
}

}  // namespace salvora
