// SPDX-License-Identifier: GPL-3.0-or-later
// Test images: unpacked once per build tree from the committed archives.
#pragma once

#include <string>

namespace salvora::test {

// Path of an unpacked image. `archive` is a path relative to tests/data or,
// with the prefix "shared:", to the shared third-party test data. Handles
// .gz, .tar.gz and .tgz. Returns "" when the archive is missing.
std::string UnpackedImage(const std::string& archive, const std::string& member = {});

// A source with no bytes at all: /dev/null, or on Windows (whose NUL is a
// character device, which sources refuse) an empty file in the cache.
std::string EmptyFile();

// Runs a command and returns its standard output; exit status in *status.
std::string RunCommand(const std::string& cmd, int* status = nullptr);

// Quoted for the shell RunCommand uses: /bin/sh, or cmd.exe on Windows.
std::string ShellQuote(const std::string& s);

// True when the environment says CI=true. There a test that lacks an image
// or an oracle tool fails instead of skipping: a CI machine without them
// would otherwise pass by testing less.
bool InCi();

// True when `name` runs from PATH (POSIX shells only).
bool HaveTool(const std::string& name);

}  // namespace salvora::test

// Ends a GoogleTest test that cannot run without `what`: skipped, or failed
// under CI=true.
#define SALVORA_NEEDS(what)                                                               \
    do {                                                                                  \
        if (::salvora::test::InCi()) GTEST_FAIL() << (what) << " is missing (CI=true)"; \
        GTEST_SKIP() << (what) << " is missing";                                         \
    } while (0)
