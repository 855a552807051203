// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <variant>

namespace salvora {

// Names and parents of the directories seen so far in the MFT walk, and the
// folder paths built from them. A reference to a directory matches when its
// sequence number agrees; a freed directory's record carries the sequence
// number plus one, since NTFS bumps it when it frees a record.
class DirectoryTree {
public:
    static constexpr uint64_t kRootRecord = 5;
    static constexpr const char* kOrphanFolder = "/$OrphanFiles";

    void Add(uint64_t record, uint16_t sequence, bool inUse, uint64_t parentRef, std::string name);

    // Folder of a parent reference. When the chain of parents reaches a
    // record at or beyond `walked` (not examined yet), returns that record
    // number instead: the caller asks again once the walk has passed it.
    // Pass UINT64_MAX once the walk is over.
    std::variant<std::string, uint64_t> Resolve(uint64_t parentRef, uint64_t walked);

    size_t size() const { return m_dirs.size(); }

private:
    struct Dir {
        uint64_t parentRef;
        uint16_t sequence;
        bool inUse;
        std::string name;
    };
    static bool Matches(const Dir& d, uint16_t refSequence);

    std::unordered_map<uint64_t, Dir> m_dirs;
    std::unordered_map<uint64_t, std::string> m_paths;  // resolved directory paths
};

}  // namespace salvora
