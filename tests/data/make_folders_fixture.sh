#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
#
# folders.img.gz: deleted files whose original folders matter. Live and
# deleted folders, a deleted folder inside a deleted folder, Chinese folder
# names, a folder whose record was reused by another folder (its files' chain
# to the root is broken), and hostile folder names: 255 Chinese characters,
# "a\b", and, edited into the deleted folders' records after the volume was
# made (no file system lets them be made), ".." and "a/b". The manifest's
# folder column gives each file's original folder as the scan puts it
# together ("/" between names, so "/host/a/b" is the folder "a/b" in /host).
# Run as root (FUSE): bash tests/data/make_folders_fixture.sh
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
OUT=$HERE
# shellcheck source=fixture_lib.sh
source "$HERE/fixture_lib.sh"
IMG=$FX_WORK/folders.img
M=$FX_MNT
LONG=$(python3 -c "print('报' * 255)")

fx_begin
fx_mkntfs "$IMG" 8M 4096
fx_mount "$IMG"
mkdir -p "$M/Photos/2013" "$M/报告/季度" "$M/old/sub" "$M/host/QQ" "$M/host/aZb" "$M/host/a\\b" "$M/host/$LONG"
# Live files first in name order: a folder whose every entry is deleted
# loses the first one's index entry, and fls would not list it.
fx_text "$M/Photos/00-keep.txt" 100 keep
fx_text "$M/Photos/2013/00-keep.txt" 100 keep
fx_text "$M/报告/季度/00-keep.txt" 100 keep
fx_text "$M/Photos/2013/beach.jpg" 9000 beach;     fx_note Photos/2013/beach.jpg nonresident,nested
fx_text "$M/Photos/cat.png" 300 cat;               fx_note Photos/cat.png resident
fx_text "$M/报告/季度/总结.docx" 5000 summary;      fx_note 报告/季度/总结.docx nonresident,chinese
fx_text "$M/old/top.txt" 200 top;                  fx_note old/top.txt resident,in_deleted_dir
fx_text "$M/old/sub/deep.xlsx" 7000 deep;          fx_note old/sub/deep.xlsx nonresident,in_deleted_dir,nested
fx_text "$M/host/QQ/dots.txt" 150 dots;            fx_note host/QQ/dots.txt resident,hostile_dots
fx_text "$M/host/aZb/slash.txt" 160 slash;         fx_note host/aZb/slash.txt resident,hostile_slash
fx_text "$M/host/a\\b/back.txt" 170 back;          fx_note 'host/a\b/back.txt' resident,hostile_backslash
fx_text "$M/host/$LONG/long.txt" 180 long;         fx_note "host/$LONG/long.txt" resident,hostile_long,chinese
fx_text "$M/root.txt" 120 root;                    fx_note root.txt resident
fx_note_dir old/sub
fx_note_dir old
for d in QQ aZb 'a\b' "$LONG"; do fx_note_dir "host/$d"; done

# Last, while nothing else is free: a folder deleted with its file, its
# record then taken by a new folder (ntfs-3g hands out the lowest free
# record), so the file's parent reference names a record that is no longer
# its folder.
mkdir "$M/gone"
fx_text "$M/gone/lost.txt" 400 lost;               fx_note gone/lost.txt resident,folder_reused
gone=$(($(stat -c %i "$M/gone") & 0xFFFFFFFFFFFF))
rm "$M/gone/lost.txt"
rmdir "$M/gone"
mkdir "$M/reused"
[[ $(($(stat -c %i "$M/reused") & 0xFFFFFFFFFFFF)) == "$gone" ]] || fx_die "gone's record $gone was not reused"
fx_finish "$IMG"

# rename_dir REC FROM TO: the deleted folder REC's name FROM becomes TO (same
# length) in its $FILE_NAME. The record holds the name once; its fix-up
# positions (the last two bytes of each 512-byte sector) must not be touched.
rename_dir() {
    python3 - "$IMG" "$1" "$2" "$3" <<'PY'
import struct, sys
img, rec, old, new = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
assert len(old) == len(new)
with open(img, 'r+b') as f:
    boot = f.read(512)
    bps, spc = struct.unpack_from('<HB', boot, 11)
    mft = struct.unpack_from('<q', boot, 48)[0] * bps * spc
    cpr = struct.unpack_from('<b', boot, 64)[0]
    rs = cpr * bps * spc if cpr > 0 else 1 << -cpr
    f.seek(mft + rec * rs)
    r = bytearray(f.read(rs))
    assert r[:4] == b'FILE'
    a, b = old.encode('utf-16-le'), new.encode('utf-16-le')
    assert r.count(a) == 1, 'name not found once in record %d' % rec
    at = r.index(a)
    assert all((at + i) % 512 < 510 for i in range(len(a))), 'name crosses a fix-up position'
    r[at:at + len(a)] = b
    f.seek(mft + rec * rs)
    f.write(r)
PY
}
while IFS=$'\t' read -r rec name folder; do
    case $name in
        QQ) rename_dir "$rec" QQ .. ;;
        aZb) rename_dir "$rec" aZb a/b ;;
    esac
done <"$FX_DIRS"
# The manifest and the folder list say what the scan now finds.
sed -i -e 's#\t/host/QQ\t#\t/host/..\t#' -e 's#\t/host/aZb\t#\t/host/a/b\t#' "$FX_WORK/rows.tsv"
sed -i -e 's#\tQQ\t/host$#\t..\t/host#' -e 's#\taZb\t/host$#\ta/b\t/host#' "$FX_DIRS"
fx_publish folders "$IMG" "$OUT"
