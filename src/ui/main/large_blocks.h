// SPDX-License-Identifier: GPL-3.0-or-later
// How the window's process allocates large blocks.
#pragma once

namespace salvora::ui {

// Blocks of 4 MiB and more are mapped from the system on their own, never
// carved from the heap. The list view keeps an item per row in one array
// that it grows as rows arrive; from the heap each growth copied the whole
// array into fresh pages (in the GUI benchmark this halved the longest UI
// block of a million-row scan), where a mapped block grows in place. glibc
// only; elsewhere nothing.
void KeepLargeBlocksMapped();

}  // namespace salvora::ui
