// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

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
constexpr int kFromHeapUpTo = 32 << 20;  // blocks up to this size come from the heap
constexpr int kHeapStep = 8 << 20;       // the heap grows (and a thread's is made) this much ahead

std::string HugeHeapTunables() {
    return "glibc.malloc.hugetlb=1:glibc.malloc.mmap_threshold=" + std::to_string(kFromHeapUpTo) +
           ":glibc.malloc.top_pad=" + std::to_string(kHeapStep);
}

// "[always]" or "[madvise]": the heap may be put on huge pages when asked.
bool KernelOffersHugePages() {
    std::ifstream f("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string mode;
    std::getline(f, mode);
    return mode.find("[always]") != std::string::npos || mode.find("[madvise]") != std::string::npos;
}

// The same without the restart (UseLargeHeap, ReserveHeap): the restart
// starts the program twice, about 10 ms of a command-line scan's start on
// this machine (a scan of an 8 MiB volume: 26 ms with it, 17 ms without,
// medians of 25 interleaved runs), and the walk of the million-record volume
// takes as many page faults either way (1,160 / 1,210). Threads' own heaps
// are not put on huge pages this way: the command line fills its tables on
// its main thread, all but the names made on the reading threads (carved
// there: about 1,200 more page faults on that volume, and no more time).
constexpr uint64_t kMaxReserve = 1u << 30;  // one reservation at most

// What the limits on the process's memory leave for one reservation: an
// eighth of the lowest, so that a limited process keeps room for the rest.
uint64_t ReserveLimit() {
    uint64_t limit = kMaxReserve;
    for (int which : {RLIMIT_AS, RLIMIT_DATA}) {
        rlimit r{};
        if (getrlimit(which, &r) == 0 && r.rlim_cur != RLIM_INFINITY)
            limit = std::min<uint64_t>(limit, r.rlim_cur / 8);
    }
    return limit;
}

}  // namespace

void UseLargeHeap() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, kFromHeapUpTo);
    mallopt(M_TOP_PAD, kHeapStep);
    // Nothing goes back before the end: what ReserveHeap set aside stays.
    mallopt(M_TRIM_THRESHOLD, INT32_MAX);
#endif
}

void ReserveHeap(uint64_t bytes) {
#if defined(__GLIBC__)
    bytes = std::min(bytes, ReserveLimit());
    if (bytes <= static_cast<uint64_t>(kHeapStep) || !KernelOffersHugePages()) return;
    // A block larger than the heap can have free at its top, taken with the
    // heap's step set to `bytes`, makes the heap grow by that much behind
    // it; the block goes back at once.
    mallopt(M_TOP_PAD, static_cast<int>(bytes));
    char* const block = static_cast<char*>(std::malloc(2 * kHeapStep));
    char* const top = static_cast<char*>(sbrk(0));
    mallopt(M_TOP_PAD, kHeapStep);
    // Only where the heap did grow there (not where the C library had to
    // map the block elsewhere).
    if (block && top != reinterpret_cast<char*>(-1) && top > block && static_cast<uint64_t>(top - block) >= bytes) {
        const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
        const uintptr_t from = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
        madvise(reinterpret_cast<void*>(from), reinterpret_cast<uintptr_t>(top) - from, MADV_HUGEPAGE);
    }
    std::free(block);
#else
    (void)bytes;
#endif
}

void PreferLargeMemoryPages(char** argv) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 35))
    if (!argv || !argv[0]) return;
    const char* had = std::getenv(kTunables);
    // Already set (by us before the restart, or by the user): leave it.
    if (had && std::strstr(had, "glibc.malloc.hugetlb")) return;
    if (!KernelOffersHugePages()) return;
    const std::string value = had && *had ? std::string(had) + ":" + HugeHeapTunables() : HugeHeapTunables();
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
