// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/scan/folder.h"

#include <utility>
#include <vector>

namespace salvora {

struct FolderRef::Node : Counted {
    FolderRef parent;  // empty for the root
    std::string name;
    uint32_t units = 0;  // UTF-16 units of the name
    uint32_t depth = 0;
    Kind kind = Kind::Live;
    bool belowBroken = false;  // this node or one above it is Broken
};

FolderRef::FolderRef(const Node* n) noexcept : m_node(n) {}

const FolderRef::Node* FolderRef::node() const noexcept {
    return static_cast<const Node*>(m_node);
}

void FolderRef::Destroy(const Counted* c) noexcept {
    // Frees the chain upwards for as long as each parent loses its last
    // reference too: in a loop, as a chain of a thousand folders would take
    // as many nested calls otherwise.
    const Node* n = static_cast<const Node*>(c);
    while (n) {
        const Node* up = static_cast<const Node*>(std::exchange(const_cast<Node*>(n)->parent.m_node, nullptr));
        delete n;
        n = up && up->refs.fetch_sub(1, std::memory_order_acq_rel) == 1 ? up : nullptr;
    }
}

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
    return FolderRef(new Node());
}

FolderRef FolderRef::Named(std::string name) {
    auto* n = new Node();
    n->units = Utf16Units(name);
    n->name = std::move(name);
    return FolderRef(n);
}

FolderRef FolderRef::Child(std::string name, Kind kind) const {
    auto* n = new Node();
    n->parent = m_node ? *this : Root();
    n->units = Utf16Units(name);
    n->name = std::move(name);
    n->depth = n->parent.node()->depth + 1;
    n->kind = kind;
    n->belowBroken = kind == Kind::Broken || n->parent.node()->belowBroken;
    return FolderRef(n);
}

FolderRef FolderRef::Unknown() {
    static const FolderRef kUnknown = Root().Child(kOrphanFolderName, Kind::Broken);
    return kUnknown;
}

FolderRef FolderRef::Parent() const {
    return m_node ? node()->parent : FolderRef();
}

const std::string& FolderRef::Name() const {
    static const std::string none;
    return m_node ? node()->name : none;
}

FolderRef::Kind FolderRef::GetKind() const {
    return m_node ? node()->kind : Kind::Live;
}

bool FolderRef::BelowBroken() const {
    return m_node && node()->belowBroken;
}

bool FolderRef::IsWithin(const FolderRef& ancestor) const {
    if (!ancestor.m_node || !m_node || node()->depth < ancestor.node()->depth) return false;
    const Node* n = node();
    while (n->depth > ancestor.node()->depth) n = n->parent.node();
    // Every root is the root: a root made apart from the scan (a whole
    // volume asked for) holds every folder too. A named folder of the
    // program's own (deep-scan finds) stands beside the root, not in it.
    if (ancestor.node()->parent.empty()) return n->name == ancestor.node()->name;
    return n == ancestor.node();
}

std::string FolderRef::ShownText(char separator) const {
    std::string text = Text();
    if (BelowBroken() && !text.empty() && text[0] == kFolderSeparator) {
        // The folders down to the Broken node say nothing the user knows:
        // "?" stands for them. (A path cut to its last folders already
        // starts with "?".)
        const Node* n = node();
        while (n->kind != Kind::Broken) n = n->parent.node();
        size_t prefix = 0;
        for (; !n->parent.empty(); n = n->parent.node()) prefix += 1 + n->name.size();
        text = "?" + (prefix < text.size() ? text.substr(prefix) : std::string(1, kFolderSeparator));
    }
    if (separator != kFolderSeparator)
        for (char& c : text)
            if (c == kFolderSeparator) c = separator;
    return text;
}

uint32_t FolderRef::Depth() const {
    return m_node ? node()->depth : 0;
}

std::string FolderRef::Text() const {
    if (!m_node) return {};
    if (node()->parent.empty()) return node()->name.empty() ? std::string(1, kFolderSeparator) : node()->name;
    // Components from this folder upwards; each costs its name and the
    // separator before it.
    std::vector<const Node*> parts;
    uint64_t units = 0;
    for (const Node* n = node(); !n->parent.empty(); n = n->parent.node()) {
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
