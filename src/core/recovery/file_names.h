// SPDX-License-Identifier: GPL-3.0-or-later
// Names for recovered files. Names come from the scanned volume, which may
// be damaged or made to attack us: a name must never reach outside the
// folder the user chose, nor replace a file that is there.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace salvora {

// Longest file name (one path component) in bytes that Linux file systems
// take (NAME_MAX); NTFS names are up to 255 UTF-16 units, which in UTF-8 can
// be three times that.
inline constexpr size_t kMaxNameBytes = 255;
// Highest number MakeUniqueName tries before giving up.
inline constexpr int kMaxUniqueNumber = 32767;

// A file name from the volume made safe as one component of a target path:
// removes "?" (left by names that did not survive a code-page conversion),
// path separators ("/" and "\"), control characters (C0, DEL, C1), the
// bidirectional controls that reorder how a name shows and, on Windows, the
// other characters Windows refuses (<>:"|*; ":" would name a stream).
// "", "." and ".." become "文件". Too long a name is cut before its extension
// at a character boundary.
std::string CleanFileName(std::string_view name);

// Candidate n for `path`: n = 1 is the path itself; n >= 2 inserts " (n)"
// before the extension of the last component (from its last "."), keeping
// that component within kMaxNameBytes.
std::string UniqueNameCandidate(const std::string& path, int n);

// The first candidate that does not exist, or nullopt when every one up to
// kMaxUniqueNumber does: an existing file is never offered for overwriting.
std::optional<std::string> MakeUniqueName(const std::string& path);

// Folder + separator + name, with no second separator after a folder that
// ends in one (a root such as "/").
std::string JoinPath(const std::string& folder, const std::string& name);

}  // namespace salvora
