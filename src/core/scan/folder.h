// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace salvora {

// NTFS paths hold at most 32,767 UTF-16 units; a folder text is never longer.
inline constexpr size_t kMaxPathUnits = 32767;
// Separator of the folder texts the scan gives, on every platform.
inline constexpr char kFolderSeparator = '/';

// A deleted file's original folder, as a reference to a node that names the
// folder and its parent. Each directory of a volume gets one node, shared by
// every file in it and by the folders below it: the folder's text is put
// together when asked for, never stored per file. Nodes never change once
// made, so references may be copied and read on any thread.
class FolderRef {
public:
    FolderRef() = default;  // no folder known (the scan did not resolve folders)
    static FolderRef Root();
    // "?": a file whose record names no folder (its names are gone).
    static FolderRef Unknown();
    // The folder `name` (UTF-8) inside this one.
    FolderRef Child(std::string name) const;

    // "/" for the root, "/a/b" below it, "?" for Unknown(), "" for no folder. A path longer than
    // kMaxPathUnits becomes "?/" followed by its last components that fit.
    std::string Text() const;
    bool empty() const { return !m_node; }
    // Folders from the root down to this one (the root's is 0).
    uint32_t Depth() const;

    friend bool operator==(const FolderRef& a, const FolderRef& b) { return a.m_node == b.m_node; }

private:
    struct Node;
    explicit FolderRef(std::shared_ptr<const Node> n) : m_node(std::move(n)) {}
    std::shared_ptr<const Node> m_node;
};

}  // namespace salvora
