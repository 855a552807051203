// SPDX-License-Identifier: GPL-3.0-or-later
// The one place for operating-system calls the core needs: opening a source
// read-only, and asking what the system knows about it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/common/result.h"
#include "core/io/byte_source.h"

namespace salvora::platform {

// Opens a disk image, a block device, or (on Windows) a drive such as "C:",
// for reading only. The Error's message carries the operating system's reason.
Result<std::shared_ptr<ByteSource>> OpenSourceReadOnly(const std::string& path);

// Text of the last OS error number, in the system's words.
std::string SystemErrorText(int err);

// Whether stderr is a terminal (progress lines are only drawn there).
bool StderrIsTerminal();

}  // namespace salvora::platform
