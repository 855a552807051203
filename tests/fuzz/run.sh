#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs every fuzz target of a fuzz build: first once over each of its inputs
# kept in the repository (the seeds in tests/fuzz/corpus/<target>/ and the
# crashers in tests/data/crashers/ whose names start with the target's name
# without "_fuzz"), then, for SECONDS > 0, fuzzing SECONDS each from the
# seeds (read only; what the fuzzer finds goes to BUILD_DIR/fuzz-work/<target>/).
# Prints one summary line per target. Crashes, leaks and timeouts are kept in
# BUILD_DIR/fuzz-artifacts/<target>/; the exit status is 1 when a kept input
# fails, a target found a new one, or a log holds a sanitizer report (the
# unsigned-overflow check reports without stopping).
# Optional per-target flags: tests/fuzz/<target>.options, one libFuzzer flag
# per line (for example -max_len=1048576).
# Environment: FUZZ_JOBS (targets run at once, default 1; the machine has
# two cores, so 2 at most), FUZZ_TARGETS (space-separated names, default all),
# SALVORA_FUZZ_IMAGE (extract_fuzz's volume; default the c512 fixture,
# unpacked into BUILD_DIR/fixtures).
# Usage: run.sh BUILD_DIR SECONDS
set -uo pipefail

if [ $# -ne 2 ]; then
    echo "usage: $0 BUILD_DIR SECONDS" >&2
    exit 2
fi
BUILD=$(cd "$1" && pwd)
SECONDS_EACH=$2
HERE=$(cd "$(dirname "$0")" && pwd)
CRASHERS=$HERE/../data/crashers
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

if [ -z "${SALVORA_FUZZ_IMAGE:-}" ]; then
    SALVORA_FUZZ_IMAGE=$BUILD/fixtures/c512.img
    if [ ! -f "$SALVORA_FUZZ_IMAGE" ]; then
        mkdir -p "$BUILD/fixtures"
        gzip -dc "$HERE/../data/c512.img.gz" > "$SALVORA_FUZZ_IMAGE.part" && mv "$SALVORA_FUZZ_IMAGE.part" "$SALVORA_FUZZ_IMAGE"
    fi
fi
export SALVORA_FUZZ_IMAGE
# Leaks that the format libraries make on their own are not reported.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$HERE/lsan.supp:print_suppressions=0"

# Lines of a log that report a fault. UBSan's "runtime error" lines are the
# ones the run survives.
reports() { grep -c -E '^==[0-9]+==ERROR|runtime error:' "$1" 2>/dev/null; }

# The kept inputs of target $1, one a line.
kept_inputs() {
    local t=$1 prefix=${1%_fuzz}
    [ -d "$HERE/corpus/$t" ] && find "$HERE/corpus/$t" -type f | sort
    find "$CRASHERS" -maxdepth 1 -type f -name "$prefix-*" | sort
}

replay_one() {
    local t=$1 log=$BUILD/fuzz-logs/$t.replay.log
    mkdir -p "$(dirname "$log")"
    local inputs=()
    mapfile -t inputs < <(kept_inputs "$t")
    echo "${#inputs[@]}" > "$log.count"
    if [ "${#inputs[@]}" -eq 0 ]; then
        echo "no kept inputs" > "$log"
        echo 1 > "$log.rc"
        return
    fi
    # Given files, libFuzzer runs each once and does not fuzz.
    "$BIN/$t" -timeout=30 -rss_limit_mb=2048 "${inputs[@]}" > "$log" 2>&1
    echo $? > "$log.rc"
}

fuzz_one() {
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

# Runs "$1 TARGET" for every target, FUZZ_JOBS at a time.
for_each_target() {
    local running=0 t
    for t in $targets; do
        "$1" "$t" &
        running=$((running + 1))
        if [ "$running" -ge "$JOBS" ]; then
            wait -n
            running=$((running - 1))
        fi
    done
    wait
}

status=0
echo "replaying the kept inputs of each target" >&2
for_each_target replay_one
printf '%-22s %7s %s\n' target inputs replay
for t in $targets; do
    log=$BUILD/fuzz-logs/$t.replay.log
    rc=$(cat "$log.rc" 2>/dev/null || echo '?')
    n=$(reports "$log")
    result=ok
    if [ "$rc" != 0 ] || [ "${n:-0}" -gt 0 ]; then
        result="FAILED (exit $rc, ${n:-0} reports; log $log)"
        status=1
    fi
    printf '%-22s %7s %s\n' "$t" "$(cat "$log.count" 2>/dev/null)" "$result"
done
[ "$SECONDS_EACH" -gt 0 ] || exit $status

echo "fuzzing each target for ${SECONDS_EACH}s, $JOBS at a time" >&2
for_each_target fuzz_one
printf '%-22s %12s %8s %8s %8s %s\n' target executions exec/s cov ft result
for t in $targets; do
    log=$BUILD/fuzz-logs/$t.log
    rc=$(cat "$log.rc" 2>/dev/null || echo '?')
    execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$')
    speed=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$')
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*')
    ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*')
    found=$(ls "$BUILD/fuzz-artifacts/$t" 2>/dev/null | wc -l)
    n=$(reports "$log")
    result=ok
    if [ "$rc" != 0 ] || [ "$found" -gt 0 ] || [ "${n:-0}" -gt 0 ]; then
        result="FOUND $found inputs, ${n:-0} reports (see $BUILD/fuzz-artifacts/$t, log $log)"
        status=1
    fi
    printf '%-22s %12s %8s %8s %8s %s\n' "$t" "${execs:-?}" "${speed:-?}" "${cov:-?}" "${ft:-?}" "$result"
done
exit $status
