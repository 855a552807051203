#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes one small file per line of the signature table (rowNN_EXT.bin, NN the
# line number) and the files of the two special rules (special_*.bin), with
# the real tools where Debian has them: ImageMagick, zip, gsf (libgsf),
# ffmpeg, Ghostscript, binutils. Formats without a free tool that writes them are written
# byte by byte from their published layouts (marked "by hand").
# Needs: convert zip gsf ffmpeg gs as objcopy ld python3 iconv dd.
set -eu
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
rm -f row*.bin special_*.bin riff_*.bin

# ffmpeg without its version in the output, tiny inputs.
ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }
video="-f lavfi -i color=c=blue:s=16x16:d=0.2:r=25"
audio="-f lavfi -i sine=f=440:d=0.2:r=8000"
exact="-fflags +bitexact -flags:v +bitexact -flags:a +bitexact -map_metadata -1"

# by hand: an AVI whose first bytes are "AVI " (real AVI files start with RIFF)
printf 'AVI \000\000\000\000LIST\004\000\000\000hdrl' > row01_avi.bin
convert -size 4x4 xc:red bmp3:row02_bmp.bin
# by hand: an InstallShield cabinet header "ISc(" (Microsoft's own CAB files
# start with "MSCF", which the table does not list)
printf 'ISc(\004\000\000\000\000\000\000\000' > row03_cab.bin
printf 'zipped\n' > "$tmp/note.txt"
# by hand: a DWG/Drafix header "AC1015"
printf 'AC1015\000\000\000\000\000\000' > row04_cad.bin
# by hand: ITSF header, version 3, header length 0x60
printf 'ITSF\003\000\000\000\140\000\000\000\001\000\000\000' > row05_chm.bin
# ImageMagick writes cursors with the icon type; a cursor file says 2 there.
convert -size 16x16 xc:green ico:row06_cur.bin
printf '\002' | dd of=row06_cur.bin bs=1 seek=2 conv=notrunc status=none
printf 'compound\n' > "$tmp/body"
gsf createole "$tmp/out.ole" "$tmp/body" && cp "$tmp/out.ole" row07_doc.bin
printf 'Delivery-date: Mon, 01 Jan 2024 10:00:00 +0000\r\nFrom: a@example.org\r\nSubject: test\r\n\r\nbody\r\n' > row08_eml.bin
ff $video $audio -c:v flv -c:a pcm_s16le -shortest $exact -f flv row09_flv.bin
# by hand: Norton Ghost image header
printf '\376\357\001\004\000\000\000\000' > row10_gho.bin
convert -size 4x4 xc:red gif:row11_gif.bin
# by hand: WinHelp file header
printf '?_\003\000\020\000\000\000\377\377\377\377\000\002\000\000' > row12_hlp.bin
printf '<html><head><title>t</title></head><body>x</body></html>\n' > row13_html.bin
convert -size 16x16 xc:red ico:row14_ico.bin
# by hand: the old Java archive signature
printf "_'\250\211\000\000\000\000" > row15_jar.bin
convert -size 4x4 xc:red jpg:row16_jpg.bin
# by hand: shell link header (size 0x4C, CLSID 00021401-0000-0000-C000-000000000046)
printf 'L\000\000\000\001\024\002\000\000\000\000\000\300\000\000\000\000\000\000F' > row17_lnk.bin
# by hand: the text of a Jet database's first page
printf 'Standard Jet DB\000' > row18_mdb.bin
# by hand: a format-0 MIDI file with one note
printf 'MThd\000\000\000\006\000\000\000\001\000\140MTrk\000\000\000\014\000\220\074\100\140\200\074\000\000\377\057\000' > row19_mid.bin
ff $video -c:v mpeg4 $exact -f matroska row20_mkv.bin
# by hand: a QuickTime file that starts with its movie atom type
printf 'moov\000\000\000\010free' > row21_mov.bin
# H.264 adds the avc1 brand: four compatible brands make the 0x20-byte ftyp.
ff $video -c:v libx264 -preset ultrafast $exact -f mp4 row22_mp4.bin
ff $video -c:v mpeg1video $exact -f mpeg1video row23_mpg.bin
ff $video -c:v mpeg1video $exact -f mpeg row24_mpg.bin
printf '.text\n.globl _start\n_start:\nret\n' > "$tmp/a.s"
as --32 -o "$tmp/a.o" "$tmp/a.s"
objcopy -O pe-i386 "$tmp/a.o" row25_obj.bin
printf '%%!PS\n/Helvetica findfont 12 scalefont setfont 72 72 moveto (pdf) show showpage\n' > "$tmp/a.ps"
gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -o row26_pdf.bin "$tmp/a.ps"
convert -size 4x4 xc:red png:row27_png.bin
convert -size 4x4 xc:red psd:row28_psd.bin
# by hand: Outlook personal folders header
printf '!BDN\000\000\000\000SM' > row29_pst.bin
# by hand: Windows 95 password list signature
printf '\343\202\205\226\000\000\000\000' > row30_pwl.bin
# by hand: RealAudio file header
printf '.ra\375\000\003\000\000' > row31_ram.bin
# by hand: RAR 1.5 marker block
printf 'Rar!\032\007\000' > row32_rar.bin
printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Salvora]\r\n"A"="1"\r\n' > row33_reg.bin
printf '\377\376' > row34_reg.bin
printf 'Windows Registry Editor Version 5.00\r\n' | iconv -f UTF-8 -t UTF-16LE >> row34_reg.bin
ff $video -c:v rv10 $exact -f rm row35_rm.bin
printf '{\\rtf1\\ansi\\deff0 {\\fonttbl {\\f0 Arial;}} hello\\par}\n' > row36_rtf.bin
ff $video -c:v flv $exact -f swf row38_swf.bin
# A compressed SWF: "CWS", the version and length as they were, the rest zlib.
python3 - row38_swf.bin row37_swf.bin <<'PY'
import sys, zlib
data = open(sys.argv[1], 'rb').read()
open(sys.argv[2], 'wb').write(b'CWS' + data[3:8] + zlib.compress(data[8:], 9))
PY
convert -size 4x4 xc:red -endian LSB tiff:row39_tiff.bin
ff $audio -c:a pcm_s16le $exact -f wav row40_wav.bin
ff $audio -c:a wmav2 $exact -f asf row41_wma.bin
# by hand: WordPerfect document header
printf '\377WPC\020\000\000\000\001\012\002\001' > row42_wpd.bin
printf '<?xml version="1.0" encoding="UTF-8"?>\n<a/>\n' > row43_xml.bin
(cd "$tmp" && zip -q -X out.zip note.txt) && cp "$tmp/out.zip" row44_zip.bin

# RIFF forms other than the table's: they meet its RIFF line too.
convert -size 4x4 xc:red webp:riff_webp.bin
# by hand: an AVI's RIFF header with an empty header list
printf 'RIFF\020\000\000\000AVI LIST\004\000\000\000hdrl' > riff_avi.bin

# Special rules. A 32-bit Windows DLL linked by GNU ld.
ld -m i386pe --dll -e _start -o special_exe.bin "$tmp/a.o" 2>/dev/null ||
    ld -m i386pe --dll -e _start -o special_exe.bin row25_obj.bin
# MP3 frames and an ID3 version 1 tag at the end, no ID3v2 tag at the start
# (without an ID3v2 tag the muxer takes the title under its ID3v2 name).
ff $audio -c:a libmp3lame -b:a 8k $exact -id3v2_version 0 -write_id3v1 1 -metadata TIT2=t -f mp3 special_mp3.bin
ff $audio -c:a libmp3lame -b:a 8k $exact -id3v2_version 0 -write_id3v1 0 -f mp3 special_mp3_untagged.bin
# A DLL with an ID3 tag appended: both rules meet it, the tag wins.
cat special_exe.bin > special_exe_tagged.bin
tail -c 128 special_mp3.bin >> special_exe_tagged.bin
# by hand: "MZ" with a negative, and with a past-the-end, e_lfanew.
python3 - <<'PY'
import struct
for name, lfanew in (('special_mz_negative.bin', -4), ('special_mz_outside.bin', 0x1000)):
    data = bytearray(b'MZ' + bytes(126))
    data[0x3C:0x40] = struct.pack('<i', lfanew)
    open(name, 'wb').write(bytes(data))
PY
