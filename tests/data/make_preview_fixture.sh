#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
#
# preview.img.gz: deleted pictures of every type the preview shows (BMP, GIF,
# JPEG, ICO, PNG), a PNG under a .jpg name, files of exactly 16 MiB and one
# byte more (a PNG followed by a hole), a text file and a damaged PNG; for
# recovery two deleted files of one name in different folders, an empty file
# and a name with "?". Run as root (FUSE): bash tests/data/make_preview_fixture.sh
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
OUT=$HERE
# shellcheck source=fixture_lib.sh
source "$HERE/fixture_lib.sh"
command -v convert >/dev/null || fx_die "missing tool: convert (imagemagick)"
IMG=$FX_WORK/preview.img
M=$FX_MNT

# picture PATH SIZE COLOURS: a gradient without metadata or dates, so the
# bytes are the same on every run.
picture() { convert -size "$2" "gradient:$3" -strip +set date:create +set date:modify "$1"; }

fx_begin
fx_mkntfs "$IMG" 8M 4096
fx_mount "$IMG"
mkdir -p "$M/pics" "$M/other" "$M/a" "$M/b" "$M/big"
# A live file first in name order: deleting every entry of a folder leaves
# the first one's index entry overwritten, and fls would not list it.
fx_text "$M/pics/00-keep.txt" 100 keep
picture "$M/pics/pic.bmp" 100x50 red-blue;        fx_note pics/pic.bmp nonresident,bmp
picture "$M/pics/pic.gif" 64x48 yellow-green;     fx_note pics/pic.gif nonresident,gif
picture "$M/pics/pic.jpg" 320x200 orange-purple;  fx_note pics/pic.jpg nonresident,jpg
picture "$FX_WORK/ico.png" 32x32 white-black
convert "$FX_WORK/ico.png" "$M/pics/pic.ico";      fx_note pics/pic.ico nonresident,ico
picture "$M/pics/pic.png" 100x50 cyan-navy;       fx_note pics/pic.png resident,png
picture "$M/pics/wide.png" 1200x300 gray-black;   fx_note pics/wide.png nonresident,png
picture "$M/pics/photo.jpg" 80x60 pink-teal -define png:format=png24 2>/dev/null || true
picture "$FX_WORK/photo.png" 80x60 pink-teal
cp "$FX_WORK/photo.png" "$M/pics/photo.jpg";      fx_note pics/photo.jpg resident,png_as_jpg
fx_text "$M/pics/notes.txt" 3000 notes;           fx_note pics/notes.txt nonresident,text
fx_text "$FX_WORK/broken" 2000 broken
{ printf '\x89PNG\r\n\x1a\n'; cat "$FX_WORK/broken"; } >"$M/other/broken.png"
fx_note other/broken.png nonresident,damaged
fx_text "$M/a/report.doc" 6000 report-a;          fx_note a/report.doc nonresident,same_name
fx_text "$M/b/report.doc" 200 report-b;           fx_note b/report.doc resident,same_name
: >"$M/empty.dat";                                fx_note empty.dat zero
fx_text "$M/a?b.txt" 300 question;                fx_note 'a?b.txt' resident,question_mark
fx_text "$M/Quarterly Review.txt" 500 quarterly
fx_dos_name "Quarterly Review.txt" QUARTE~1.TXT;  fx_note "Quarterly Review.txt" resident,dosname
# Exactly at the preview's limit, and one byte past it: the picture, then a
# hole. Larger than the volume, which NTFS allows for sparse files and The
# Sleuth Kit rejects (tsk_limit: the manifest hash is the oracle). Made last, in a
# folder of their own, so that fls still lists everything else.
picture "$FX_WORK/limit.png" 40x40 white-red
cp "$FX_WORK/limit.png" "$M/big/limit.png"; truncate -s 16777216 "$M/big/limit.png"
fx_note big/limit.png nonresident,sparse,limit,tsk_limit
cp "$FX_WORK/limit.png" "$M/big/over.png"; truncate -s 16777217 "$M/big/over.png"
fx_note big/over.png nonresident,sparse,over_limit,tsk_limit
fx_finish "$IMG"
fx_publish preview "$IMG" "$OUT"
