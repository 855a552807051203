#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Deep-scan fixtures: real files of each format the deep scan knows, made by
# the tools that make them (ImageMagick, Ghostscript, zip, Python's zipfile,
# gsf, 7z, gzip, lame, flac, oggenc, ffmpeg, sqlite3, MinGW), then
#  - carve_samples.tar.gz: the files themselves, for the end-rule tests;
#  - carve.img.gz: an NTFS volume (4 KiB clusters) they were written to and
#    deleted from, their MFT records then reused by new small files, so only
#    their contents are left; three more written into holes between live
#    files (fragmented) and deleted too;
#  - carve.manifest.tsv: name, first cluster, size, sha256, fragmented;
#  - carve.live.tsv: the clusters live files hold (no find may touch them).
# Run as root (FUSE): bash tests/data/carve/make_carve_fixture.sh
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../fixture_lib.sh
source "$HERE/../fixture_lib.sh"
for tool in convert gs zip python3 gsf 7z lame flac oggenc ffmpeg sqlite3 x86_64-w64-mingw32-gcc iconv; do
    command -v "$tool" >/dev/null || fx_die "missing tool: $tool"
done
S=$FX_WORK/samples
T=$FX_WORK/tmp
mkdir -p "$S" "$T"
export SOURCE_DATE_EPOCH=0

# --- Pictures ---------------------------------------------------------------
pic() { convert -seed 7 -size "$2" "$3" -strip +set date:create +set date:modify "${@:4}" "$1"; }
pic "$S/photo.jpg" 320x240 plasma:fractal -quality 85
pic "$S/progressive.jpg" 200x150 plasma:fractal -interlace Plane -quality 80
pic "$T/thumb.jpg" 64x48 plasma:fractal -quality 70
pic "$S/image.png" 160x120 plasma:fractal
pic "$S/image.bmp" 96x64 gradient:red-blue
pic "$S/image.tif" 120x80 plasma:fractal -compress none
pic "$S/bigendian.tif" 60x40 gradient:green-black -endian MSB -compress none
convert -seed 7 -delay 20 -size 48x32 plasma:fractal plasma:fractal plasma:fractal -loop 0 "$S/anim.gif"
pic "$S/image.webp" 120x90 plasma:fractal -quality 80 2>/dev/null || ffmpeg -v error -f lavfi -i "testsrc=size=120x90" -frames:v 1 "$S/image.webp"
# A JPEG whose APP1 (Exif) segment carries a JPEG thumbnail, with its own
# start and end markers, inside: the end rule must skip it.
python3 - "$S/photo.jpg" "$T/thumb.jpg" "$S/exif_thumb.jpg" <<'PY'
import struct, sys
main, thumb, out = (open(sys.argv[1], 'rb').read(), open(sys.argv[2], 'rb').read(), sys.argv[3])
# TIFF: header, IFD0 with no entries pointing to IFD1, IFD1 with the thumbnail's offset and length.
ifd1 = 8 + 2 + 4
tiff = b'II*\0' + struct.pack('<I', 8) + struct.pack('<HI', 0, ifd1)
data = ifd1 + 2 + 2 * 12 + 4
tiff += struct.pack('<H', 2) + struct.pack('<HHII', 0x201, 4, 1, data) + struct.pack('<HHII', 0x202, 4, 1, len(thumb)) + struct.pack('<I', 0)
tiff += thumb
app1 = b'Exif\0\0' + tiff
open(out, 'wb').write(main[:2] + b'\xff\xe1' + struct.pack('>H', len(app1) + 2) + app1 + main[2:])
PY

# --- Documents ----------------------------------------------------------------
gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -sOutputFile="$S/doc.pdf" \
   -c "/Helvetica findfont 24 scalefont setfont 72 720 moveto (Salvora deep scan) show showpage" \
   -c "/Helvetica findfont 12 scalefont setfont 72 700 moveto (page two) show showpage"
{
    printf '{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}\r\n'
    for i in $(seq 1 40); do printf '{\\pard Line %d: \\{braces\\} and a backslash \\\\ here.\\par}\r\n' "$i"; done
    printf '{\\pard\\b Bold line\\b0\\par}\r\n}\r\n'
} >"$S/letter.rtf"
fx_text "$T/WordDocument" 9000 word
fx_text "$T/Workbook" 7000 book
fx_text "$T/__substg1.0_0037001F" 5000 subject
(cd "$T" && gsf createole "$S/report.doc" WordDocument >/dev/null && gsf createole "$S/sheet.xls" Workbook >/dev/null \
  && gsf createole "$S/mail.msg" __substg1.0_0037001F >/dev/null)
python3 - "$S" <<'PY'
import sys, zipfile
out = sys.argv[1]
def make(name, entries, first_stored=None):
    with zipfile.ZipFile(f'{out}/{name}', 'w', zipfile.ZIP_DEFLATED) as z:
        if first_stored:
            z.writestr(zipfile.ZipInfo(first_stored[0], (1980, 1, 1, 0, 0, 0)), first_stored[1], zipfile.ZIP_STORED)
        for n, body in entries:
            z.writestr(zipfile.ZipInfo(n, (1980, 1, 1, 0, 0, 0)), body, zipfile.ZIP_DEFLATED)
text = ''.join(f'line {i} of the deep scan sample\n' for i in range(400))
ct = '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>'
make('report.docx', [('[Content_Types].xml', ct), ('_rels/.rels', '<Relationships/>'), ('word/document.xml', '<w:document>' + text + '</w:document>')])
make('book.xlsx', [('[Content_Types].xml', ct), ('xl/workbook.xml', '<workbook>' + text + '</workbook>')])
make('slides.pptx', [('[Content_Types].xml', ct), ('ppt/presentation.xml', '<p>' + text + '</p>')])
make('text.odt', [('content.xml', '<office:text>' + text + '</office:text>')], ('mimetype', 'application/vnd.oasis.opendocument.text'))
make('sheet.ods', [('content.xml', '<table>' + text + '</table>')], ('mimetype', 'application/vnd.oasis.opendocument.spreadsheet'))
make('book.epub', [('META-INF/container.xml', '<container/>'), ('ch1.xhtml', text)], ('mimetype', 'application/epub+zip'))
make('app.jar', [('META-INF/MANIFEST.MF', 'Manifest-Version: 1.0\n'), ('a/B.class', text)])
make('app.apk', [('AndroidManifest.xml', '<manifest/>'), ('classes.dex', text)])
PY

# --- Archives ---------------------------------------------------------------
fx_text "$T/a.txt" 20000 zip-a
fx_random "$T/b.bin" 3000 zip-b
(cd "$T" && zip -q -X -9 "$S/plain.zip" a.txt b.bin)
# zip writing to a pipe cannot seek back: sizes follow each entry's data.
(cd "$T" && zip -q -X - a.txt b.bin >"$S/stream.zip")
(cd "$T" && 7z a -bd -bso0 -mtm=off -mtc=off -mta=off "$S/archive.7z" a.txt b.bin)
gzip -9 -n -c "$T/a.txt" >"$S/text.gz"

# --- Sound and video ----------------------------------------------------------
python3 - "$T/tone.wav" <<'PY'
import math, struct, sys, wave
with wave.open(sys.argv[1], 'wb') as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(22050)
    w.writeframes(b''.join(struct.pack('<h', int(8000 * math.sin(i * 2 * math.pi * 440 / 22050) * (1 + (i // 2205) % 3) / 3)) for i in range(22050)))
PY
cp "$T/tone.wav" "$S/tone.wav"
lame --quiet -b 64 --tt Salvora --add-id3v2 "$T/tone.wav" "$S/tagged.mp3"
lame --quiet -b 64 -t "$T/tone.wav" "$S/plain.mp3"
flac -s -f -o "$S/tone.flac" "$T/tone.wav"
oggenc -Q --serial 1 -o "$S/tone.ogg" "$T/tone.wav"
V=(-v error -f lavfi -i "testsrc=size=96x64:rate=10" -t 1 -fflags +bitexact -flags:v +bitexact -map_metadata -1)
ffmpeg "${V[@]}" -c:v mpeg4 "$S/clip.mp4"
ffmpeg "${V[@]}" -c:v mpeg4 -f mov "$S/clip.mov"
ffmpeg "${V[@]}" -c:v mjpeg "$S/clip.avi"
ffmpeg "${V[@]}" -c:v mpeg4 "$S/clip.mkv"
ffmpeg "${V[@]}" -c:v libvpx -b:v 100k "$S/clip.webm"
ffmpeg -v error -i "$T/tone.wav" -t 1 -c:a aac -fflags +bitexact -map_metadata -1 "$S/tone.m4a"

# --- Databases, programs, text ----------------------------------------------------
sqlite3 "$S/data.sqlite" "CREATE TABLE t(id INTEGER PRIMARY KEY, text TEXT);
  WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400)
  INSERT INTO t SELECT i, printf('row %d of the deep scan sample', i) FROM n;"
printf '#include <stdio.h>\nint main(void) { puts("salvora"); return 0; }\n' >"$T/hello.c"
printf '__declspec(dllexport) int twice(int x) { return 2 * x; }\n' >"$T/lib.c"
x86_64-w64-mingw32-gcc -s -O2 -o "$S/hello.exe" "$T/hello.c"
x86_64-w64-mingw32-gcc -s -O2 -shared -o "$S/twice.dll" "$T/lib.c"
for i in $(seq 1 120); do printf '第%d行：深度扫描的样本文本，Salvora deep scan sample text.\n' "$i"; done >"$S/notes.txt"
head -c 3000 "$S/notes.txt" | iconv -f UTF-8 -t UTF-16 >"$S/utf16.txt"

# Fragmented files: made now, written into holes on the volume below.
pic "$T/frag.jpg" 300x200 plasma:fractal -quality 85
pic "$T/frag.png" 100x80 plasma:fractal
fx_random "$T/c.bin" 20000 frag-zip
(cd "$T" && zip -q -X -0 frag.zip c.bin)

tar --sort=name --mtime=@0 --owner=0 --group=0 --numeric-owner -C "$S" -cf - . | gzip -9 -n >"$HERE/carve_samples.tar.gz"

# --- The volume -----------------------------------------------------------------
IMG=$FX_WORK/carve.img
M=$FX_MNT
fx_mkntfs "$IMG" 16M 4096
fx_mount "$IMG"
mkdir -p "$M/data" "$M/walls" "$M/new"
fx_text "$M/live.txt" 20000 live
# Fragmented files: written 4 KiB at a time in turns with a live file, so
# that live clusters lie between their pieces.
for f in frag.jpg frag.png frag.zip; do
    size=$(stat -c %s "$T/$f")
    for ((off = 0; off < size; off += 4096)); do
        dd if="$T/$f" of="$M/data/$f" bs=4096 skip=$((off / 4096)) seek=$((off / 4096)) count=1 conv=notrunc status=none
        sync
        fx_text "$T/piece" 4096 "wall-$f-$off"
        cat "$T/piece" >>"$M/walls/wall-$f"
        sync
    done
done
for f in "$S"/*; do cp "$f" "$M/data/"; done
# The MFT and the index of new/ grow now: the new files made at the end
# (after a fresh mount, which hands out the lowest free records first)
# then take the freed records and index entries without taking clusters.
for i in $(seq -w 1 300); do printf 'placeholder %s\n' "$i" >"$M/new/new$i.txt"; done
sync
rm -f "$M"/new/*
fx_umount

# Where each file lies, while it is live.
first_cluster() { istat "$IMG" "$1" | awk '/^Type: \$DATA \(128-[0-9]+\) +Name: N\/A/ {on=1; next} /^Type: /{on=0} on && NF {print $1; exit}'; }
fx_mount "$IMG"
declare -A REC
for f in "$M"/data/*; do REC[$(basename "$f")]=$(( $(stat -c %i "$f") & 0xFFFFFFFFFFFF )); done
LIVE_RECS=$(for f in "$M/live.txt" "$M"/walls/*; do echo $(( $(stat -c %i "$f") & 0xFFFFFFFFFFFF )); done)
fx_umount
{
    printf 'name\tcluster\tsize\tsha256\tfragmented\n'
    for name in $(printf '%s\n' "${!REC[@]}" | sort); do
        f=$S/$name
        [[ -f $f ]] || f=$T/$name
        runs=$(fx_run_count "$IMG" 0 "${REC[$name]}")
        istat "$IMG" "${REC[$name]}" | awk '/^Type: \$DATA \(128-[0-9]+\) +Name: N\/A/ {on=1; next} /^Type: /{on=0}
            on { for (i = 1; i <= NF; i++) if ($i + 0) print $i }' >"$T/clusters.$name"
        printf '%s\t%s\t%s\t%s\t%s\n' "$name" "$(first_cluster "${REC[$name]}")" "$(stat -c %s "$f")" \
            "$(sha256sum <"$f" | cut -d' ' -f1)" "$([[ $runs -gt 1 ]] && echo 1 || echo 0)"
    done
} >"$HERE/carve.manifest.tsv"
for name in frag.jpg frag.png frag.zip; do
    grep -q "^$name"$'\t.*\t1$' "$HERE/carve.manifest.tsv" || fx_die "$name was not fragmented"
done
{
    printf 'first\tlast\n'
    for rec in $LIVE_RECS; do
        istat "$IMG" "$rec" | awk '/^Type: \$DATA \(128-[0-9]+\) +Name: N\/A/ {on=1; next} /^Type: /{on=0}
            on { for (i = 1; i <= NF; i++) { c = $i + 0; if (c) print c "\t" c } }'
    done
} >"$HERE/carve.live.tsv"

# Delete, then let new small files take every record that was freed.
fx_mount "$IMG"
rm -f "$M"/data/*
fx_umount
fx_mount "$IMG"
for i in $(seq -w 1 300); do printf 'new %s\n' "$i" >"$M/new/new$i.txt"; done
fx_umount
fls -rd "$IMG" >"$T/fls.txt" || true
for name in "${!REC[@]}"; do
    ! grep -q "	$name\$" "$T/fls.txt" || fx_die "$name is still named by a record"
done
# New records and index blocks may have taken some deleted files' clusters:
# those files are gone, and off the list of what a deep scan must find.
cp "$HERE/carve.manifest.tsv" "$T/manifest.all"
{
    head -1 "$T/manifest.all"
    tail -n +2 "$T/manifest.all" | while IFS=$'\t' read -r name cluster size sum frag; do
        taken=0
        for c in $(cat "$T/clusters.$name"); do
            blkstat "$IMG" "$c" | grep -q '^Allocated' && { taken=1; break; }
        done
        if ((taken)); then echo "$name: clusters taken by new metadata, left out" >&2; continue; fi
        printf '%s\t%s\t%s\t%s\t%s\n' "$name" "$cluster" "$size" "$sum" "$frag"
    done
} >"$HERE/carve.manifest.tsv"
gzip -9 -n -c "$IMG" >"$HERE/carve.img.gz"
echo "carve: $(( $(wc -l <"$HERE/carve.manifest.tsv") - 1 )) files, $(du -h "$HERE/carve.img.gz" | cut -f1)"
