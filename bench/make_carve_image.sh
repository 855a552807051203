#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds, once, an NTFS image for the deep-scan benchmark and keeps it outside
# the repository: gigabytes of deleted content in its free clusters, none of
# it named by a record any more.
#  - rounds of: one incompressible filler file (pseudo-random bytes, tens of
#    MiB), then a copy of every real sample file of tests/data/carve
#    (carve_samples.tar.gz, made by the tools that make those formats);
#  - all of them deleted, then their MFT records taken by as many new small
#    (resident) files, so only their contents are left, as in the
#    tests/data/carve fixture; the new folder's index is grown beforehand so
#    that the new files take records, not clusters;
#  - NAME.manifest.tsv beside the image: name, size, sha256 of the whole
#    file, sha256 of its first cluster (4096 bytes, or the whole file when
#    shorter: tells a cut or overlong find of a real file from junk).
# The image is sparse: clusters never written stay holes.
# Needs root, /dev/fuse, mkntfs, ntfs-3g, openssl, The Sleuth Kit's fls and ils.
# A finished image carries a stamp file; a run that finds it stamped does
# nothing.
# Usage: make_carve_image.sh DIR NAME SIZE_MIB FILLER_MIB
#   e.g. make_carve_image.sh /var/tmp/salvora-bench carve 5632 4352
set -euo pipefail

DIR=${1:?usage: make_carve_image.sh DIR NAME SIZE_MIB FILLER_MIB}
NAME=${2:?}
SIZE_MIB=${3:?}
FILLER_MIB=${4:?}   # pseudo-random bytes in all, spread over the rounds
ROUNDS=${SALVORA_CARVE_ROUNDS:-$((FILLER_MIB / 44 + 1))}
HERE=$(cd "$(dirname "$0")" && pwd)
SAMPLES_TGZ=$HERE/../tests/data/carve/carve_samples.tar.gz
STAMP_TEXT="salvora carve image v1 size=${SIZE_MIB}MiB filler=${FILLER_MIB}MiB rounds=$ROUNDS samples=$(sha256sum <"$SAMPLES_TGZ" | cut -c1-16)"

IMG=$DIR/$NAME.img
MANIFEST=$DIR/$NAME.manifest.tsv
if [ -f "$IMG" ] && [ -f "$IMG.stamp" ] && [ "$(cat "$IMG.stamp")" = "$STAMP_TEXT" ] && [ -s "$MANIFEST" ] &&
    [ "$(stat -c %s "$IMG")" = "$((SIZE_MIB * 1048576))" ]; then
    echo "carve image present: $IMG"
    exit 0
fi

if [ "$(id -u)" != 0 ]; then
    echo "make_carve_image.sh: needs root for the ntfs-3g FUSE mount" >&2
    exit 1
fi
for tool in mkntfs ntfs-3g openssl fls ils sha256sum; do
    command -v "$tool" >/dev/null || { echo "make_carve_image.sh: $tool is missing" >&2; exit 1; }
done

mkdir -p "$DIR"
rm -f "$IMG" "$IMG.stamp" "$MANIFEST"
WORK=$DIR/$NAME.work
rm -rf "$WORK"
mkdir -p "$WORK/samples" "$WORK/mnt"
WIMG=$WORK/$NAME.img
MNT=$WORK/mnt
PID=""

# ntfs-3g in the foreground of a background job: umount alone returns before
# it has written everything back; waiting for it does not.
mount_img() {
    ntfs-3g -o no_detach,noatime,big_writes "$WIMG" "$MNT" 2>>"$WORK/ntfs-3g.log" &
    PID=$!
    for _ in $(seq 1 100); do
        mountpoint -q "$MNT" && return 0
        kill -0 "$PID" 2>/dev/null || break
        sleep 0.1
    done
    echo "make_carve_image.sh: ntfs-3g did not mount $WIMG" >&2
    cat "$WORK/ntfs-3g.log" >&2
    exit 1
}
umount_img() {
    sync
    umount "$MNT"
    wait "$PID"
    PID=""
}
cleanup() {
    if [ -n "$PID" ]; then umount "$MNT" 2>/dev/null || true; wait "$PID" 2>/dev/null || true; fi
    rm -rf "$WORK"
}
trap cleanup EXIT

tar -xzf "$SAMPLES_TGZ" -C "$WORK/samples"
mapfile -t SAMPLES < <(cd "$WORK/samples" && find . -type f -printf '%f\n' | sort)

echo "formatting $WIMG (${SIZE_MIB} MiB, sparse)"
truncate -s "${SIZE_MIB}M" "$WIMG"
mkntfs -q -F -f -c 4096 -L salvora-carve "$WIMG" >/dev/null 2>"$WORK/mkntfs.log"

FILES=$((ROUNDS * (1 + ${#SAMPLES[@]})))
NEW=$((FILES + 64))
SPARE=2048   # index entries grown beyond NEW, for records the first pass misses
mount_img
mkdir "$MNT/data" "$MNT/new"
# Grow the MFT and the new folder's index now, before the data goes in: the
# new files made at the end then take the freed records and index entries
# without taking free clusters.
(cd "$MNT/new" && seq -f 'n%06g' 1 $((NEW + SPARE)) | xargs touch && seq -f 'n%06g' 1 $((NEW + SPARE)) | xargs rm -f)
# A fresh mount starts handing out records from the lowest free one again:
# the data files then take the records just freed, not ones above them.
umount_img
mount_img

# The rounds: the filler's bytes come from a counter-mode stream keyed by the
# round, so they are incompressible, all different, and the same each build.
first_cluster_sum() { head -c 4096 "$1" | sha256sum | cut -c1-64; }
printf 'name\tsize\tsha256\tfirst_sha256\n' >"$WORK/manifest"
filler_left=$((FILLER_MIB * 1048576))
for ((r = 0; r < ROUNDS; ++r)); do
    bytes=$((filler_left / (ROUNDS - r)))
    # Not cluster-aligned, so the last cluster of each filler has slack.
    bytes=$((bytes - (r * 7919) % 4096))
    filler_left=$((filler_left - bytes))
    f=$(printf 'r%03d_filler.bin' "$r")
    (openssl enc -aes-128-ctr -pass "pass:salvora-carve-$r" -nosalt -pbkdf2 </dev/zero 2>/dev/null || true) |
        head -c "$bytes" | tee "$MNT/data/$f" | sha256sum | cut -c1-64 >"$WORK/sum"
    printf '%s\t%s\t%s\t%s\n' "$f" "$bytes" "$(cat "$WORK/sum")" "$(first_cluster_sum "$MNT/data/$f")" >>"$WORK/manifest"
    for s in "${SAMPLES[@]}"; do
        f=$(printf 'r%03d_%s' "$r" "$s")
        cp "$WORK/samples/$s" "$MNT/data/$f"
    done
    [ $((r % 10)) != 0 ] || echo "  round $r of $ROUNDS"
done
for s in "${SAMPLES[@]}"; do
    p=$WORK/samples/$s
    echo "$s $(stat -c %s "$p") $(sha256sum <"$p" | cut -c1-64) $(first_cluster_sum "$p")"
done >"$WORK/sample_sums"
for ((r = 0; r < ROUNDS; ++r)); do
    while read -r s size sum first; do
        printf 'r%03d_%s\t%s\t%s\t%s\n' "$r" "$s" "$size" "$sum" "$first"
    done <"$WORK/sample_sums"
done >>"$WORK/manifest"
umount_img

echo "deleting $FILES files, then giving their records to new files"
mount_img
rm -rf "$MNT/data"
umount_img
mount_img
(cd "$MNT/new" && seq -f 'n%06g' 1 "$NEW" | xargs touch)
umount_img
# ntfs-3g hands out records from a moving hint, so a few freed records can be
# passed over: more new files (names the index already holds) until no free
# record describes a file with data any more (ils: unallocated records).
made=$NEW
while left=$(ils "$WIMG" | awk -F'|' '$2 == "f" && $11 > 0' | wc -l) && [ "$left" != 0 ]; do
    if ((made >= NEW + SPARE)); then
        echo "make_carve_image.sh: $left deleted files are still described by a record" >&2
        exit 1
    fi
    mount_img
    (cd "$MNT/new" && seq -f 'n%06g' $((made + 1)) $((made + 64)) | xargs touch)
    umount_img
    made=$((made + 64))
done
named=$(fls -rd "$WIMG" | grep -c -E '	r[0-9]{3}_' || true)
if [ "$named" != 0 ]; then
    echo "make_carve_image.sh: $named deleted files are still named by a record" >&2
    exit 1
fi

mv "$WORK/manifest" "$MANIFEST"
mv "$WIMG" "$IMG"
echo "$STAMP_TEXT" >"$IMG.stamp"
echo "carve image ready: $IMG ($FILES deleted files; $(du -h "$IMG" | cut -f1) on disk)"
