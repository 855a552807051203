// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <unistd.h>

#include "core/platform/platform.h"

namespace salvora::platform {

namespace {

constexpr const char* kTunables = "GLIBC_TUNABLES";
// The heap on huge pages, and every block below 32 MiB taken from it: by
// default a block from 128 KiB up (a batch of 4,096 rows is 480 KiB) is
// mapped on its own, in 4 KiB pages that fault one by one. On the
// million-record volume the command-line scan took 10,000 page faults and
// 0.37 s that way, 4,000 and 0.29 s this way. A thread's own heap is put
// on huge pages only as far as it is made at first, so the heaps are made
// (and kept) 8 MiB ahead of what is asked for: the scan's reading threads
// take hundreds of thousands of names there. The command-line scan of the
// same volume then took 1,100 page faults instead of 2,200, and 7-12 % less
// time (three interleaved rounds).
constexpr const char* kHugeHeap =
    "glibc.malloc.hugetlb=1:glibc.malloc.mmap_threshold=33554432:glibc.malloc.top_pad=8388608";

// "[always]" or "[madvise]": the heap may be put on huge pages when asked.
bool KernelOffersHugePages() {
    std::ifstream f("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string mode;
    std::getline(f, mode);
    return mode.find("[always]") != std::string::npos || mode.find("[madvise]") != std::string::npos;
}

}  // namespace

void PreferLargeMemoryPages(char** argv) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 35))
    if (!argv || !argv[0]) return;
    const char* had = std::getenv(kTunables);
    // Already set (by us before the restart, or by the user): leave it.
    if (had && std::strstr(had, "glibc.malloc.hugetlb")) return;
    if (!KernelOffersHugePages()) return;
    const std::string value = had && *had ? std::string(had) + ":" + kHugeHeap : std::string(kHugeHeap);
    if (setenv(kTunables, value.c_str(), 1) != 0) return;
    execv("/proc/self/exe", argv);
    // Not restarted: go on as we are, with the environment as it was.
    if (had) setenv(kTunables, had, 1);
    else unsetenv(kTunables);
#else
    (void)argv;
#endif
}

}  // namespace salvora::platform
