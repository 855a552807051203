// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/recovery/target_tree.h"

#include "core/recovery/file_names.h"

namespace salvora {
namespace {

// Folders held open at once; far below the usual limit of 1024 descriptors.
constexpr size_t kMaxOpenFolders = 128;

// Candidate n of a folder name: the name, then "name (2)", ... kept within
// kMaxNameBytes without splitting a character.
std::string FolderCandidate(const std::string& name, int n) {
    if (n <= 1) return name;
    const std::string suffix = " (" + std::to_string(n) + ")";
    size_t keep = std::min(name.size(), kMaxNameBytes - suffix.size());
    while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    return name.substr(0, keep) + suffix;
}

}  // namespace

TargetTree::TargetTree(const platform::TargetFolder& target, FolderRef base)
    : m_target(target), m_base(std::move(base)) {}

TargetTree::~TargetTree() = default;

Result<const platform::TargetFolder*> TargetTree::FolderFor(const FolderRef& folder) {
    if (folder.empty() || m_base.empty() || !folder.IsWithin(m_base)) return &m_target;
    if (m_open.size() >= kMaxOpenFolders && !m_open.count(folder.Id())) m_open.clear();
    return Open(folder, 0);
}

Result<const platform::TargetFolder*> TargetTree::Open(const FolderRef& folder, unsigned depth) {
    // Within the base, the base's depth is the base itself.
    if (folder == m_base || folder.Depth() <= m_base.Depth()) return &m_target;
    if (auto it = m_open.find(folder.Id()); it != m_open.end()) return it->second.get();
    // Folder chains are bounded by the scan (DirectoryTree::kMaxDepth and
    // the orphans' folder above it); this only guards the recursion.
    if (depth > 4096) return Error::Make(ErrorCode::Overflow, "folder chain too deep");
    auto above = Open(folder.Parent(), depth + 1);
    if (!above) return above.error();
    const platform::TargetFolder& parent = **above;

    Result<platform::TargetFolder> opened = Error::Make(ErrorCode::OpenFailed, "");
    if (auto known = m_names.find(folder.Id()); known != m_names.end()) {
        opened = platform::TargetFolder::OpenIn(parent, known->second);
    } else {
        const std::string name = CleanFileName(folder.Name());
        for (int n = 1; n <= kMaxUniqueNumber; ++n) {
            std::string candidate = FolderCandidate(name, n);
            opened = platform::TargetFolder::MakeIn(parent, candidate);
            if (opened) {
                m_names.emplace(folder.Id(), std::move(candidate));
                break;
            }
            if (opened.error().code != ErrorCode::Exists) break;
        }
    }
    if (!opened) return opened.error();
    auto& slot = m_open[folder.Id()];
    slot = std::make_unique<platform::TargetFolder>(std::move(*opened));
    return slot.get();
}

}  // namespace salvora
