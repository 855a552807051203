#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# GUI figures: a scan into the main window (offscreen), reporting rows per
# second into the list, the longest UI-thread block, memory per row and the
# time the window takes to close; then the list tools (find, sort, copy,
# filter, clear) over GUI_BENCH_FILES rows.
#   bash bench/gui_bench.sh BUILD_DIR [IMAGE]
# Without IMAGE the program writes its own volume of GUI_BENCH_FILES deleted
# files (default 1000000) to $TMPDIR and removes it afterwards.
set -euo pipefail
build=${1:?usage: gui_bench.sh BUILD_DIR [IMAGE]}
image=${2:-}
exe="$build/bench/gui_bench"
if [ ! -x "$exe" ]; then
  echo "gui_bench: $exe not built (configure with -DSALVORA_BENCH=ON and the GUI on)" >&2
  exit 1
fi
args=(--files "${GUI_BENCH_FILES:-1000000}")
[ -n "$image" ] && args=(--image "$image")
QT_QPA_PLATFORM=offscreen "$exe" "${args[@]}" 2> >(grep -v -e propagateSizeHints -e XDG_RUNTIME_DIR >&2)
QT_QPA_PLATFORM=offscreen "$build/bench/list_tools_bench" --files "${GUI_BENCH_FILES:-1000000}" \
  2> >(grep -v -e propagateSizeHints -e XDG_RUNTIME_DIR >&2)
