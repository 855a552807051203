// SPDX-License-Identifier: GPL-3.0-or-later
// Recovering with folders: each file goes to the target folder plus its
// original folder's path. The folders are made as needed below the target
// held open, one component at a time and relative to the folder above, so
// nothing lands outside the target whatever the volume's names say; names
// are cleaned as file names are, and a name already taken in the target
// (by anything, or by another original folder whose name cleaned to the
// same text) gets " (2)", " (3)", ...: nothing is merged into or replaced.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "core/common/result.h"
#include "core/platform/target.h"
#include "core/scan/folder.h"

namespace salvora {

class TargetTree {
public:
    // Files below `base` (the root: the whole volume) keep their path below
    // it; the target stands for `base` itself. Files outside `base`, and
    // files without a known folder, go into the target itself.
    TargetTree(const platform::TargetFolder& target, FolderRef base = FolderRef::Root());
    ~TargetTree();

    // The folder that takes a file of `folder`, made when it is the first.
    // The reference stays valid until the next call.
    Result<const platform::TargetFolder*> FolderFor(const FolderRef& folder);

private:
    struct Made;
    Result<const platform::TargetFolder*> Open(const FolderRef& folder, unsigned depth);

    const platform::TargetFolder& m_target;
    FolderRef m_base;
    // Every folder made in this run: its name in the folder above.
    std::unordered_map<const void*, std::string> m_names;
    // Folders held open; dropped together when too many are, so a run over
    // many thousand folders stays far below the descriptor limit.
    std::unordered_map<const void*, std::unique_ptr<platform::TargetFolder>> m_open;
};

}  // namespace salvora
