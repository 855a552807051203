// SPDX-License-Identifier: GPL-3.0-or-later
// How much of a file's data is still its own: the state every row of the
// list carries (deleted files, deep-scan finds, files a shadow copy holds).
// One table for the window's texts and the command-line tool's keys.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace salvora {

enum class FileState : uint8_t {
    Unknown,           // not worked out, or clusters the volume's bitmap does not cover
    Intact,            // every cluster free and claimed by no file freed later
    PartlyOverwritten, // some clusters allocated again
    Overwritten,       // every cluster allocated again
    MaybeOverwritten,  // free, but a file freed later claimed some of them
    NoData,            // size 0 or no data stream
    Damaged,           // the record failed its checks
    Incomplete,        // a deep-scan find whose structure breaks before its end
    InSnapshot,        // a file a shadow copy holds that the volume has no more
};

struct FileStateSpec {
    FileState state;
    const char* text;  // shown in the window, character for character
    const char* key;   // the command-line tool's CSV and JSON value
};

inline constexpr std::array<FileStateSpec, 9> kFileStates{{
    {FileState::Unknown, "未知", "unknown"},
    {FileState::Intact, "完好", "intact"},
    {FileState::PartlyOverwritten, "部分覆盖", "partly_overwritten"},
    {FileState::Overwritten, "已覆盖", "overwritten"},
    {FileState::MaybeOverwritten, "可能已覆盖", "maybe_overwritten"},
    {FileState::NoData, "无数据", "no_data"},
    {FileState::Damaged, "记录已损坏", "damaged"},
    {FileState::Incomplete, "不完整", "incomplete"},
    {FileState::InSnapshot, "卷影副本中", "in_snapshot"},
}};

constexpr const FileStateSpec& StateSpec(FileState s) { return kFileStates[static_cast<size_t>(s)]; }
constexpr std::string_view StateText(FileState s) { return StateSpec(s).text; }
constexpr std::string_view StateKey(FileState s) { return StateSpec(s).key; }

// The state with this CLI key; false when there is none.
constexpr bool StateFromKey(std::string_view key, FileState& out) {
    for (const FileStateSpec& s : kFileStates)
        if (key == s.key) {
            out = s.state;
            return true;
        }
    return false;
}

constexpr bool StatesInOrder() {
    for (size_t i = 0; i < kFileStates.size(); ++i)
        if (static_cast<size_t>(kFileStates[i].state) != i) return false;
    return true;
}
static_assert(StatesInOrder());

// What the content check found: the file's first bytes against the
// signatures of its extension.
enum class ContentVerdict : uint8_t { NotChecked, Ok, Mismatch, Unknown };

}  // namespace salvora
