#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# What The Sleuth Kit and libvshadow's own tools say about the shadow copies
# of a shared test volume, for tests/core/shadow_copy_test.cpp to compare
# with. Run as root (vshadowmount is a FUSE file system); needs
# libvshadow-utils, sleuthkit, coreutils.
#   ./make_vss_oracle.sh ARCHIVE MEMBER SECTOR NAME
# e.g. ./make_vss_oracle.sh ../../../shared/testdata/ntfs/ntfs-samples_ntfs.tgz ntfs.raw 2048 ntfs-samples_ntfs
# writes vss/NAME.*:
#   snapshots.jsonl       vshadowinfo's stores as number, created (UTC, ISO 8601), size
#   live.files.tsv        record<TAB>path of each file in use on the volume (fls -ru -F -p)
#   vssN.files.tsv        the same in snapshot N
#   vssN.deleted.tsv      record<TAB>path of each deleted file in snapshot N (fls -rd -F -p)
#   vssN.sha256.tsv       record<TAB>SHA-256 of icat over snapshot N, for every file
#                         the snapshot holds that the volume has no more
set -eu
archive=$1 member=$2 sector=$3 name=$4
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'umount "$work/vss" 2>/dev/null || true; rm -rf "$work"' EXIT
case "$archive" in
  *.tgz|*.tar.gz) tar xzf "$archive" -C "$work" "$member" ;;
  *.gz) gunzip -c "$archive" > "$work/$member" ;;
esac
image=$work/$member
offset=$((sector * 512))
out=$here/vss
mkdir -p "$out" "$work/vss"

# "Creation time : Jul 25, 2020 12:26:04.398924700 UTC" -> ISO 8601, 7 decimals.
vshadowinfo -o "$offset" "$image" | awk -v q='"' '
  /^Store:/ { n = $2 }
  /Creation time/ { sub(/.*: /, ""); t = $0 }
  /Volume size/ { match($0, /\(([0-9]+) bytes\)/); s = substr($0, RSTART + 1, RLENGTH - 8)
                  cmd = "date -u -d " q substr(t, 1, index(t, ".") - 1) " UTC" q " +%Y-%m-%dT%H:%M:%S"
                  cmd | getline iso; close(cmd)
                  frac = substr(t, index(t, ".") + 1, 7)
                  printf "{\"number\":%d,\"created\":\"%s.%sZ\",\"size\":%s}\n", n, iso, frac, s }' \
  > "$out/$name.snapshots.jsonl"

# Files only (-F), no alternate data streams (a ':' in the name).
files() { fls -F -p "$@" | awk -F'\t' '$2 !~ /:/ { split($1, a, " "); split(a[2], b, "-"); print b[1] "\t" $2 }' | sort; }
files -ru -o "$sector" "$image" > "$out/$name.live.files.tsv"
vshadowmount -o "$offset" "$image" "$work/vss"
for vss in "$work"/vss/vss*; do
  n=$(basename "$vss")
  files -ru "$vss" > "$out/$name.$n.files.tsv"
  files -rd "$vss" > "$out/$name.$n.deleted.tsv"
  comm -23 "$out/$name.$n.files.tsv" "$out/$name.live.files.tsv" | while IFS=$(printf '\t') read -r rec path; do
    printf '%s\t%s\n' "$rec" "$(icat "$vss" "$rec" | sha256sum | cut -d' ' -f1)"
  done > "$out/$name.$n.sha256.tsv"
done
