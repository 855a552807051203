#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
#
# attrlist.img.gz: a deleted file so fragmented that its run list no longer
# fits its MFT record, so its $DATA continues in extension records named by
# an $ATTRIBUTE_LIST. Made by writing on a 4096-byte-cluster volume
# a file whose every other cluster is a hole. Run as root (FUSE): bash tests/data/make_attrlist_fixture.sh
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
OUT=$HERE
# shellcheck source=fixture_lib.sh
source "$HERE/fixture_lib.sh"
IMG=$FX_WORK/attrlist.img
M=$FX_MNT

fx_begin
fx_mkntfs "$IMG" 16M 4096
fx_mount "$IMG"
# Every other 4 KiB of the file is a hole: 700 data runs with 699 holes
# between them, 1399 runs in all, more than a 1 KiB record can hold.
python3 - "$M/scattered.bin" <<'PY'
import hashlib, os, sys
fd = os.open(sys.argv[1], os.O_WRONLY | os.O_CREAT, 0o644)
for k in range(700):
    block = hashlib.sha256(b"scattered-%d" % k).digest() * 128  # 4096 bytes
    os.pwrite(fd, block, k * 8192)
os.close(fd)
PY
fx_text "$M/after.txt" 3000 after
fx_umount

fx_mount "$IMG"
rec=$(stat -c %i "$M/scattered.bin")
fx_umount
echo "scattered.bin: record $rec, $(fx_run_count "$IMG" 0 "$rec") runs"
info=$(istat "$IMG" "$rec")
[[ $info == *"\$ATTRIBUTE_LIST"* ]] || fx_die "attrlist: scattered.bin has no \$ATTRIBUTE_LIST"

fx_mount "$IMG"
# The Sleuth Kit does not follow the attribute list of a freed record: its
# icat gives other bytes, so the manifest hash is the oracle (tsk_limit).
fx_note scattered.bin nonresident,sparse,attribute_list,tsk_limit
fx_note after.txt nonresident
fx_finish "$IMG"
fx_publish attrlist "$IMG" "$OUT"
