// SPDX-License-Identifier: GPL-3.0-or-later
// File-system calls for ordinary files (settings, renames): the folder the
// program runs from, the user's configuration folder, a write that replaces a
// file whole, and a rename that never replaces one.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/common/result.h"

namespace salvora::platform {

// Folder that holds the running executable, or "" when the system does not say.
std::string ProgramFolder();

// Whether the current user may create files in `folder`.
bool IsWritableFolder(const std::string& folder);

// Whether the settings file `fileName` belongs beside the program in
// `folder`. On Windows when that folder is writable, as the program always
// kept it. Elsewhere only when the file already lies there (a portable copy):
// an installed program's folder is a system one (/usr/bin), and writing
// there, as root, would split the settings from the user's.
bool SettingsBesideProgram(const std::string& folder, const std::string& fileName);

// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute
// path, else ~/.config; "" when neither can be found.
std::string UserConfigFolder();

// Writes `bytes` to a temporary file in the folder of `path`, flushes it to the
// disk and renames it over `path`, so a reader sees the old file or the new
// one, never a torn one. The folder is created when missing. On failure the
// old file is untouched and the temporary file is removed.
Result<void> ReplaceFileContents(const std::string& path, std::string_view bytes);

// Renames `from` to `to`, failing with ErrorCode::Exists when `to` exists:
// an existing file is never replaced, as with MoveFile on Windows.
Result<void> RenameNoReplace(const std::string& from, const std::string& to);

// Runs `work` with the file rights of the user this program acts for when
// pkexec started it as root (PKEXEC_UID): files and folders it creates belong
// to that user, and it reaches only what that user may, so no link the user
// planted can make it write elsewhere. Otherwise `work` simply runs. Linux
// keeps these rights per thread: only the calling thread is affected.
void AsInvokingUser(const std::function<void()>& work);

}  // namespace salvora::platform
