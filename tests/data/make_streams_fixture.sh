#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
#
# streams.img.gz: deleted files with named data streams, a file with two
# names (a hard link), and two records whose $FILE_NAME was cleared by hand.
# Run as root (FUSE): bash tests/data/make_streams_fixture.sh
#
# Besides the usual manifest it writes streams.streams.tsv: one row per named
# stream of a deleted file (record, file name, stream, attribute id for
# `icat IMG REC-128-ID` or "-" where The Sleuth Kit does not find it, size,
# sha256 read through the mount).
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
OUT=$HERE
# shellcheck source=fixture_lib.sh
source "$HERE/fixture_lib.sh"
IMG=$FX_WORK/streams.img
M=$FX_MNT
STREAMS=$FX_WORK/streams.tsv
# Named streams are written as "file:stream" through this mount option.
ADS=streams_interface=windows

fx_begin
fx_mkntfs "$IMG" 8M 4096
fx_mount "$IMG" "$ADS"
mkdir "$M/keep" "$M/links"

# One small resident stream.
fx_text "$M/one.txt" 2000 one
printf 'written by hand\r\n' >"$M/one.txt:note"

# Several: resident, non-resident, and where a download came from.
fx_random "$M/multi.bin" 9000 multi
fx_text "$M/multi.bin:small" 120 small
fx_random "$M/multi.bin:big" 50000 big-stream
printf '[ZoneTransfer]\r\nZoneId=3\r\nHostUrl=https://example.org/multi.bin\r\n' >"$M/multi.bin:Zone.Identifier"

# So many streams that they no longer fit the base record: ntfs-3g moves
# some into extension records named by an $ATTRIBUTE_LIST.
fx_text "$M/keep/crowd.dat" 600 crowd
for k in $(seq -w 1 14); do
    fx_text "$M/keep/crowd.dat:part$k" 200 "part$k"
done
fx_random "$M/keep/crowd.dat:tail" 30000 crowd-tail

# Two names: a Win32 name (with its DOS name) and a POSIX link in another folder.
fx_text "$M/Hard Linked File.txt" 1500 linked
fx_dos_name "Hard Linked File.txt" "HARDLI~1.TXT"
ln "$M/Hard Linked File.txt" "$M/links/second name.txt"

# Names to be cleared by hand: a JPEG whose data lies in clusters and a
# small PNG kept inside its record.
python3 - "$M/cleared.jpg" "$M/cleared.png" <<'PY'
import hashlib, sys
jpg = b"\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00"
body = b"".join(hashlib.sha256(b"cleared-%d" % k).digest() for k in range(800))
open(sys.argv[1], "wb").write(jpg + body + b"\xff\xd9")
png = b"\x89PNG\r\n\x1a\n" + b"\x00\x00\x00\x0dIHDR" + bytes(range(64))
open(sys.argv[2], "wb").write(png)
PY
fx_umount

fx_mount "$IMG" "$ADS"
: >"$STREAMS"
note_stream() { # PATH STREAM
    local rel=$1 s=$2 rec size sum
    rec=$(($(stat -c %i "$M/$rel") & 0xFFFFFFFFFFFF))
    size=$(stat -c %s "$M/$rel:$s")
    sum=$(sha256sum <"$M/$rel:$s" | cut -d' ' -f1)
    printf '%s\t%s\t%s\t%s\t%s\n' "$rec" "$(basename "$rel")" "$s" "$size" "$sum" >>"$STREAMS"
}
fx_note one.txt nonresident,streams
note_stream one.txt note
fx_note multi.bin nonresident,streams
for s in small big Zone.Identifier; do note_stream multi.bin "$s"; done
fx_note keep/crowd.dat nonresident,streams,attribute_list,nested
for k in $(seq -w 1 14); do note_stream keep/crowd.dat "part$k"; done
note_stream keep/crowd.dat tail
# Deleting a link takes its $FILE_NAME out of the record, so a record freed
# through rm keeps one name. This one is freed by hand below, both names in
# place; its folders still list it, so fls does not take it for deleted (tsk_limit).
fx_note "Hard Linked File.txt" nonresident,hard_link,win32dos,freed_by_hand,tsk_limit
sed -i '$d' "$FX_DELETE"
fx_note cleared.jpg nonresident,name_cleared
fx_note cleared.png resident,name_cleared
fx_finish "$IMG"

# The attribute id and the place of each stream, from istat of the freed records.
mft_byte() { # REC: byte position of the record (the MFT's first extent)
    local bps spc mftlcn
    bps=$(od -An -t u2 -j 11 -N 2 "$IMG" | tr -d ' ')
    spc=$(od -An -t u1 -j 13 -N 1 "$IMG" | tr -d ' ')
    mftlcn=$(od -An -t u8 -j 48 -N 8 "$IMG" | tr -d ' ')
    echo $((mftlcn * bps * spc + $1 * 1024))
}
{
    printf 'record\tname\tstream\tattr_id\tsize\tsha256\n'
    while IFS=$'\t' read -r rec name s size sum; do
        id=$(istat "$IMG" "$rec" | sed -n "s/^Type: \$DATA (128-\([0-9]*\)) *Name: $s .*/\1/p" | head -1)
        if [[ -z $id ]]; then
            # The Sleuth Kit reads a freed file's attribute list only as far as
            # its (trimmed) size says, and misses what lies beyond: "-".
            id=-
        else
            got=$(icat "$IMG" "$rec-128-$id" | sha256sum | cut -d' ' -f1)
            [[ $got == "$sum" ]] || fx_die "icat of $rec:$s differs from what was written"
        fi
        printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$rec" "$name" "$s" "$id" "$size" "$sum"
    done <"$STREAMS"
} >"$FX_WORK/streams.out"
istat "$IMG" "$(awk -F'\t' '$2=="crowd.dat"{print $1; exit}' "$STREAMS")" | grep -q 'ATTRIBUTE_LIST' \
    || fx_die "crowd.dat has no attribute list"

# Free the hard-linked file's record as a driver that frees it whole would:
# in-use flag off, sequence number up by one.
hard=$(awk -F'\t' '$2=="Hard Linked File.txt"{print $1}' "$FX_LEDGER")
python3 - "$IMG" "$(mft_byte "$hard")" <<'PY'
import struct, sys
path, at = sys.argv[1], int(sys.argv[2])
with open(path, "r+b") as f:
    f.seek(at); rec = bytearray(f.read(48))
    seq, = struct.unpack_from("<H", rec, 16)
    struct.pack_into("<H", rec, 16, seq + 1)
    struct.pack_into("<H", rec, 22, struct.unpack_from("<H", rec, 22)[0] & ~1)
    f.seek(at); f.write(rec)
PY

# Clear the $FILE_NAME of the two pictures: the attribute stays in the chain
# (its header is whole) but its value is zeros, as a damaged name would be.
for rel in cleared.jpg cleared.png; do
    rec=$(awk -F'\t' -v n="$rel" '$2==n{print $1}' "$FX_LEDGER")
    python3 - "$IMG" "$(mft_byte "$rec")" <<'PY'
import struct, sys
path, at = sys.argv[1], int(sys.argv[2])
with open(path, "r+b") as f:
    f.seek(at); rec = bytearray(f.read(1024))
    usa_off, usa_n = struct.unpack_from("<HH", rec, 4)
    usn = rec[usa_off:usa_off + 2]
    for i in range(1, usa_n):  # undo the fix-up, edit, redo it
        rec[i * 512 - 2:i * 512] = rec[usa_off + 2 * i:usa_off + 2 * i + 2]
    pos = struct.unpack_from("<H", rec, 20)[0]
    while struct.unpack_from("<I", rec, pos)[0] != 0xFFFFFFFF:
        t, ln = struct.unpack_from("<II", rec, pos)
        if t == 0x30:
            voff, = struct.unpack_from("<H", rec, pos + 20)
            vlen, = struct.unpack_from("<I", rec, pos + 16)
            rec[pos + voff:pos + voff + vlen] = bytes(vlen)
        pos += ln
    for i in range(1, usa_n):
        rec[usa_off + 2 * i:usa_off + 2 * i + 2] = rec[i * 512 - 2:i * 512]
        rec[i * 512 - 2:i * 512] = usn
    f.seek(at); f.write(rec)
PY
done

fx_publish streams "$IMG" "$OUT"
cp "$FX_WORK/streams.out" "$OUT/streams.streams.tsv"
