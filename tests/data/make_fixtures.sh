#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Makes the fixture images in tests/data: small NTFS volumes built with mkntfs
# and written through the ntfs-3g FUSE driver, with files deleted through the
# mount, plus a FAT volume and two partitioned disk images. Beside each image
# goes NAME.manifest.tsv (what a recovery must find), NAME.fls_rd.txt (The
# Sleuth Kit's view of the deleted entries) and, where folders were deleted,
# NAME.dirs.tsv. See README.md in this folder.
#
# Usage: sudo tests/data/make_fixtures.sh [IMAGE...]   (default: all)
# Needs root and /dev/fuse; apt packages ntfs-3g sleuthkit attr dosfstools
# fdisk gdisk imagemagick openssl.

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=fixture_lib.sh
source "$HERE/fixture_lib.sh"
OUT=${OUT:-$HERE}

for tool in mkfs.vfat sfdisk sgdisk convert; do
    command -v "$tool" >/dev/null || fx_die "missing tool: $tool"
done

M=$FX_MNT
IMG=$FX_WORK/vol.img

# A small picture, the same bytes on every run: metadata stripped, no dates.
picture() { # picture PATH WIDTHxHEIGHT COLOURS
    convert -size "$2" "gradient:$3" -fill white -draw 'circle 40,40 60,60' \
        -strip +set date:create +set date:modify "$1"
}

# Files every volume keeps, so it does not look freshly formatted.
live_files() {
    mkdir -p "$M/keep"
    fx_text "$M/keep/readme.txt" 300 keep
    fx_text "$M/keep/inventory.csv" 12000 inventory
}

# ---------------------------------------------------------------------------
make_c512() {
    fx_begin
    fx_mkntfs "$IMG" 8M 512
    fx_mount "$IMG"
    live_files
    mkdir -p "$M/docs/2013" "$M/media" "$M/old/sub" "$M/资料"

    fx_text "$M/tiny.txt" 100 tiny;                         fx_note tiny.txt resident
    # Data from about offset 380 to past 1000 of the 1024-byte record: the
    # bytes at 510-511 are only right after the fix-up is applied.
    fx_text "$M/memo.txt" 620 memo;                         fx_note memo.txt resident,fixup
    : >"$M/empty.dat";                                      fx_note empty.dat zero
    fx_random "$M/small.bin" 5000 c512-small;               fx_note small.bin nonresident
    fx_text "$M/docs/2013/report-2013.txt" 102400 report;   fx_note docs/2013/report-2013.txt nonresident,nested
    fx_random "$M/media/big.bin" 1048576 c512-big;          fx_note media/big.bin nonresident,nested
    fx_text "$M/报告.txt" 200 baogao;                        fx_note 报告.txt resident,chinese
    picture "$M/照片 2013.jpg" 160x120 orange-navy
    fx_dos_name "照片 2013.jpg" "2013~1.JPG";                fx_note "照片 2013.jpg" nonresident,chinese,dosname
    fx_text "$M/资料/说明.txt" 3000 shuoming;                 fx_note 资料/说明.txt nonresident,chinese,nested
    fx_text "$M/Quarterly Financial Summary.txt" 3000 quarter
    fx_dos_name "Quarterly Financial Summary.txt" QUARTE~1.TXT
    fx_note "Quarterly Financial Summary.txt" nonresident,dosname
    fx_text "$M/NOTES.TXT" 80 notes
    fx_dos_name NOTES.TXT NOTES.TXT;                        fx_note NOTES.TXT resident,win32dos
    fx_text "$M/old/notes.txt" 150 oldnotes;                fx_note old/notes.txt resident,in_deleted_dir
    fx_random "$M/old/sub/data.bin" 20000 c512-olddata;     fx_note old/sub/data.bin nonresident,in_deleted_dir
    fx_note_dir old/sub
    fx_note_dir old
    fx_finish "$IMG"
    fx_publish c512 "$IMG" "$OUT"
}

# ---------------------------------------------------------------------------
make_c4096() {
    fx_begin
    fx_mkntfs "$IMG" 16M 4096
    fx_mount "$IMG"
    live_files
    mkdir -p "$M/docs/2013/q4" "$M/trash"

    fx_text "$M/tiny.txt" 100 tiny;                         fx_note tiny.txt resident
    : >"$M/empty.dat";                                      fx_note empty.dat zero
    fx_random "$M/small.bin" 5000 c4096-small;              fx_note small.bin nonresident
    fx_text "$M/docs/2013/q4/report.txt" 102400 report;     fx_note docs/2013/q4/report.txt nonresident,nested
    fx_text "$M/big.bin" 1048576 big4096;               fx_note big.bin nonresident
    fx_text "$M/报告.txt" 5000 baogao
    fx_dos_name 报告.txt "BG~1.TXT";                          fx_note 报告.txt nonresident,chinese,dosname

    # Two files grown in turns, each piece flushed before the next, so their
    # clusters interleave: every piece is a run of its own.
    local i
    for i in $(seq 0 11); do
        fx_random "$FX_WORK/piece" $((8192 + i * 4096)) "c4096-frag-$i"
        cat "$FX_WORK/piece" >>"$M/frag_a.bin"; sync
        fx_text "$FX_WORK/piece" 4096 "fragb$i"
        cat "$FX_WORK/piece" >>"$M/frag_b.txt"; sync
    done
    fx_note frag_a.bin nonresident,fragmented
    fx_note frag_b.txt nonresident,fragmented

    # Sparse: data, a hole, data at an unaligned offset, a trailing hole.
    fx_random "$FX_WORK/piece" 65536 c4096-sparse-0
    dd if="$FX_WORK/piece" of="$M/sparse.bin" bs=65536 conv=notrunc status=none
    fx_random "$FX_WORK/piece" 10000 c4096-sparse-1
    dd if="$FX_WORK/piece" of="$M/sparse.bin" oflag=seek_bytes seek=3000100 conv=notrunc status=none
    truncate -s 5000000 "$M/sparse.bin"
    fx_note sparse.bin nonresident,sparse

    # Compressed: new files in a folder with the compressed attribute.
    mkdir "$M/packed"
    setfattr -n system.ntfs_attrib_be -v 0x00000800 "$M/packed"
    fx_text "$M/packed/log.txt" 200000 log;                 fx_note packed/log.txt nonresident,compressed
    fx_random "$M/packed/noise.bin" 50000 c4096-noise;      fx_note packed/noise.bin nonresident,compressed,incompressible
    # Text, then a unit of zeros (stored as a hole), then noise.
    {
        fx_text "$FX_WORK/piece" 70000 mixed; cat "$FX_WORK/piece"
        head -c 65536 /dev/zero
        fx_random "$FX_WORK/piece" 30000 c4096-mixed; cat "$FX_WORK/piece"
    } >"$M/packed/mixed.dat"
    fx_note packed/mixed.dat nonresident,compressed,mixed
    fx_text "$M/packed/short.txt" 300 packedshort;          fx_note packed/short.txt resident,compressed_dir

    fx_text "$M/trash/a.txt" 400 trasha;                    fx_note trash/a.txt resident,in_deleted_dir
    fx_random "$M/trash/b.bin" 9000 c4096-trashb;           fx_note trash/b.bin nonresident,in_deleted_dir
    fx_note_dir trash
    fx_umount

    local rec
    for rec in $(grep -P '\tnonresident,fragmented' "$FX_LEDGER" | cut -f1); do
        [[ $(fx_run_count "$IMG" 0 "$rec") -ge 8 ]] || fx_die "c4096: record $rec is not fragmented"
    done
    rec=$(grep -P '\tsparse.bin\t' "$FX_LEDGER" | cut -f1)
    fx_data_line "$IMG" 0 "$rec" | grep -q Sparse || fx_die "c4096: sparse.bin is not sparse"
    for rec in $(grep -P '\tnonresident,compressed' "$FX_LEDGER" | cut -f1); do
        fx_data_line "$IMG" 0 "$rec" | grep -q Compressed || fx_die "c4096: record $rec is not compressed"
    done
    fx_mount "$IMG"
    fx_finish "$IMG"
    fx_publish c4096 "$IMG" "$OUT"
}

# ---------------------------------------------------------------------------
make_c65536() {
    fx_begin
    fx_mkntfs "$IMG" 16M 65536
    fx_mount "$IMG"
    live_files
    mkdir -p "$M/docs"
    fx_text "$M/tiny.txt" 100 tiny;                         fx_note tiny.txt resident
    : >"$M/empty.dat";                                      fx_note empty.dat zero
    fx_random "$M/small.bin" 5000 c65536-small;             fx_note small.bin nonresident
    fx_text "$M/docs/report.txt" 102400 report;             fx_note docs/report.txt nonresident,nested
    fx_random "$M/big.bin" 300000 c65536-big;               fx_note big.bin nonresident
    fx_text "$M/报告.txt" 500 baogao;                        fx_note 报告.txt resident,chinese
    fx_finish "$IMG"
    fx_publish c65536 "$IMG" "$OUT"
}

# ---------------------------------------------------------------------------
# The $MFT of a new volume sits in a reserved zone and grows in place. Fill the
# volume so the zone is given up, free every fourth filler, and create many
# small files: the $MFT then grows into the freed gaps, one extent per gap.
make_fragmented_mft() {
    fx_begin
    fx_mkntfs "$IMG" 16M 1024
    fx_mount "$IMG"
    mkdir "$M/fill"
    local i=0 r k
    while head -c 262144 /dev/zero >"$M/fill/f$i" 2>/dev/null; do i=$((i + 1)); done
    rm -f "$M/fill/f$i"
    for k in $(seq 0 4 $((i - 1))); do rm -f "$M/fill/f$k"; done
    sync
    for r in 1 2 3 4 5 6; do
        mkdir "$M/r$r"
        for k in $(seq 1 150); do
            printf 'round %d file %d\n' "$r" "$k" >"$M/r$r/f$k.txt"
        done
    done
    mkdir "$M/late"
    fx_random "$M/late/a.bin" 20000 fmft-a
    fx_text "$M/late/b.txt" 100000 lateb
    fx_text "$M/late/c.txt" 500 latec
    fx_umount

    # Runs of $MFT's $DATA as "vcn lcn length", for the manifest kinds and
    # for README: a record lies in the extent holding vcn = rec * 1024 / 1024.
    istat "$IMG" 0 | awk '
        /^Type: \$DATA \(128-[0-9]+\)/ { on = 1; next }
        /^Type: / { on = 0 }
        on { for (i = 1; i <= NF; i++) { c = $i + 0
                 if (c == 0) continue
                 if (n == 0 || c != prev + 1) { n++; start[n] = c; vcn[n] = v + 0 }
                 len[n]++; prev = c; v++ } }
        END { for (j = 1; j <= n; j++) print vcn[j], start[j], len[j] }' >"$FX_WORK/mftruns"
    [[ $(wc -l <"$FX_WORK/mftruns") -ge 3 ]] || fx_die "fragmented_mft: \$MFT has fewer than 3 extents"
    {
        echo "# \$MFT \$DATA runs: vcn lcn clusters (1024-byte clusters, 1024-byte records)"
        cat "$FX_WORK/mftruns"
    } >"$OUT/fragmented_mft.mft_runs.txt"

    fx_mount "$IMG"
    local rel rec ext
    for rel in r1/f7.txt r1/f77.txt r2/f20.txt r2/f140.txt r3/f1.txt r3/f99.txt \
        r4/f50.txt r4/f150.txt r5/f33.txt r5/f120.txt r6/f8.txt r6/f149.txt \
        late/a.bin late/b.txt late/c.txt; do
        rec=$(stat -c %i "$M/$rel")
        ext=$(awk -v v="$rec" '$1 <= v && v < $1 + $3 { print NR }' "$FX_WORK/mftruns")
        case $rel in
            late/a.bin | late/b.txt) fx_note "$rel" "nonresident,mft_extent_$ext" ;;
            *) fx_note "$rel" "resident,mft_extent_$ext" ;;
        esac
    done
    fx_finish "$IMG"
    fx_publish fragmented_mft "$IMG" "$OUT"
}

# ---------------------------------------------------------------------------
# A deleted sparse file over 4 GiB on a 16 MiB volume: 64 KiB of known data at
# a few offsets, holes elsewhere. NTFS lets a sparse file be larger than its
# volume; The Sleuth Kit refuses a hole run longer than the volume, so it
# cannot serve as oracle for this file (kind tsk_limit).
make_big_sparse() {
    fx_begin
    fx_mkntfs "$IMG" 16M 4096
    fx_mount "$IMG"
    live_files
    local off n=0
    for off in 0 2147483648 4294934528 4296029529; do
        fx_random "$FX_WORK/piece" 65536 "big-sparse-$n"
        dd if="$FX_WORK/piece" of="$M/huge.bin" oflag=seek_bytes seek="$off" conv=notrunc status=none
        n=$((n + 1))
    done
    fx_note huge.bin nonresident,sparse,over_4gib,tsk_limit
    fx_random "$FX_WORK/check" 65536 big-sparse-3
    cmp <(tail -c 65536 "$M/huge.bin") "$FX_WORK/check" || fx_die "big_sparse: tail of huge.bin differs"
    fx_text "$M/marker.txt" 120 marker;                     fx_note marker.txt resident
    fx_finish "$IMG"
    fx_publish big_sparse "$IMG" "$OUT"
}

# ---------------------------------------------------------------------------
make_fat() {
    rm -f "$FX_WORK/fat.img"
    mkfs.vfat -C --invariant -n SALVORAFAT "$FX_WORK/fat.img" 2048 >/dev/null
    gzip -9 -n -c "$FX_WORK/fat.img" >"$OUT/fat.img.gz"
    echo "fat: FAT volume, 2 MiB"
}

# Disk layout shared by the two partitioned images (512-byte sectors):
# partition 1: FAT, sectors 2048-4095; partition 2: NTFS, 16384 sectors at 4096.
DISK_SECTORS=22528
NTFS_START=4096
NTFS_SECTORS=16384

# ntfs_partition_volume TAG: the NTFS volume for partition 2, with a few
# deleted files, built as its own file in $IMG.
ntfs_partition_volume() {
    fx_begin
    fx_mkntfs "$IMG" $((NTFS_SECTORS * 512)) 4096 -p "$NTFS_START" -H 255 -S 63
    fx_mount "$IMG"
    live_files
    mkdir -p "$M/photos"
    fx_text "$M/letter.txt" 200 "$1-letter";               fx_note letter.txt resident
    fx_random "$M/archive.bin" 40000 "$1-archive";          fx_note archive.bin nonresident
    picture "$M/photos/beach.png" 120x90 skyblue-sandybrown
    fx_note photos/beach.png nonresident,nested
    fx_text "$M/报告.txt" 6000 "$1-baogao";                  fx_note 报告.txt nonresident,chinese
    fx_finish "$IMG"
}

assemble_disk() { # assemble_disk DISK
    local table
    table=$(mmls "$1") || fx_die "$1: no partition table"
    [[ $table == *" 0000004096   0000020479 "* ]] || fx_die "$1: partition 2 is not where it should be"
    rm -f "$FX_WORK/p1.img"
    mkfs.vfat -C --invariant -n PART1 "$FX_WORK/p1.img" 1024 >/dev/null
    dd if="$FX_WORK/p1.img" of="$1" bs=512 seek=2048 conv=notrunc,sparse status=none
    dd if="$IMG" of="$1" bs=512 seek="$NTFS_START" conv=notrunc,sparse status=none
}

partitions_note() { # partitions_note NAME LABEL
    {
        echo "# $2 disk, 512-byte sectors; fls/istat/icat need -o START"
        echo "# index	start_sector	sectors	filesystem"
        printf '1\t2048\t2048\tFAT\n'
        printf '2\t%d\t%d\tNTFS\n' "$NTFS_START" "$NTFS_SECTORS"
    } >"$OUT/$1.partitions.txt"
}

make_mbr_disk() {
    ntfs_partition_volume mbr
    local disk=$FX_WORK/mbr_disk.img
    rm -f "$disk"; truncate -s $((DISK_SECTORS * 512)) "$disk"
    sfdisk --quiet --no-reread --no-tell-kernel "$disk" >/dev/null <<EOF
label: dos
label-id: 0x5a1f0a00
2048,2048,1
$NTFS_START,$NTFS_SECTORS,7
EOF
    assemble_disk "$disk"
    partitions_note mbr_disk MBR
    fx_publish mbr_disk "$disk" "$OUT" "$NTFS_START"
}

make_gpt_disk() {
    ntfs_partition_volume gpt
    local disk=$FX_WORK/gpt_disk.img
    rm -f "$disk"; truncate -s $((DISK_SECTORS * 512)) "$disk"
    sgdisk -o --disk-guid=5A1F0A00-0000-4000-8000-000000000001 \
        -n 1:2048:4095 -t 1:0700 -u 1:5A1F0A00-0000-4000-8000-000000000002 -c 1:fat \
        -n 2:$NTFS_START:$((NTFS_START + NTFS_SECTORS - 1)) -t 2:0700 \
        -u 2:5A1F0A00-0000-4000-8000-000000000003 -c 2:ntfs "$disk" >/dev/null
    assemble_disk "$disk"
    partitions_note gpt_disk GPT
    fx_publish gpt_disk "$disk" "$OUT" "$NTFS_START"
}

ALL=(c512 c4096 c65536 fragmented_mft big_sparse fat mbr_disk gpt_disk)
for what in "${@:-${ALL[@]}}"; do
    "make_$what"
done
