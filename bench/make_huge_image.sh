#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds, once, the ten-million-record benchmark volume from the
# million-record one (make_big_image.sh): a sparse copy of big.img whose MFT
# grow_mft extends by copies of its own records, renumbered consistently.
# Checked by The Sleuth Kit before it is kept: fsstat must see the whole MFT,
# fls must list the root, and istat must give the names salvora-cli scan
# finds for sampled records of every copy.
# Usage: make_huge_image.sh BUILD_DIR [DIR]   (default /var/tmp/salvora-bench;
#        SALVORA_HUGE_COPIES, default 10)
set -euo pipefail

BUILD=$(cd "${1:?usage: make_huge_image.sh BUILD_DIR [DIR]}" && pwd)
DIR=${2:-/var/tmp/salvora-bench}
COPIES=${SALVORA_HUGE_COPIES:-10}
SRC=$DIR/big.img
OUT=$DIR/huge.img
STAMP_TEXT="salvora huge image v1 copies=$COPIES of $(cat "$SRC.stamp" 2>/dev/null || echo none)"

if [ -f "$OUT" ] && [ -f "$OUT.stamp" ] && [ "$(cat "$OUT.stamp")" = "$STAMP_TEXT" ]; then
    echo "huge image present in $DIR"
    exit 0
fi
[ -f "$SRC.stamp" ] || { echo "make_huge_image.sh: $SRC is not built yet" >&2; exit 1; }
for tool in fsstat fls istat; do
    command -v "$tool" >/dev/null || { echo "make_huge_image.sh: $tool is missing" >&2; exit 1; }
done

rm -f "$OUT" "$OUT.stamp" "$OUT.tmp"
trap 'rm -f "$OUT.tmp"' EXIT
echo "making $OUT: $COPIES copies of the records of $SRC"
cp --sparse=always "$SRC" "$OUT.tmp"
"$BUILD/bench/grow_mft" "$OUT.tmp" "$COPIES"

records=$(fsstat "$OUT.tmp" | awk '/^Range: / { print $4 + 1; exit }')
per=$((records / COPIES))
echo "fsstat: $records MFT records"
[ "$records" -ge $((COPIES * 1000000)) ] || { echo "fsstat sees $records records" >&2; exit 1; }
# grep reads to the end (no -q): under pipefail, the writer cut off by an
# early exit would fail the check.
fls "$OUT.tmp" 5 | grep 'd0000' > /dev/null || { echo "fls does not list the root" >&2; exit 1; }

# Every 199,999th deleted file the scan finds: istat must name it alike.
checked=0
while IFS=, read -r record name; do
    istat "$OUT.tmp" "$record" | grep -F "Name: $name" > /dev/null || { echo "istat $record is not $name" >&2; exit 1; }
    checked=$((checked + 1))
done < <("$BUILD/src/cli/salvora-cli" scan --csv "$OUT.tmp" | awk -F, 'NR > 1 && NR % 199999 == 2 { print $1 "," $3 }')
[ "$checked" -ge "$COPIES" ] || { echo "only $checked records sampled" >&2; exit 1; }
echo "istat agrees with the scan on $checked sampled records ($per records a copy)"

mv "$OUT.tmp" "$OUT"
trap - EXIT
echo "$STAMP_TEXT" > "$OUT.stamp"
echo "huge image ready in $DIR"
