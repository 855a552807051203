// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/scan/folder.h"

#include <vector>

namespace salvora {

struct FolderRef::Node {
    std::shared_ptr<const Node> parent;  // null for the root
    std::string name;
    uint32_t units = 0;  // UTF-16 units of the name
    uint32_t depth = 0;
    Kind kind = Kind::Live;
    bool belowBroken = false;  // this node or one above it is Broken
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

FolderRef FolderRef::Named(std::string name) {
    auto n = std::make_shared<Node>();
    n->units = Utf16Units(name);
    n->name = std::move(name);
    return FolderRef(std::move(n));
}

FolderRef FolderRef::Child(std::string name, Kind kind) const {
    auto n = std::make_shared<Node>();
    n->parent = m_node ? m_node : Root().m_node;
    n->units = Utf16Units(name);
    n->name = std::move(name);
    n->depth = n->parent->depth + 1;
    n->kind = kind;
    n->belowBroken = kind == Kind::Broken || n->parent->belowBroken;
    return FolderRef(std::move(n));
}

FolderRef FolderRef::Unknown() {
    static const FolderRef kUnknown = Root().Child(kOrphanFolderName, Kind::Broken);
    return kUnknown;
}

FolderRef FolderRef::Parent() const {
    return m_node ? FolderRef(m_node->parent) : FolderRef();
}

const std::string& FolderRef::Name() const {
    static const std::string none;
    return m_node ? m_node->name : none;
}

FolderRef::Kind FolderRef::GetKind() const {
    return m_node ? m_node->kind : Kind::Live;
}

bool FolderRef::BelowBroken() const {
    return m_node && m_node->belowBroken;
}

bool FolderRef::IsWithin(const FolderRef& ancestor) const {
    if (!ancestor.m_node || !m_node || m_node->depth < ancestor.m_node->depth) return false;
    const Node* n = m_node.get();
    while (n->depth > ancestor.m_node->depth) n = n->parent.get();
    // Every root is the root: a root made apart from the scan (a whole
    // volume asked for) holds every folder too. A named folder of the
    // program's own (deep-scan finds) stands beside the root, not in it.
    if (!ancestor.m_node->parent) return n->name == ancestor.m_node->name;
    return n == ancestor.m_node.get();
}

std::string FolderRef::ShownText(char separator) const {
    std::string text = Text();
    if (BelowBroken() && !text.empty() && text[0] == kFolderSeparator) {
        // The folders down to the Broken node say nothing the user knows:
        // "?" stands for them. (A path cut to its last folders already
        // starts with "?".)
        const Node* n = m_node.get();
        while (n->kind != Kind::Broken) n = n->parent.get();
        size_t prefix = 0;
        for (; n->parent; n = n->parent.get()) prefix += 1 + n->name.size();
        text = "?" + (prefix < text.size() ? text.substr(prefix) : std::string(1, kFolderSeparator));
    }
    if (separator != kFolderSeparator)
        for (char& c : text)
            if (c == kFolderSeparator) c = separator;
    return text;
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
