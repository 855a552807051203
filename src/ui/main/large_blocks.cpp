// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main/large_blocks.h"

#include <cstdlib>  // defines __GLIBC__ where the C library is glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace salvora::ui {

void KeepLargeBlocksMapped() {
#if defined(__GLIBC__)
    // A fixed threshold also ends glibc's habit of raising it after a mapped
    // block is freed, which sent later large blocks back to the heap.
    (void)mallopt(M_MMAP_THRESHOLD, 4 << 20);
#endif
}

}  // namespace salvora::ui
