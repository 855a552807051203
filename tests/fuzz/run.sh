#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs every fuzz target of a fuzz build for SECONDS each, starting from the
# committed seeds in tests/fuzz/corpus/<target>/ (read only; what the fuzzer
# finds goes to BUILD_DIR/fuzz-work/<target>/), and prints one summary line
# per target. Crashes, leaks and timeouts are kept in
# BUILD_DIR/fuzz-artifacts/<target>/; the exit status is 1 when any target
# found one.
# Optional per-target flags: tests/fuzz/<target>.options, one libFuzzer flag
# per line (for example -max_len=1048576).
# Environment: FUZZ_JOBS (targets run at once, default 1; the machine has
# two cores, so 2 at most), FUZZ_TARGETS (space-separated names, default all).
# Usage: run.sh BUILD_DIR SECONDS
set -uo pipefail

if [ $# -ne 2 ]; then
    echo "usage: $0 BUILD_DIR SECONDS" >&2
    exit 2
fi
BUILD=$(cd "$1" && pwd)
SECONDS_EACH=$2
HERE=$(cd "$(dirname "$0")" && pwd)
JOBS=${FUZZ_JOBS:-1}
BIN=$BUILD/tests/fuzz

if [ -n "${FUZZ_TARGETS:-}" ]; then
    targets=$FUZZ_TARGETS
else
    targets=$(cd "$BIN" 2>/dev/null && for f in *_fuzz; do [ -x "$f" ] && echo "$f"; done)
fi
if [ -z "$targets" ]; then
    echo "no fuzz targets in $BIN (configure with -DSALVORA_FUZZ=ON and build)" >&2
    exit 2
fi

run_one() {
    local t=$1
    local work=$BUILD/fuzz-work/$t art=$BUILD/fuzz-artifacts/$t log=$BUILD/fuzz-logs/$t.log
    mkdir -p "$work" "$art" "$(dirname "$log")"
    local seeds=()
    [ -d "$HERE/corpus/$t" ] && seeds+=("$HERE/corpus/$t")
    local opts=()
    if [ -f "$HERE/$t.options" ]; then
        while read -r line; do
            case $line in ''|'#'*) ;; *) opts+=("$line") ;; esac
        done < "$HERE/$t.options"
    fi
    [ -f "$HERE/$t.dict" ] && opts+=("-dict=$HERE/$t.dict")
    "$BIN/$t" -max_total_time="$SECONDS_EACH" -timeout=30 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$art/" "${opts[@]}" \
        "$work" "${seeds[@]}" > "$log" 2>&1
    echo $? > "$log.rc"
}

running=0
for t in $targets; do
    echo "fuzzing $t for ${SECONDS_EACH}s" >&2
    run_one "$t" &
    running=$((running + 1))
    if [ "$running" -ge "$JOBS" ]; then
        wait -n
        running=$((running - 1))
    fi
done
wait

status=0
printf '%-20s %12s %8s %8s %8s %s\n' target executions exec/s cov ft result
for t in $targets; do
    log=$BUILD/fuzz-logs/$t.log
    rc=$(cat "$log.rc" 2>/dev/null || echo '?')
    execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$')
    speed=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$')
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*')
    ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*')
    found=$(ls "$BUILD/fuzz-artifacts/$t" 2>/dev/null | wc -l)
    result=ok
    if [ "$rc" != 0 ] || [ "$found" -gt 0 ]; then
        result="FOUND $found (see $BUILD/fuzz-artifacts/$t, log $log)"
        status=1
    fi
    printf '%-20s %12s %8s %8s %8s %s\n' "$t" "${execs:-?}" "${speed:-?}" "${cov:-?}" "${ft:-?}" "$result"
done
exit $status
