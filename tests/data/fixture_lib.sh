# SPDX-License-Identifier: GPL-3.0-or-later
#
# Helpers shared by tests/data/make_fixtures.sh and samples/make_demo.sh.
# Sourced, not run. Builds NTFS volumes in image files with mkntfs and the
# ntfs-3g FUSE driver, writes files through the mount, notes what will be
# deleted (record number, name, folder, size, hash) while the files are still
# live, then deletes them and writes the manifest the recovery tests read.
#
# Needs root, /dev/fuse, ntfs-3g, sleuthkit (istat, icat, fls), attr
# (setfattr/getfattr) and openssl. Never touches a device: image files only.

set -euo pipefail
export LC_ALL=C.UTF-8

for tool in mkntfs ntfs-3g istat icat fls setfattr getfattr openssl sha256sum gzip; do
    command -v "$tool" >/dev/null || { echo "missing tool: $tool" >&2; exit 1; }
done

FX_WORK=$(mktemp -d /tmp/salvora-fixtures.XXXXXX)
FX_MNT=$FX_WORK/mnt
mkdir -p "$FX_MNT"
FX_PID=""
FX_IMG=""

fx_cleanup() {
    if mountpoint -q "$FX_MNT"; then umount "$FX_MNT" || true; fi
    if [[ -n $FX_PID ]]; then wait "$FX_PID" 2>/dev/null || true; fi
    rm -rf "$FX_WORK"
}
trap fx_cleanup EXIT

fx_die() { echo "error: $*" >&2; exit 1; }

# ---------------------------------------------------------------------------
# Deterministic content

# fx_random PATH SIZE SEED: SIZE pseudo-random bytes, the same for the same seed
# (AES-CTR keystream keyed by the seed's hash).
fx_random() {
    local key
    key=$(printf '%s' "$3" | sha256sum | cut -c1-32)
    { openssl enc -aes-128-ctr -nosalt -K "$key" -iv 00000000000000000000000000000000 \
        </dev/zero 2>/dev/null || true; } | head -c "$2" >"$1"
    [[ $(stat -c %s "$1") == "$2" ]] || fx_die "could not write $1"
}

# fx_text PATH SIZE TAG: SIZE bytes of numbered text lines. Every 32-byte line
# names its own byte offset, so a cluster read from the wrong place shows, and
# the result still compresses well.
fx_text() {
    awk -v tag="$3" -v size="$2" 'BEGIN {
        for (off = 0; off < size; off += 32) {
            line = sprintf("%-10.10s %012d .......\n", tag, off)
            printf "%s", (size - off < 32) ? substr(line, 1, size - off) : line
        }
    }' >"$1"
}

# ---------------------------------------------------------------------------
# Volumes

# fx_mkntfs IMG SIZE CLUSTER [mkntfs options...]: a fresh NTFS volume in IMG.
# -T zeroes the creation times so two runs differ only in serial and GUIDs.
fx_mkntfs() {
    local img=$1 size=$2 cluster=$3
    shift 3
    rm -f "$img"
    truncate -s "$size" "$img"
    mkntfs -q -F -f -T -c "$cluster" -L SALVORA "$@" "$img" >/dev/null 2>"$FX_WORK/mkntfs.log" \
        || { cat "$FX_WORK/mkntfs.log" >&2; fx_die "mkntfs failed on $img"; }
}

# fx_mount IMG [options]: mount IMG on $FX_MNT. ntfs-3g stays in the foreground
# (no_detach) so that fx_umount can wait for it to finish writing.
fx_mount() {
    local img=$1 opts=${2:-}
    FX_IMG=$img
    ntfs-3g -o "no_detach${opts:+,$opts}" "$img" "$FX_MNT" >>"$FX_WORK/ntfs-3g.log" 2>&1 &
    FX_PID=$!
    local i
    for i in $(seq 1 100); do
        mountpoint -q "$FX_MNT" && return 0
        kill -0 "$FX_PID" 2>/dev/null || break
        sleep 0.1
    done
    tail -20 "$FX_WORK/ntfs-3g.log" >&2
    fx_die "could not mount $img"
}

# fx_umount: unmount and wait until the driver has written everything back.
fx_umount() {
    sync
    umount "$FX_MNT"
    wait "$FX_PID" || fx_die "ntfs-3g exited with an error on $FX_IMG"
    FX_PID=""
}

# ---------------------------------------------------------------------------
# The ledger of files to delete. Paths are relative to the volume root.

FX_LEDGER=$FX_WORK/ledger.tsv
FX_DIRS=$FX_WORK/dirs.tsv
FX_DELETE=$FX_WORK/delete.lst

fx_begin() { : >"$FX_LEDGER"; : >"$FX_DIRS"; : >"$FX_DELETE"; }

fx_folder_of() { # /a/b/c.txt -> /a/b ; /c.txt -> /
    local d
    d=$(dirname "/$1")
    printf '%s' "$d"
}

# fx_note PATH KIND: remember a live file that will be deleted. ntfs-3g gives
# the MFT record number as the inode number.
fx_note() {
    local rel=$1 kind=$2 f=$FX_MNT/$1
    [[ -f $f ]] || fx_die "no such file to note: $rel"
    local rec size sum short
    rec=$(stat -c %i "$f")
    rec=$((rec & 0xFFFFFFFFFFFF))
    size=$(stat -c %s "$f")
    sum=$(sha256sum <"$f" | cut -d' ' -f1)
    short=$(getfattr --only-values -n system.ntfs_dos_name "$f" 2>/dev/null || true)
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$rec" "$(basename "$rel")" "$(fx_folder_of "$rel")" \
        "$size" "$sum" "$kind" "$short" >>"$FX_LEDGER"
    printf '%s\n' "$rel" >>"$FX_DELETE"
}

# fx_note_dir PATH: a folder that will be deleted with everything in it.
fx_note_dir() {
    local rel=$1 rec
    rec=$(stat -c %i "$FX_MNT/$rel")
    printf '%s\t%s\t%s\n' "$((rec & 0xFFFFFFFFFFFF))" "$(basename "$rel")" "$(fx_folder_of "$rel")" >>"$FX_DIRS"
    printf '%s\n' "$rel" >>"$FX_DELETE"
}

# fx_dos_name PATH SHORT: give a file a DOS (8.3) name. Without this ntfs-3g
# writes a single POSIX-namespace name; with it the long name becomes Win32
# and a second $FILE_NAME in the DOS namespace is added (or one Win32&DOS
# name when the short name equals the long one).
fx_dos_name() { setfattr -n system.ntfs_dos_name -v "$2" "$FX_MNT/$1"; }

# fx_data_line IMG OFFSET REC: istat's line for the unnamed $DATA attribute.
fx_data_line() {
    istat -o "$2" "$1" "$3" 2>/dev/null | grep -E '^Type: \$DATA \(128-[0-9]+\) +Name: N/A' || true
}

# fx_is_free IMG OFFSET REC: whether the record's in-use flag is clear.
fx_is_free() {
    local text
    text=$(istat -o "$2" "$1" "$3")
    [[ $text == *$'\nNot Allocated'* ]]
}

# fx_raw_is_free IMG OFFSET REC: the same from the record header itself, for
# records The Sleuth Kit will not decode. Reads the boot sector for the $MFT
# position and record size, and checks the record names itself (offset 44),
# which holds only while REC lies in the first $MFT extent.
fx_raw_is_free() {
    local img=$1 base=$(($2 * 512)) rec=$3
    u() { od -An -t "u$3" -j $(($1 + $2)) -N "$3" "$img" | tr -d ' '; }
    local bps spc cs mftlcn cpr rs at
    bps=$(u "$base" 11 2); spc=$(u "$base" 13 1); cs=$((bps * spc))
    mftlcn=$(u "$base" 48 8)
    cpr=$(od -An -t d1 -j $((base + 64)) -N 1 "$img" | tr -d ' ')
    if ((cpr > 0)); then rs=$((cpr * cs)); else rs=$((1 << -cpr)); fi
    at=$((base + mftlcn * cs + rec * rs))
    [[ $(head -c $((at + 4)) "$img" | tail -c 4) == FILE ]] || fx_die "record $rec: no FILE signature"
    [[ $(u "$at" 44 4) == "$rec" ]] || fx_die "record $rec: not in the first \$MFT extent"
    (($(u "$at" 22 2) % 2 == 0))
}

# fx_run_count IMG OFFSET REC: how many separate allocated runs the unnamed
# $DATA of REC has (holes not counted).
fx_run_count() {
    istat -o "$2" "$1" "$3" | awk '
        /^Type: \$DATA \(128-[0-9]+\) +Name: N\/A/ { on = 1; next }
        /^Type: / { on = 0 }
        on { for (i = 1; i <= NF; i++) { c = $i + 0
                 if (c != 0 && c != prev + 1) runs++
                 prev = c } }
        END { print runs + 0 }'
}

# fx_finish IMG: fill in the resident column with istat while the files are
# still live, then delete everything noted and unmount. The volume must be
# mounted on entry.
fx_finish() {
    local img=$1
    fx_umount

    local rows=$FX_WORK/rows.tsv
    : >"$rows"
    local rec fname folder size sum kind short line res
    while IFS=$'\t' read -r rec fname folder size sum kind short; do
        line=$(fx_data_line "$img" 0 "$rec")
        case $line in
            *Non-Resident*) res=0 ;;
            *Resident*) res=1 ;;
            *) # istat could not decode it (see tsk_limit): go by what was written
                case $kind in nonresident*) res=0 ;; resident*) res=1 ;; *) res="" ;; esac ;;
        esac
        printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$rec" "$fname" "$folder" "$size" "$sum" "$res" "$kind" "$short" >>"$rows"
    done <"$FX_LEDGER"

    # Delete last: ntfs-3g hands out the lowest free record to the next file
    # it creates, so anything created after a delete may take its record.
    fx_mount "$img"
    local rel
    while read -r rel; do
        rm -rf -- "${FX_MNT:?}/$rel"
    done <"$FX_DELETE"
    fx_umount
}

# fx_publish NAME DISK OUTDIR OFFSET_SECTORS: write NAME.manifest.tsv,
# NAME.dirs.tsv, NAME.fls_rd.txt and NAME.img.gz (or leave the raw image when
# OUTDIR/NAME.img is wanted: set FX_RAW=1), after checking every noted record
# is free, listed by fls -rd and (unless its kind says "tsk_limit") gives the
# same bytes through icat.
fx_publish() {
    local name=$1 disk=$2 out=$3 off=${4:-0}
    local rows=$FX_WORK/rows.tsv manifest=$out/$name.manifest.tsv
    fls -rd -o "$off" "$disk" >"$out/$name.fls_rd.txt"

    {
        printf 'record\tname\tfolder\tsize\tsha256\tresident\tkind\tshort_name\n'
        sort -n -k1,1 "$rows"
    } >"$manifest"

    if [[ -s $FX_DIRS ]]; then
        { printf 'record\tname\tfolder\n'; sort -n -k1,1 "$FX_DIRS"; } >"$out/$name.dirs.tsv"
    else
        rm -f "$out/$name.dirs.tsv"
    fi

    local rec fname folder size sum res kind short got
    while IFS=$'\t' read -r rec fname folder size sum res kind short; do
        case $kind in
            *tsk_limit*)
                fx_raw_is_free "$disk" "$off" "$rec" || fx_die "$name: record $rec ($fname) is still in use"
                continue ;;
        esac
        fx_is_free "$disk" "$off" "$rec" || fx_die "$name: record $rec ($fname) is still in use"
        grep -qE "\* $rec(-[0-9]+-[0-9]+)?:"$'\t' "$out/$name.fls_rd.txt" \
            || fx_die "$name: fls -rd does not list record $rec ($fname)"
        got=$(icat -o "$off" "$disk" "$rec" | sha256sum | cut -d' ' -f1)
        [[ $got == "$sum" ]] || fx_die "$name: icat of record $rec ($fname) differs from the original"
    done <"$rows"
    while IFS=$'\t' read -r rec fname folder; do
        fx_is_free "$disk" "$off" "$rec" || fx_die "$name: folder record $rec ($fname) is still in use"
    done <"$FX_DIRS"

    if [[ ${FX_RAW:-0} == 1 ]]; then
        cp --sparse=always "$disk" "$out/$name.img"
    else
        gzip -9 -n -c "$disk" >"$out/$name.img.gz"
    fi
    echo "$name: $(($(wc -l <"$rows"))) deleted files, $(($(wc -l <"$FX_DIRS"))) deleted folders"
}
