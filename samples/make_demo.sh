#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Makes samples/demo.img: an 8 MiB NTFS volume that looks used, with a few
# dozen deleted documents and pictures to find and recover, and
# samples/demo.manifest.tsv listing them (same columns as the fixtures in
# tests/data). Run as root; needs /dev/fuse, ntfs-3g, sleuthkit, attr,
# imagemagick and openssl.

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../tests/data/fixture_lib.sh
source "$HERE/../tests/data/fixture_lib.sh"
OUT=${OUT:-$HERE}
command -v convert >/dev/null || fx_die "missing tool: convert (imagemagick)"

M=$FX_MNT
IMG=$FX_WORK/demo.img

# picture PATH SIZE COLOURS CAPTION: a gradient with a caption, without
# metadata or dates so the bytes are the same on every run.
picture() {
    convert -size "$2" "gradient:$3" -fill white -pointsize 14 -gravity center \
        -annotate 0 "$4" -strip +set date:create +set date:modify "$1"
}

# A one-page PDF with a line of text, offsets in the xref table computed.
pdf() { # pdf PATH TEXT
    local body=() offs=() out="" i
    body[1]='<< /Type /Catalog /Pages 2 0 R >>'
    body[2]='<< /Type /Pages /Kids [3 0 R] /Count 1 >>'
    body[3]='<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>'
    local stream="BT /F1 18 Tf 72 760 Td ($2) Tj ET"
    body[4]="<< /Length ${#stream} >>
stream
$stream
endstream"
    body[5]='<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>'
    out=$'%PDF-1.4\n'
    for i in 1 2 3 4 5; do
        offs[i]=${#out}
        out+="$i 0 obj
${body[i]}
endobj
"
    done
    local xref=${#out}
    out+=$'xref\n0 6\n0000000000 65535 f \n'
    for i in 1 2 3 4 5; do out+=$(printf '%010d 00000 n \n' "${offs[i]}")$'\n'; done
    out+="trailer
<< /Size 6 /Root 1 0 R >>
startxref
$xref
%%EOF
"
    printf '%s' "$out" >"$1"
}

# A word-processor file: the compound-document signature, then text.
doc() { # doc PATH SIZE TAG
    printf '\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1' >"$1"
    fx_text "$FX_WORK/body" $(($2 - 8)) "$3"
    cat "$FX_WORK/body" >>"$1"
}

fx_begin
fx_mkntfs "$IMG" 8M 4096
fx_mount "$IMG"
mkdir -p "$M/Documents/Letters" "$M/Documents/Reports/2013" "$M/Pictures/Holiday 2013" \
    "$M/Pictures/Icons" "$M/Music" "$M/Old Stuff/Drafts" "$M/资料"

# Files left alone, so the volume looks in use.
fx_text "$M/Documents/todo.txt" 400 todo
fx_text "$M/Documents/budget.csv" 9000 budget
picture "$M/Pictures/wallpaper.png" 320x200 darkgreen-black "Wallpaper"
fx_text "$M/Music/playlist.m3u" 600 playlist
pdf "$M/Documents/manual.pdf" "User manual (kept)"

# Documents
fx_text "$M/Documents/notes.txt" 180 notes;                       fx_note Documents/notes.txt resident
: >"$M/Documents/empty.txt";                                      fx_note Documents/empty.txt zero
fx_text "$M/Documents/Letters/letter-to-bank.txt" 2400 bank;      fx_note Documents/Letters/letter-to-bank.txt nonresident,nested
fx_text "$M/Documents/Letters/thanks.txt" 350 thanks;             fx_note Documents/Letters/thanks.txt resident,nested
doc "$M/Documents/thesis draft.doc" 40960 thesis;                 fx_note "Documents/thesis draft.doc" nonresident
doc "$M/Documents/Quarterly Review 2013.doc" 24576 quarterly
fx_dos_name "Documents/Quarterly Review 2013.doc" QUARTE~1.DOC
fx_note "Documents/Quarterly Review 2013.doc" nonresident,dosname
pdf "$M/Documents/invoice-0042.pdf" "Invoice 0042: 3 x repair, total 120.00"
fx_note Documents/invoice-0042.pdf resident
pdf "$M/Documents/Reports/2013/annual.pdf" "Annual report 2013"
fx_text "$FX_WORK/pad" 30000 annual
cat "$FX_WORK/pad" >>"$M/Documents/Reports/2013/annual.pdf"
fx_note Documents/Reports/2013/annual.pdf nonresident,nested
fx_text "$M/Documents/Reports/2013/minutes-march.txt" 12000 minutes
fx_note Documents/Reports/2013/minutes-march.txt nonresident,nested
printf '{\\rtf1\\ansi\\deff0 {\\fonttbl {\\f0 Times;}}\\f0\\fs24 Meeting agenda for Monday.\\par}\n' \
    >"$M/Documents/agenda.rtf";                                   fx_note Documents/agenda.rtf resident
fx_text "$M/Documents/contacts.csv" 7000 contacts;                fx_note Documents/contacts.csv nonresident
doc "$M/Documents/old budget.xls" 16384 oldbudget
fx_dos_name "Documents/old budget.xls" OLDBUD~1.XLS
fx_note "Documents/old budget.xls" nonresident,dosname
fx_text "$FX_WORK/logs" 80000 logs
gzip -9 -n -c "$FX_WORK/logs" >"$M/Documents/logs.gz";           fx_note Documents/logs.gz nonresident
fx_text "$M/会议纪要.txt" 6000 huiyi;                              fx_note 会议纪要.txt nonresident,chinese
fx_text "$M/资料/说明.txt" 300 shuoming;                           fx_note 资料/说明.txt resident,chinese,nested

# Pictures
picture "$M/Pictures/Holiday 2013/beach.jpg" 320x240 gold-deepskyblue "Beach"
fx_note "Pictures/Holiday 2013/beach.jpg" nonresident,nested
picture "$M/Pictures/Holiday 2013/sunset.png" 240x160 orange-purple "Sunset"
fx_note "Pictures/Holiday 2013/sunset.png" nonresident,nested
picture "$M/Pictures/Holiday 2013/照片 2013.jpg" 200x150 pink-darkred "Photo 2013"
fx_dos_name "Pictures/Holiday 2013/照片 2013.jpg" "2013~1.JPG"
fx_note "Pictures/Holiday 2013/照片 2013.jpg" nonresident,chinese,dosname
picture "$M/Pictures/avatar.jpg" 64x64 teal-white "A"
fx_note Pictures/avatar.jpg nonresident
picture "$M/Pictures/screenshot.png" 480x300 lightgray-slategray "Screenshot"
fx_note Pictures/screenshot.png nonresident
picture "$M/Pictures/logo.gif" 160x60 white-steelblue "Logo"
fx_note Pictures/logo.gif nonresident
picture "$M/Pictures/scan.bmp" 120x90 gray90-gray40 "Scan"
fx_note Pictures/scan.bmp nonresident
picture "$M/Pictures/Icons/app.ico" 32x32 yellow-red ""
fx_note Pictures/Icons/app.ico nonresident,nested
convert -size 4x4 xc:red -strip "$M/Pictures/Icons/dot.png"
fx_note Pictures/Icons/dot.png resident,nested

# A picture and a log written in turns, so both are fragmented.
picture "$FX_WORK/panorama.bmp" 400x150 skyblue-seagreen "Panorama"
fx_text "$FX_WORK/journal" 60000 journal
size=$(stat -c %s "$FX_WORK/panorama.bmp")
for ((at = 0; at < size; at += 16384)); do
    dd if="$FX_WORK/panorama.bmp" bs=16384 skip=$((at / 16384)) count=1 status=none >>"$M/Pictures/panorama.bmp"; sync
    dd if="$FX_WORK/journal" bs=4096 skip=$((at / 16384)) count=1 status=none >>"$M/Documents/journal.log"; sync
done
fx_note Pictures/panorama.bmp nonresident,fragmented
fx_note Documents/journal.log nonresident,fragmented

# A deleted folder with its contents.
fx_text "$M/Old Stuff/readme.txt" 250 oldreadme;                 fx_note "Old Stuff/readme.txt" resident,in_deleted_dir
doc "$M/Old Stuff/Drafts/chapter1.doc" 18000 chapter1;          fx_note "Old Stuff/Drafts/chapter1.doc" nonresident,in_deleted_dir
picture "$M/Old Stuff/Drafts/cover.png" 180x240 beige-brown "Cover"
fx_note "Old Stuff/Drafts/cover.png" nonresident,in_deleted_dir
fx_random "$M/Old Stuff/backup.bin" 150000 demo-backup;         fx_note "Old Stuff/backup.bin" nonresident,in_deleted_dir
fx_note_dir "Old Stuff/Drafts"
fx_note_dir "Old Stuff"

fx_finish "$IMG"
for rec in $(grep -P '\tnonresident,fragmented' "$FX_LEDGER" | cut -f1); do
    [[ $(fx_run_count "$IMG" 0 "$rec") -ge 3 ]] || fx_die "demo: record $rec is not fragmented"
done
FX_RAW=1 fx_publish demo "$IMG" "$OUT"
rm -f "$OUT/demo.fls_rd.txt"
