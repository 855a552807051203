// SPDX-License-Identifier: GPL-3.0-or-later
// Giving a file the extension that fits the format identification found.
#pragma once

#include <string>

#include "core/common/result.h"

namespace salvora {

enum class RenameOutcome {
    Skipped,      // no format to go by: empty, or "txt/未知格式"
    AlreadyFits,  // the extension is already one the format lists
    Renamed,      // the file now has the new name
    Failed,       // the file keeps its name (a file of the new name exists, it is gone, ...)
};

struct RenamePlan {
    RenameOutcome Outcome = RenameOutcome::Skipped;  // Skipped, AlreadyFits, or Renamed to do
    std::string NewPath;                             // set when a rename is to be done
};

struct RenameResult {
    RenameOutcome Outcome = RenameOutcome::Skipped;
    std::string NewPath;  // the name asked for (Renamed and Failed)
    Error Failure;        // why, when Failed
};

// The rule alone, no file touched. The format's extensions are the commas'
// parts ("doc,xls,ppt"). A file whose extension (after the last dot of its
// name, compared without regard to letter case) is one of them is left
// alone; otherwise the extension becomes the first one: report.dat with
// "doc,xls,ppt" becomes report.doc, readme with "rtf" readme.rtf.
RenamePlan PlanRename(const std::string& path, const std::string& realFormat);

// Applies the rule. A rename never replaces an existing file: it fails
// instead, and the file keeps its name.
RenameResult RenameToFormat(const std::string& path, const std::string& realFormat);

}  // namespace salvora
