#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds, once, the large NTFS images the scan benchmark reads, and keeps them
# outside the repository (they are gigabytes, mostly holes):
#   big.img       >= 1,000,000 MFT records, about 40% of them deleted files
#   big_few.img   the same volume before the mass deletion, with only 1 file
#                 in 1000 deleted: same MFT size, few results
# Needs root, /dev/fuse, mkntfs and ntfs-3g. A finished image carries a stamp
# file; a run that finds both images stamped and of the right size does nothing.
# Usage: make_big_image.sh [DIR]   (default /var/tmp/salvora-bench)
set -euo pipefail

DIR=${1:-/var/tmp/salvora-bench}
FILES=${SALVORA_BENCH_FILES:-1000000}   # files to create
PER_DIR=1000                            # files per folder: keeps each index small
SIZE_MIB=4096                           # sparse; the MFT alone takes 1 GiB
STAMP_TEXT="salvora big image v1 files=$FILES size=${SIZE_MIB}MiB"

BIG=$DIR/big.img
FEW=$DIR/big_few.img
MNT=$DIR/mnt

valid() {  # image path
    [ -f "$1" ] && [ -f "$1.stamp" ] && [ "$(cat "$1.stamp")" = "$STAMP_TEXT" ] &&
        [ "$(stat -c %s "$1")" = "$((SIZE_MIB * 1048576))" ]
}

if valid "$BIG" && valid "$FEW"; then
    echo "big images present in $DIR"
    exit 0
fi

if [ "$(id -u)" != 0 ]; then
    echo "make_big_image.sh: needs root for the ntfs-3g FUSE mount" >&2
    exit 1
fi
for tool in mkntfs ntfs-3g cc; do
    command -v "$tool" >/dev/null || { echo "make_big_image.sh: $tool is missing" >&2; exit 1; }
done

mkdir -p "$DIR" "$MNT"
rm -f "$BIG" "$BIG.stamp" "$FEW" "$FEW.stamp" "$DIR/work.img"
WORK=$DIR/work.img

cleanup() {
    if mountpoint -q "$MNT"; then umount "$MNT" || fusermount -u "$MNT" || true; fi
}
trap cleanup EXIT

# The file maker: FUSE round trips dominate, so a plain C loop of
# open(O_CREAT)/close, one folder at a time. Mode "create" makes
# d0000/f0000000 ... ; "delete K M" unlinks every file whose number n has
# n % M in the set of the first K residues spread out (n % M * K / M changes).
TOOL=$DIR/bigfiles
cat > "$DIR/bigfiles.c" <<'CEOF'
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 5) return 2;
    const char* root = argv[1];
    const char* mode = argv[2];
    long files = atol(argv[3]);
    long perDir = atol(argv[4]);
    long keepNum = argc > 5 ? atol(argv[5]) : 0;   /* delete: n % den < num */
    long keepDen = argc > 6 ? atol(argv[6]) : 1;
    char path[4096];
    long done = 0;
    for (long n = 0; n < files; ++n) {
        long d = n / perDir;
        if (strcmp(mode, "create") == 0) {
            if (n % perDir == 0) {
                snprintf(path, sizeof path, "%s/d%04ld", root, d);
                if (mkdir(path, 0755) != 0) { perror(path); return 1; }
            }
            snprintf(path, sizeof path, "%s/d%04ld/file_%07ld.dat", root, d, n);
            int fd = open(path, O_CREAT | O_WRONLY | O_EXCL, 0644);
            if (fd < 0) { perror(path); return 1; }
            /* one file in 16 gets a few bytes, so resident data shows up too */
            if (n % 16 == 0 && write(fd, path, 40) != 40) { perror(path); return 1; }
            close(fd);
            ++done;
        } else {
            /* spread the deletions: residues 0, den/num, 2*den/num ... */
            long r = n % keepDen;
            if ((r * keepNum) % keepDen >= keepNum) continue;
            snprintf(path, sizeof path, "%s/d%04ld/file_%07ld.dat", root, d, n);
            if (unlink(path) != 0) { perror(path); return 1; }
            ++done;
        }
        if (n % 100000 == 0) { fprintf(stderr, "  %s %ld of %ld\n", mode, n, files); }
    }
    printf("%ld\n", done);
    return 0;
}
CEOF
cc -O2 -o "$TOOL" "$DIR/bigfiles.c"

echo "formatting $WORK (${SIZE_MIB} MiB, sparse)"
truncate -s "${SIZE_MIB}M" "$WORK"
mkntfs -q -F -f -c 4096 -L salvora-bench "$WORK"

echo "creating $FILES files through ntfs-3g (this takes several minutes)"
ntfs-3g -o noatime "$WORK" "$MNT"
"$TOOL" "$MNT" create "$FILES" "$PER_DIR" >/dev/null
umount "$MNT"

# The few-deleted copy: same MFT, 1 file in 1000 deleted.
echo "making $FEW"
cp --sparse=always "$WORK" "$DIR/few.tmp"
ntfs-3g -o noatime "$DIR/few.tmp" "$MNT"
"$TOOL" "$MNT" delete "$FILES" "$PER_DIR" 1 1000 >/dev/null
umount "$MNT"

# The big image: 2 of every 5 files deleted, spread through the MFT.
echo "deleting 40% of the files in $BIG"
ntfs-3g -o noatime "$WORK" "$MNT"
"$TOOL" "$MNT" delete "$FILES" "$PER_DIR" 2 5 >/dev/null
umount "$MNT"

mv "$DIR/few.tmp" "$FEW"
echo "$STAMP_TEXT" > "$FEW.stamp"
mv "$WORK" "$BIG"
echo "$STAMP_TEXT" > "$BIG.stamp"
echo "big images ready in $DIR"
