// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <variant>

#include "core/scan/folder.h"

namespace salvora {

// Names and parents of the directories seen so far in the MFT walk, and the
// folders built from them (one node per directory, see folder.h). A
// reference to a directory matches when its sequence number agrees; a freed
// directory's record carries the sequence number plus one, since NTFS bumps
// it when it frees a record.
class DirectoryTree {
public:
    static constexpr uint64_t kRootRecord = 5;
    static constexpr const char* kOrphanName = kOrphanFolderName;
    // Deeper than any folder NTFS lets a user make in practice; a chain
    // longer than this is put with the orphans rather than followed on.
    static constexpr uint32_t kMaxDepth = 1024;

    void Add(uint64_t record, uint16_t sequence, bool inUse, uint64_t parentRef, std::string name);

    // Folder of a parent reference. When the chain of parents reaches a
    // record at or beyond `walked` (not examined yet), returns that record
    // number instead: the caller asks again once the walk has passed it.
    // Pass UINT64_MAX once the walk is over. A chain that breaks (a folder
    // unknown or reused) or loops ends under "/$OrphanFiles" (a Broken
    // folder). Folders whose records are free are marked Deleted.
    std::variant<FolderRef, uint64_t> Resolve(uint64_t parentRef, uint64_t walked);

    size_t size() const { return m_dirs.size(); }

private:
    struct Dir {
        uint64_t parentRef;
        uint16_t sequence;
        bool inUse;
        std::string name;  // moved into the folder node once resolved
    };
    static bool Matches(const Dir& d, uint16_t refSequence);

    std::unordered_map<uint64_t, Dir> m_dirs;
    std::unordered_map<uint64_t, FolderRef> m_folders;  // resolved directories
    FolderRef m_root = FolderRef::Root();
    FolderRef m_orphans = FolderRef::Unknown();
    // The parent reference resolved last to a folder of its own, and that
    // folder (which stays its folder): a folder's files mostly lie together
    // in the MFT.
    uint64_t m_lastRef = 0;
    FolderRef m_lastFolder;
};

}  // namespace salvora
