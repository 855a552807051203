// SPDX-License-Identifier: GPL-3.0-or-later
// The command line's heap: room set aside before a walk, on huge pages.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "core/platform/platform.h"

// A sanitizer's allocator has no heap of the C library's to set aside.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SALVORA_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define SALVORA_OWN_ALLOCATOR 1
#endif
#endif

namespace salvora {
namespace {

#if defined(__linux__) && defined(__GLIBC__) && !defined(SALVORA_OWN_ALLOCATOR)

// Size (bytes) and VmFlags of the largest mapping of the heap.
struct HeapMapping {
    uint64_t bytes = 0;
    std::string flags;
};

HeapMapping LargestHeapMapping() {
    std::ifstream smaps("/proc/self/smaps");
    HeapMapping best, current;
    bool inHeap = false;
    for (std::string line; std::getline(smaps, line);) {
        std::istringstream in(line);
        std::string first;
        in >> first;
        if (first.find('-') != std::string::npos && first.find(':') == std::string::npos) {
            // A mapping's first line: "start-end perms offset dev inode [name]".
            inHeap = line.find("[heap]") != std::string::npos;
            if (inHeap) {
                const auto dash = first.find('-');
                current = {};
                current.bytes = std::stoull(first.substr(dash + 1), nullptr, 16) -
                                std::stoull(first.substr(0, dash), nullptr, 16);
            }
        } else if (inHeap && first == "VmFlags:") {
            current.flags = line;
            if (current.bytes > best.bytes) best = current;
        }
    }
    return best;
}

bool KernelHasHugePagesOnRequest() {
    std::ifstream f("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string mode;
    std::getline(f, mode);
    return mode.find("[madvise]") != std::string::npos || mode.find("[always]") != std::string::npos;
}

// The room is there at once, as one mapping asked onto huge pages (" hg"),
// however much the heap already had free at its top.
TEST(LargeHeap, ReservedRoomIsOneMappingOnHugePages) {
    if (!KernelHasHugePagesOnRequest()) GTEST_SKIP() << "this kernel gives no huge pages";
    platform::UseLargeHeap();
    constexpr uint64_t kRoom = 96u << 20;
    platform::ReserveHeap(kRoom);
    const HeapMapping heap = LargestHeapMapping();
    EXPECT_GE(heap.bytes, kRoom);
    EXPECT_NE(heap.flags.find(" hg"), std::string::npos) << heap.flags;
}

#endif

}  // namespace
}  // namespace salvora
