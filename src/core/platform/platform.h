// SPDX-License-Identifier: GPL-3.0-or-later
// The one place for operating-system calls the core needs: opening a source
// read-only, and asking what the system knows about it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/common/result.h"
#include "core/io/byte_source.h"

namespace salvora::platform {

// Opens a disk image, a block device, or (on Windows) a drive such as "C:",
// for reading only. The Error's message carries the operating system's reason.
Result<std::shared_ptr<ByteSource>> OpenSourceReadOnly(const std::string& path);

// Text of an OS error number for the user: the program's own words for the
// reasons users meet often (system_reason.h), the system's for any other.
std::string SystemErrorText(int err);

// Whether stderr is a terminal (progress lines are only drawn there).
bool StderrIsTerminal();

// The program's arguments after its name, in UTF-8. Windows hands main()
// its arguments in the ANSI code page, which cannot hold every file name:
// there they come from the wide command line instead.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// Standard output and error carry UTF-8 with bare LF line ends on every
// system: on Windows the console is told so, and the streams are put in
// binary mode (text mode would write CR LF).
void UseUtf8StandardStreams();

// A scan of a large volume writes hundreds of megabytes of fresh tables, and
// with 4 KiB pages most of its time goes to page faults. Where the C library
// can put its heap on transparent huge pages but only when told so at start
// (glibc's "glibc.malloc.hugetlb" tunable) and the kernel allows them, the
// program starts itself again once with that setting (and with blocks up to
// 32 MiB taken from that heap, not mapped on their own); elsewhere, or if
// that fails, nothing happens. Call first in main, before any thread or output.
void PreferLargeMemoryPages(char** argv);

// The same heap without the restart, for a program that knows before it
// fills its tables about how much they will take (the command line: from
// the MFT's record count). UseLargeHeap, first in main: blocks up to 32 MiB
// come from the heap, which grows 8 MiB at a time and keeps what is freed.
// ReserveHeap: the heap grows at once by about `bytes` (within the limits
// set on the process's memory), and that room is put on huge pages where
// the kernel offers them; it costs no memory until it is used. Elsewhere
// both do nothing.
void UseLargeHeap();
void ReserveHeap(uint64_t bytes);

}  // namespace salvora::platform
