#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Recovery throughput: one deleted 1 GiB file recovered with salvora-cli,
# against cat copying the same volume image, on the same file system.
# Usage: bench/recover_bench.sh BUILD_DIR   (needs root for the ntfs-3g mount)
set -euo pipefail

BUILD=${1:?usage: recover_bench.sh BUILD_DIR}
CLI=$(realpath "$BUILD/src/cli/salvora-cli")
CACHE=${SALVORA_BENCH_CACHE:-/var/tmp/salvora-bench}
IMG=$CACHE/recover_1g.img
STAMP=$CACHE/recover_1g.sha256
OUT=$CACHE/out
SIZE=$((1024 * 1024 * 1024))
RUNS=${RUNS:-7}

[ -x /usr/bin/time ] || { apt-get install -y -q time >/dev/null; }
mkdir -p "$CACHE"

# The image: a sparse 1.1 GiB NTFS volume (4 KiB clusters) holding one
# deleted file of 1 GiB of pseudo-random bytes. Made once, kept in the cache.
if [ ! -s "$STAMP" ] || [ ! -f "$IMG" ]; then
    echo "making $IMG ..." >&2
    rm -f "$IMG" "$STAMP"
    truncate -s $((SIZE + 96 * 1024 * 1024)) "$IMG"
    mkntfs -F -Q -q -c 4096 -L bench "$IMG" >/dev/null 2>&1
    MNT=$(mktemp -d)
    ntfs-3g "$IMG" "$MNT"
    trap 'umount "$MNT" 2>/dev/null; rmdir "$MNT"' EXIT
    # head ends the stream early: openssl's broken pipe is expected.
    (openssl enc -aes-128-ctr -pass pass:salvora -nosalt -pbkdf2 </dev/zero 2>/dev/null || true) |
        head -c $SIZE >"$MNT/big.bin"
    sha256sum <"$MNT/big.bin" | cut -c1-64 >"$STAMP.tmp"
    rm "$MNT/big.bin"
    umount "$MNT"
    rmdir "$MNT"
    trap - EXIT
    mv "$STAMP.tmp" "$STAMP"
fi

RECORD=$("$CLI" scan "$IMG" --csv | awk -F, '$3 == "big.bin" { print $1 }')
[ -n "$RECORD" ] || { echo "big.bin not found in $IMG" >&2; exit 1; }

# Seconds and peak RSS (KiB) of one command, from GNU time.
measure() {
    local log
    log=$(mktemp)
    /usr/bin/time -v -o "$log" "$@" >/dev/null
    local secs rss
    secs=$(awk -F': ' '/Elapsed \(wall clock\)/ {
        n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' "$log")
    rss=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$log")
    rm -f "$log"
    echo "$secs $rss"
}

run_once() {  # prints "seconds rss" of one run into a fresh, synced output folder
    rm -rf "$OUT"
    mkdir -p "$OUT"
    sync  # no writeback of the last run's bytes during this one
    measure "$@"
}

cat "$IMG" >/dev/null  # both start from a warm cache
IMG_BYTES=$(stat -c %s "$IMG")
# Runs alternate so that both see the same state of the machine; the
# median of each counts (writeback on a shared disk makes single runs vary
# by half their time). Peak RSS is the largest seen.
catT=() recT=() catR=0 recR=0
for _ in $(seq "$RUNS"); do
    read -r s r < <(run_once sh -c 'cat "$1" > "$2/copy.img"' sh "$IMG" "$OUT")
    catT+=("$s"); [ "$r" -gt "$catR" ] && catR=$r
    read -r s r < <(run_once "$CLI" recover "$IMG" --to "$OUT" --record "$RECORD")
    recT+=("$s"); [ "$r" -gt "$recR" ] && recR=$r
done
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
catS=$(median "${catT[@]}")
recS=$(median "${recT[@]}")

GOT=$(sha256sum <"$OUT/big.bin" | cut -c1-64)
[ "$GOT" = "$(cat "$STAMP")" ] || { echo "recovered bytes differ from the deleted file" >&2; exit 1; }
rm -rf "$OUT"

awk -v cb="$IMG_BYTES" -v cs="$catS" -v cr="$catR" -v rb="$SIZE" -v rs="$recS" -v rr="$recR" 'BEGIN {
    cm = cb / cs / 1e6; rm = rb / rs / 1e6
    printf "recover_1gib_cat_mb_s        %.0f   (%d bytes in %.2f s, peak RSS %d KiB)\n", cm, cb, cs, cr
    printf "recover_1gib_salvora_mb_s    %.0f   (%d bytes in %.2f s, peak RSS %d KiB)\n", rm, rb, rs, rr
    printf "recover_1gib_ratio_percent   %.0f   (target: at least 80)\n", 100 * rm / cm
}'
