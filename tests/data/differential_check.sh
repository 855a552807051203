#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Differential check of salvora-cli against The Sleuth Kit on a fresh volume.
# Builds an NTFS volume with mkntfs and the ntfs-3g FUSE driver, fills it with
# random files (sizes from 0 bytes to megabytes, odd and long names, deep
# folders, alternate data streams, sparse, hard-linked, fragmented and
# compressed files), deletes a random part of it (whole folders too), maybe
# writes new files over the freed space, unmounts, then compares
# `salvora-cli scan --csv --streams` and `recover --all --streams` with
# fls/istat/icat and with what was written. Prints one DIFF line per
# disagreement; exits 1 if there was any. Not run by the test suite.
#
# Usage: sudo tests/data/differential_check.sh SEED [CLUSTER [SIZE_MIB [SECTOR [REUSE]]]]
#   CLUSTER 512|1024|4096|65536, SIZE_MIB volume size, SECTOR 512|4096,
#   REUSE 0|1. mkntfs has no option for the MFT record size: it follows the
#   sector size (1024 bytes, 4096 with 4096-byte sectors).
#   Unset parameters are picked from the seed.
# Environment: CLI (default build/src/cli/salvora-cli), DIFF_DIR (default
# /var/tmp/salvora-differential: images and results, never under the repository),
# KEEP=1 keeps the image.

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=fixture_lib.sh
source "$HERE/fixture_lib.sh"

SEED=${1:?usage: differential_check.sh SEED [CLUSTER [SIZE_MIB [SECTOR [REUSE]]]]}
clusters=(512 1024 4096 65536)
CLUSTER=${2:-${clusters[$((SEED % 4))]}}
if [[ -n ${3:-} ]]; then SIZE_MIB=$3
else
    case $CLUSTER in 65536) SIZE_MIB=$((64 + SEED * 37 % 200)) ;; *) SIZE_MIB=$((4 + SEED * 13 % 60)) ;; esac
fi
SECTOR=${4:-512}
REUSE=${5:-$((SEED / 4 % 2))}
CLI=${CLI:-$HERE/../../build/src/cli/salvora-cli}
DIFF_DIR=${DIFF_DIR:-/var/tmp/salvora-differential}
[[ -x $CLI ]] || fx_die "no salvora-cli at $CLI"

RUN=$DIFF_DIR/seed$SEED-c$CLUSTER-s$SECTOR
mkdir -p "$RUN"
IMG=$RUN/vol.img
TRUTH=$RUN/truth.json
echo "seed $SEED: cluster $CLUSTER, $SIZE_MIB MiB, sector $SECTOR, reuse $REUSE"

opts=(-s "$SECTOR")
fx_mkntfs "$IMG" "${SIZE_MIB}M" "$CLUSTER" "${opts[@]}"
mopts=streams_interface=xattr
((CLUSTER <= 4096)) && mopts+=,compression
fx_mount "$IMG" "$mopts"
python3 "$HERE/differential_check.py" populate "$FX_MNT" "$SEED" "$CLUSTER" $((SIZE_MIB << 20)) "$TRUTH"
fx_umount
fx_mount "$IMG" "$mopts"
python3 "$HERE/differential_check.py" delete "$FX_MNT" "$SEED" "$TRUTH" "$REUSE"
fx_umount

status=0
python3 "$HERE/differential_check.py" compare "$IMG" "$CLI" "$TRUTH" "$RUN" | tee "$RUN/result.txt" || status=1
[[ ${KEEP:-0} == 1 ]] || rm -f "$IMG"
exit $status
