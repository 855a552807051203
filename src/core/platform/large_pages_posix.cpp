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
constexpr const char* kHugeHeap = "glibc.malloc.hugetlb=1";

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
