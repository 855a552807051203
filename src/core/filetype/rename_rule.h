// SPDX-License-Identifier: GPL-3.0-or-later
// Giving a file the extension that fits the format identification found.
#pragma once

#include <string>
#include <string_view>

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
//
// RIFF files all meet the table's one RIFF line, whatever they hold; for
// them `riffForm` is the form type at byte 8 ("AVI ", "WAVE", "WEBP", "ACON",
// "RMID"), and the form decides: movie.avi of form "AVI " is left alone,
// movie.wav of form "AVI " becomes movie.avi. An extension the format lists
// that names no RIFF form ("riff") still fits. An unknown or empty form
// leaves the table's rule alone.
RenamePlan PlanRename(const std::string& path, const std::string& realFormat, std::string_view riffForm = {});

// The form type of a RIFF file (the four bytes at offset 8 when the file
// begins "RIFF"), or "" for any other file and one that cannot be read.
std::string RiffFormType(const std::string& path);

// Applies the rule, reading a RIFF file's form type first. A rename never replaces an existing file: it fails
// instead, and the file keeps its name.
RenameResult RenameToFormat(const std::string& path, const std::string& realFormat);

}  // namespace salvora
