#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
#
# overwrite_cN.img.gz (N = 512, 4096, 65536): deleted files whose clusters
# files written afterwards took, wholly and in part, made by filling the
# volume so that the allocator must reuse what was freed. ntfs-3g hands out
# freed clusters from the lowest one up once the volume is full, which fixes
# the layout:
#
#   photo.jpg  first cluster (JPEG header) ... taken by fill_b: partly overwritten,
#              rest after frag.bin                 its first cluster now holds text
#   p.txt      taken by q.txt, which is deleted afterwards: two deleted files
#              sharing clusters, q.txt freed later (p.txt maybe overwritten)
#   w.bin      taken whole by fill_c: overwritten
#   frag.bin   4 fragments between live pads, the first two taken by fill_c
#   b.bin      untouched: intact (its size ends inside a cluster)
#   renamed.jpg  a PNG under a .jpg name, untouched
#   real.jpg   a JPEG, untouched
#   live.txt   deleted last: intact
#
# Beside each image: NAME.manifest.tsv (record, name, size, expected state),
# NAME.clusters.tsv (for each deleted file's data cluster: record, vcn, lcn,
# blkstat's allocation a/f, the records `ifind -a -d` names) and
# NAME.ntfsundelete.txt (`ntfsundelete -s`). Run as root (FUSE):
#   bash tests/data/make_overwrite_fixture.sh [512|4096|65536]...
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
OUT=$HERE
# shellcheck source=fixture_lib.sh
source "$HERE/fixture_lib.sh"
for tool in blkstat ifind ntfsundelete; do command -v "$tool" >/dev/null || fx_die "missing tool: $tool"; done
M=$FX_MNT

remount() { fx_umount; fx_mount "$1"; }
# append FILE BYTES TAG: BYTES more bytes of numbered text at the end of FILE.
append() { fx_text "$FX_WORK/chunk" "$2" "$3"; cat "$FX_WORK/chunk" >>"$1"; }
inode() { echo $(($(stat -c %i "$M/$1") & 0xFFFFFFFFFFFF)); }

make_one() {
    local c=$1 size name img
    case $c in 512) size=4M ;; 4096) size=8M ;; 65536) size=16M ;; *) fx_die "cluster size $c" ;; esac
    name=overwrite_c$c
    img=$FX_WORK/$name.img
    fx_mkntfs "$img" "$size" "$c"
    fx_mount "$img"
    fx_text "$M/keep.txt" 300 keep
    # Every file is made now: ntfs-3g gives the lowest free record to a new
    # file, which would take a deleted file's record.
    : >"$M/fill_a"; : >"$M/fill_b"; : >"$M/fill_c"; : >"$M/q.txt"
    printf '\xff\xd8\xff\xe0' >"$M/photo.jpg"; append "$M/photo.jpg" $((c - 4)) photo
    fx_text "$M/p.txt" $((3 * c)) p-older
    fx_text "$M/gone.bin" $((2 * c)) gone
    local i
    for i in 1 2 3 4; do append "$M/frag.bin" $((2 * c)) frag$i; append "$M/w.bin" "$c" w$i; done
    append "$M/photo.jpg" $((3 * c)) photo
    fx_text "$M/b.bin" $((6 * c - 100)) intact
    printf '\x89PNG\r\n\x1a\n' >"$M/renamed.jpg"; append "$M/renamed.jpg" $((2 * c - 8)) png
    printf '\xff\xd8\xff\xe0' >"$M/real.jpg"; append "$M/real.jpg" $((2 * c - 4)) jpeg
    fx_text "$M/live.txt" $((2 * c)) live
    local f
    # The third column: when the file is freed (q.txt and live.txt after the rest).
    for f in photo.jpg p.txt gone.bin w.bin frag.bin b.bin renamed.jpg real.jpg q.txt live.txt; do
        local freed=1
        case $f in q.txt) freed=2 ;; live.txt) freed=3 ;; esac
        printf '%s\t%s\t%s\n' "$(inode "$f")" "$f" "$freed" >>"$FX_WORK/files.tsv"
    done
    remount "$img"
    cat /dev/zero >>"$M/fill_a" 2>/dev/null || true  # the volume is full now
    remount "$img"
    rm "$M/photo.jpg" "$M/p.txt" "$M/gone.bin" "$M/w.bin" "$M/frag.bin" "$M/b.bin" "$M/renamed.jpg" "$M/real.jpg"
    remount "$img"
    append "$M/fill_b" "$c" fill-b       # photo.jpg's first cluster
    remount "$img"
    append "$M/q.txt" $((3 * c)) q-newer  # p.txt's clusters
    remount "$img"
    append "$M/fill_c" $((11 * c)) fill-c  # gone.bin, then parts of frag.bin and w.bin
    remount "$img"
    rm "$M/q.txt"
    remount "$img"
    rm "$M/live.txt"
    fx_umount

    # The oracles first, then the manifest: the state each file must have
    # by what blkstat and ifind say of its clusters.
    local clusters=$OUT/$name.clusters.tsv
    {
        printf 'record\tvcn\tlcn\talloc\towners\n'
        while IFS=$'\t' read -r rec f freed; do
            fx_is_free "$img" 0 "$rec" || fx_die "$name: record $rec ($f) is still in use"
            local vcn=0 lcn
            for lcn in $(istat "$img" "$rec" | awk '
                    /^Type: \$DATA \(128-[0-9]+\) +Name: N\/A/ { on = 1; next }
                    /^Type: / { on = 0 }
                    on { for (i = 1; i <= NF; i++) print $i }'); do
                local alloc owners
                alloc=$(blkstat "$img" "$lcn" | grep -q '^Allocated' && echo a || echo f)
                owners=$(ifind -a -d "$lcn" "$img" | cut -d- -f1 | sort -n | tr '\n' ',' | sed 's/,$//')
                printf '%s\t%s\t%s\t%s\t%s\n' "$rec" "$vcn" "$lcn" "$alloc" "$owners"
                vcn=$((vcn + 1))
            done
        done <"$FX_WORK/files.tsv"
    } >"$clusters"
    {
        printf 'record\tname\tsize\tstate\n'
        while IFS=$'\t' read -r rec f freed; do
            # Records of the deleted files freed after this one.
            local later
            later=$(awk -F'\t' -v fr="$freed" '$3 > fr { printf "%s ", $1 }' "$FX_WORK/files.tsv")
            local st
            st=$(awk -F'\t' -v r="$rec" -v later=" $later" '
                $1 == r { n++; if ($4 == "a") a++
                          k = split($5, o, ","); for (i = 1; i <= k; i++) if (index(later, " " o[i] " ")) m++ }
                END { if (a == n) print "overwritten"; else if (a) print "partly_overwritten";
                      else if (m) print "maybe_overwritten"; else print "intact" }' "$clusters")
            printf '%s\t%s\t%s\t%s\n' "$rec" "$f" "$(istat "$img" "$rec" | awk '/^Type: \$DATA \(128-[0-9]+\) +Name: N\/A/ { sub(/.*size: /, ""); print $1; exit }')" "$st"
        done <"$FX_WORK/files.tsv"
    } >"$OUT/$name.manifest.tsv"
    for st in intact partly_overwritten overwritten maybe_overwritten; do
        grep -q "	$st\$" "$OUT/$name.manifest.tsv" || fx_die "$name: no file ends up $st"
    done
    ntfsundelete -s "$img" >"$OUT/$name.ntfsundelete.txt" 2>/dev/null || true
    gzip -9 -n -c "$img" >"$OUT/$name.img.gz"
    rm -f "$FX_WORK/files.tsv" "$img"
    echo "$name: $(($(wc -l <"$OUT/$name.manifest.tsv") - 1)) deleted files"
}

[[ $# -gt 0 ]] || set -- 512 4096 65536
for c in "$@"; do make_one "$c"; done
