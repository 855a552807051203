// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace salvora {

// NTFS paths hold at most 32,767 UTF-16 units; a folder text is never longer.
inline constexpr size_t kMaxPathUnits = 32767;
// Separator of the folder texts the scan gives, on every platform.
inline constexpr char kFolderSeparator = '/';
// Name of the folder Unknown() in Text(); the window shows it as "?".
inline constexpr const char* kOrphanFolderName = "$OrphanFiles";

// A deleted file's original folder, as a reference to a node that names the
// folder and its parent. Each directory of a volume gets one node, shared by
// every file in it and by the folders below it: the folder's text is put
// together when asked for, never stored per file. Nodes never change once
// made, so references may be copied and read on any thread.
class FolderRef {
public:
    // How a folder came to be in a path.
    enum class Kind : uint8_t {
        Live,     // a folder of the volume in use
        Deleted,  // a folder that was deleted too (its record is free)
        Broken,   // stands for the folders no longer known: a chain of parents broke
    };

    FolderRef() = default;  // no folder known (the scan did not resolve folders)
    FolderRef(const FolderRef& o) noexcept : m_node(o.m_node) { Retain(m_node); }
    FolderRef(FolderRef&& o) noexcept : m_node(std::exchange(o.m_node, nullptr)) {}
    FolderRef& operator=(const FolderRef& o) noexcept {
        Retain(o.m_node);  // first: o may be this very reference
        Release(std::exchange(m_node, o.m_node));
        return *this;
    }
    FolderRef& operator=(FolderRef&& o) noexcept {
        if (this != &o) Release(std::exchange(m_node, std::exchange(o.m_node, nullptr)));
        return *this;
    }
    ~FolderRef() { Release(m_node); }
    static FolderRef Root();
    // A folder of the program's own beside the volume's root, whose text is
    // `name` alone ("(深度扫描)" for deep-scan finds).
    static FolderRef Named(std::string name);
    // Where files go whose folder is no longer known: a chain of parents
    // broke, or the record names no folder at all (its names are gone).
    // One Broken folder below the root, the same for every scan.
    static FolderRef Unknown();
    // The folder `name` (UTF-8) inside this one.
    FolderRef Child(std::string name, Kind kind = Kind::Live) const;

    // "/" for the root, "/a/b" below it, "" for no folder. A path longer than
    // kMaxPathUnits becomes "?/" followed by its last components that fit.
    std::string Text() const;
    bool empty() const { return !m_node; }
    // Folders from the root down to this one (the root's is 0).
    uint32_t Depth() const;

    // The folder above (empty for the root and for no folder).
    FolderRef Parent() const;
    // This folder's own name ("" for the root).
    const std::string& Name() const;
    Kind GetKind() const;
    bool IsRoot() const { return m_node && Depth() == 0 && Name().empty(); }
    // Whether this is `ancestor` or lies below it (any root holds every folder).
    bool IsWithin(const FolderRef& ancestor) const;
    // Whether a broken chain lies above this folder (or it is that folder).
    bool BelowBroken() const;
    // The text a user sees: as Text(), with `separator` between folders, and
    // "?" in place of the folders a broken chain lost ("?/b" for a folder b
    // whose parent is no longer known, "?/" for files with no folder left).
    std::string ShownText(char separator = kFolderSeparator) const;
    // Identity of the node, the same for every reference to one folder.
    const void* Id() const { return m_node; }

    friend bool operator==(const FolderRef& a, const FolderRef& b) { return a.m_node == b.m_node; }

private:
    // The reference count, first in every node. It lives in the node (8
    // bytes per reference, not the 16 of a shared pointer: every deleted
    // file holds one) and is atomic, since the window copies and drops
    // references on several threads.
    struct Counted {
        mutable std::atomic<uint32_t> refs{1};
    };
    struct Node;
    // Takes over the one reference a new node starts with.
    explicit FolderRef(const Node* n) noexcept;
    const Node* node() const noexcept;
    static void Retain(const Counted* n) noexcept {
        if (n) n->refs.fetch_add(1, std::memory_order_relaxed);
    }
    static void Release(const Counted* n) noexcept {
        // The last reference's release sees every write made through the
        // others before it frees the node.
        if (n && n->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) Destroy(n);
    }
    static void Destroy(const Counted* n) noexcept;
    const Counted* m_node = nullptr;
};

}  // namespace salvora
