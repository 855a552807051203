// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/scan/folder.h"

#include <vector>

namespace salvora {

struct FolderRef::Node {
    std::shared_ptr<const Node> parent;  // null for the root
    std::string name;
    uint32_t units = 0;  // UTF-16 units of the name
    uint32_t depth = 0;
};

namespace {

// UTF-16 units of a UTF-8 text: one per character, two for those above U+FFFF.
uint32_t Utf16Units(const std::string& s) {
    uint32_t n = 0;
    for (unsigned char c : s) {
        if ((c & 0xC0) != 0x80) ++n;  // a lead or ASCII byte starts a character
        if (c >= 0xF0) ++n;           // four-byte sequence: a surrogate pair
    }
    return n;
}

}  // namespace

FolderRef FolderRef::Root() {
    return FolderRef(std::make_shared<const Node>());
}

FolderRef FolderRef::Child(std::string name) const {
    auto n = std::make_shared<Node>();
    n->parent = m_node ? m_node : Root().m_node;
    n->units = Utf16Units(name);
    n->name = std::move(name);
    n->depth = n->parent->depth + 1;
    return FolderRef(std::move(n));
}

FolderRef FolderRef::Unknown() {
    static const auto kUnknown = [] {
        auto n = std::make_shared<Node>();
        n->name = "?";
        n->units = 1;
        return std::shared_ptr<const Node>(std::move(n));
    }();
    return FolderRef(kUnknown);
}

uint32_t FolderRef::Depth() const {
    return m_node ? m_node->depth : 0;
}

std::string FolderRef::Text() const {
    if (!m_node) return {};
    if (!m_node->parent) return m_node->name.empty() ? std::string(1, kFolderSeparator) : m_node->name;
    // Components from this folder upwards; each costs its name and the
    // separator before it.
    std::vector<const Node*> parts;
    uint64_t units = 0;
    for (const Node* n = m_node.get(); n->parent; n = n->parent.get()) {
        parts.push_back(n);
        units += n->units + 1;
    }
    size_t keep = parts.size();
    std::string out;
    if (units > kMaxPathUnits) {
        // "?" then as many of the last components as fit.
        out = "?";
        uint64_t used = 1;
        keep = 0;
        while (keep < parts.size() && used + parts[keep]->units + 1 <= kMaxPathUnits)
            used += parts[keep++]->units + 1;
    }
    for (size_t i = keep; i > 0; --i) {
        out += kFolderSeparator;
        out += parts[i - 1]->name;
    }
    return out;
}

}  // namespace salvora
