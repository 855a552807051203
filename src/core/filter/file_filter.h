// SPDX-License-Identifier: GPL-3.0-or-later
// The one filter over deleted files, for the window's filter bar and folder
// tree and the command-line tool's --name, --path, --type, --min-size,
// --max-size, --since, --until and --state: what a filter holds, how its
// values are read from text, and the test each file passes or fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/common/result.h"
#include "core/filter/name_pattern.h"
#include "core/filter/type_group.h"
#include "core/recoverability/file_state.h"
#include "core/scan/deleted_file.h"

namespace salvora {

// A set of file states, one bit per FileState.
using StateSet = uint16_t;
inline constexpr StateSet kAllStates = static_cast<StateSet>((1u << kFileStates.size()) - 1);
constexpr StateSet StateBit(FileState s) { return static_cast<StateSet>(1u << static_cast<unsigned>(s)); }
// "可恢复": every state but overwritten.
inline constexpr StateSet kRecoverableStates = kAllStates & ~StateBit(FileState::Overwritten);

// The state a file is listed with.
FileState FileStateOf(const DeletedFileInfo& f);

struct FileFilter {
    std::string name;  // wildcard pattern over the file name; "" for any
    // Wildcard pattern over the original folder ("/a/b", "/" for the root,
    // "?/b" below a broken chain); "\" counts as "/". "" for any.
    std::string path;
    std::optional<TypeGroup> type;
    std::optional<uint64_t> minSize, maxSize;  // bytes, bounds included
    std::optional<uint64_t> since, until;      // modification time, FILETIMEs, bounds included
    StateSet states = kAllStates;
    FolderRef under;  // only files in this folder or below it; empty for any

    bool IsEmpty() const;
};

// A filter made ready for many files. Keeps what it learnt per folder, so a
// million files in a few thousand folders cost a few thousand path tests;
// not to be shared between threads.
class FilterMatcher {
public:
    explicit FilterMatcher(FileFilter filter = {});
    const FileFilter& Filter() const { return m_filter; }
    bool MatchesAll() const { return m_all; }
    bool Matches(const DeletedFileInfo& f) const;

private:
    bool FolderMatches(const FolderRef& folder) const;

    FileFilter m_filter;
    NamePattern m_name;
    NamePattern m_path;
    bool m_all = true;
    // Each folder's verdict, by the folder's identity. The entry holds the
    // folder, so that its node cannot be freed and its address given to
    // another folder while the verdict is kept.
    struct FolderVerdict {
        FolderRef folder;
        bool matches = false;
    };
    mutable std::unordered_map<const void*, FolderVerdict> m_folders;
};

// Reading the command-line values. Each fails with InvalidArgument and a
// message in the user's words.
// "1048576", or with a binary unit: "512K", "20M", "3G", "1T".
Result<uint64_t> ParseSizeArg(std::string_view text);
// "2024-05-01", "2024-05-01 13:30", "2024-05-01T13:30:15", in local time, or
// with "Z" at the end in UTC. A date alone is its first moment, or with
// `endOfDay` its last (so "--until 2024-05-01" takes in all of that day).
Result<uint64_t> ParseDateArg(std::string_view text, bool endOfDay);
// CLI state keys (see file_state.h), comma-separated; "recoverable" for
// every state but overwritten, "all" for every state.
Result<StateSet> ParseStatesArg(std::string_view text);

}  // namespace salvora
