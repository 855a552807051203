// SPDX-License-Identifier: GPL-3.0-or-later
// The names a record holds, in its base or in the extension records its
// attribute list names: the one a folder or file shows, a deleted folder's
// name left in slack, and the other names of a file with several (hard
// links), for the properties window. The list shows one name per file; the
// rest are read again from the record when asked for, so the scan keeps
// nothing per file for them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/common/bytes.h"
#include "core/ntfs/attribute_list.h"
#include "core/ntfs/mft_record.h"
#include "core/scan/deleted_file.h"
#include "core/scan/volume.h"

namespace salvora {

// Every name of a base record (fix-ups applied; cleared names left out) and,
// where its attribute list moved names to extension records, theirs, read
// through `reader` (null: the base alone). The names point into `rec` or
// into `extensions`, which keeps the extension records read.
std::vector<ntfs::FileName> RecordFileNames(ByteSpan rec, uint64_t recordNumber, const ntfs::RecordReader* reader,
                                            std::vector<std::vector<std::byte>>& extensions);

// The name a record shows: the first of the best name space (Win32 before
// POSIX before DOS) among RecordFileNames; the extension records are read
// only when the base holds no Win32 name.
std::optional<ntfs::FileName> BestName(ByteSpan rec, uint64_t recordNumber, const ntfs::RecordReader* reader,
                                       std::vector<std::vector<std::byte>>& extensions);

// For a freed folder's record without a name: the best folder name a driver
// left in the slack of the record or of its `extensions` (as BestName
// gathered them) whose creation time is the record's own. ntfs-3g empties
// the extension records of what it deletes; a large folder's name lived in
// one.
std::optional<ntfs::FileName> LeftoverName(ByteSpan rec, const std::vector<std::vector<std::byte>>& extensions,
                                           uint64_t mftRecords);

// Every name of the file's record other than the one listed, DOS names left
// out, each as a path: "/folder/name", "?/name" when its folder cannot be
// told. Empty when the record no longer holds the same deleted file.
std::vector<std::string> OtherNames(const Volume& volume, const DeletedFileInfo& file);

// The folder a parent reference names, read from the directories' records:
// "/" for the root, "/a/b" below it, "?" when the chain breaks (a folder
// reused or unreadable) or runs deeper than DirectoryTree::kMaxDepth.
std::string FolderPath(const Volume& volume, uint64_t parentRef);

}  // namespace salvora
