#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
#
# mft_list.img.gz: a volume whose $MFT grew in pieces so small that its run
# list no longer fits record 0 (an $ATTRIBUTE_LIST moves its $DATA's extents
# to extension records), and a folder so large that its own $FILE_NAME went
# to an extension record. Made by filling a 4096-byte-cluster volume with
# one-cluster files, deleting every other one, then creating empty files
# until the volume is full: each time the MFT grows it takes one of the
# scattered free clusters. Some files of both kinds are deleted at the end.
# The files hold their own name and then zeros, so that the image packs small.
# Run as root (FUSE): bash tests/data/make_mft_list_fixture.sh
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
OUT=$HERE
# shellcheck source=fixture_lib.sh
source "$HERE/fixture_lib.sh"
IMG=$FX_WORK/mft_list.img
M=$FX_MNT

fx_begin
fx_mkntfs "$IMG" 48M 4096
fx_mount "$IMG"
mkdir "$M/fill" "$M/small"
python3 - "$M" <<'PY'
import errno, os, sys
m = sys.argv[1]
# One cluster: the file's name, then zeros (the image stays small packed).
def text(tag, size):
    return ("%s\n" % tag).encode().ljust(size, b"\0")
n = 0
try:
    while True:
        with open(os.path.join(m, "fill", "f%d" % n), "wb") as f:
            f.write(text("f%d" % n, 4096))
        n += 1
except OSError as e:
    if e.errno != errno.ENOSPC:
        raise
    os.unlink(os.path.join(m, "fill", "f%d" % n))
for k in range(0, n, 2):
    os.unlink(os.path.join(m, "fill", "f%d" % k))
s = 0
try:
    while s < 20000:
        open(os.path.join(m, "small", "s%d" % s), "wb").close()
        s += 1
except OSError as e:
    if e.errno != errno.ENOSPC:
        raise
print("fill: %d files, every other one deleted; small: %d empty files" % (n, s))
PY
fx_umount

info=$(istat "$IMG" 0)
[[ $info == *"\$ATTRIBUTE_LIST"* ]] || fx_die "mft_list: \$MFT has no \$ATTRIBUTE_LIST"
# A folder whose attribute list names another record for its $FILE_NAME.
moved=""
for dir in fill small; do
    rec=$(ifind -n "$dir" "$IMG")
    names=$(istat "$IMG" "$rec" | grep -E '^Type: 48-[0-9]+[[:space:]]+MFT Entry: ' || true)
    [[ -n $names ]] && ! grep -qE "MFT Entry: $rec[[:space:]]" <<<"$names" && moved+=" $dir"
done
[[ -n $moved ]] || fx_die "mft_list: no folder's \$FILE_NAME went to an extension record"
echo "mft_list: \$FILE_NAME in an extension record:$moved"

fx_mount "$IMG"
# The deleted ones: every tenth file left in fill (one cluster of text each)
# and every fiftieth empty file in small.
find "$M/fill" -type f | sort -V | awk 'NR % 10 == 1' | sed "s|^$M/||" >"$FX_WORK/del.lst"
find "$M/small" -type f | sort -V | awk 'NR % 50 == 2' | sed "s|^$M/||" >>"$FX_WORK/del.lst"
while read -r rel; do
    case $rel in fill/*) fx_note "$rel" nonresident ;; *) fx_note "$rel" empty ;; esac
done <"$FX_WORK/del.lst"
fx_finish "$IMG"
fx_publish mft_list "$IMG" "$OUT"
