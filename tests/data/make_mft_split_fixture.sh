#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
#
# mft_split.img.gz: 512-byte clusters and an MFT grown into scattered holes,
# so that many 1 KiB records lie half in one run of $MFT and half in
# another. Made by filling the volume with three-cluster files, deleting
# every other one, then writing 600-byte files (resident: their data crosses
# into the record's second half) until the volume is full. Deleted at the
# end: such files whose record is split across two runs, and a few others.
# Run as root (FUSE): bash tests/data/make_mft_split_fixture.sh
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
OUT=$HERE
# shellcheck source=fixture_lib.sh
source "$HERE/fixture_lib.sh"
IMG=$FX_WORK/mft_split.img
M=$FX_MNT

fx_begin
fx_mkntfs "$IMG" 24M 512
fx_mount "$IMG"
mkdir "$M/fill" "$M/small"
python3 - "$M" <<'PY'
import errno, os, sys
m = sys.argv[1]
def fill(path, size, tag):
    try:
        with open(path, "wb") as f:
            f.write((tag + "\n").encode().ljust(size, b"\0"))
        return True
    except OSError as e:
        if e.errno != errno.ENOSPC:
            raise
        if os.path.exists(path):
            os.unlink(path)
        return False
n = 0
while fill(os.path.join(m, "fill", "f%d" % n), 1500, "f%d" % n):
    n += 1
for k in range(0, n, 2):
    os.unlink(os.path.join(m, "fill", "f%d" % k))
s = 0
# Numbered lines naming the file and their offset: a half read from the
# wrong place shows, and the image still packs small.
def text(k):
    return b"".join(b"%-10.10s %012d .......\n" % (b"s%d" % k, off) for off in range(0, 600, 32))[:600]
while s < 30000:
    try:
        with open(os.path.join(m, "small", "s%d" % s), "wb") as f:
            f.write(text(s))
    except OSError as e:
        if e.errno != errno.ENOSPC:
            raise
        if os.path.exists(os.path.join(m, "small", "s%d" % s)):
            os.unlink(os.path.join(m, "small", "s%d" % s))
        break
    s += 1
print("fill: %d files, every other one deleted; small: %d files of 600 bytes" % (n, s))
PY
fx_umount

# The records split across two runs of $MFT: those whose two clusters are
# not one after the other.
istat "$IMG" 0 | awk '/^Type: \$DATA \(128-[0-9]+\) +Name: N\/A/ { on = 1; next } /^Type: / { on = 0 }
    on { for (i = 1; i <= NF; i++) c[n++] = $i }
    END { for (v = 1; v < n; v += 2) if (c[v] != c[v - 1] + 1) print (v - 1) / 2 }' >"$FX_WORK/split.lst"
echo "mft_split: $(wc -l <"$FX_WORK/split.lst") records split across two runs"

fx_mount "$IMG"
: >"$FX_WORK/del.lst"
for f in "$M"/small/*; do
    rec=$(($(stat -c %i "$f") & 0xFFFFFFFFFFFF))
    if grep -qx "$rec" "$FX_WORK/split.lst"; then echo "small/$(basename "$f")" >>"$FX_WORK/del.lst"; fi
done
split=$(wc -l <"$FX_WORK/del.lst")
((split >= 3)) || fx_die "mft_split: only $split small files have a split record"
# And every 50th file of each folder, split or not.
find "$M/small" -type f | sort -V | awk 'NR % 50 == 3' | sed "s|^$M/||" >>"$FX_WORK/del.lst"
find "$M/fill" -type f | sort -V | awk 'NR % 50 == 3' | sed "s|^$M/||" >>"$FX_WORK/del.lst"
sort -u "$FX_WORK/del.lst" | while read -r rel; do
    case $rel in fill/*) fx_note "$rel" nonresident ;; *) fx_note "$rel" resident ;; esac
done
echo "mft_split: $split deleted files with a split record"
fx_finish "$IMG"
fx_publish mft_split "$IMG" "$OUT"
