#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Unpacks the fixture archives the core tests name into a test cache, under
# the names they look for (tests/core/fixtures.cpp): the Windows test binary
# has no gzip or tar to do it itself.
#   unpack_fixtures.sh CACHE_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
data="$here/../data"
shared="${SALVORA_SHARED_TESTDATA:-$here/../../../shared/testdata}/ntfs"
cache=$1
mkdir -p "$cache"
# The archives named in the tests: "c4096.img.gz", "shared:go-ntfs_test.ntfs.dd.gz".
# Some tests build the name from a fixture's stem, so every archive of
# tests/data is unpacked too; the shared ones only where a test names them.
names=$( (grep -ohE '"(shared:)?[A-Za-z0-9_./-]+\.(gz|tgz)"' "$here"/../core/*.cpp | tr -d '"'
    cd "$data" && shopt -s nullglob && printf '%s\n' *.gz *.tgz) | sort -u)
for n in $names; do
    case $n in
    shared:*) src="$shared/${n#shared:}" ;;
    *) src="$data/$n" ;;
    esac
    [ -f "$src" ] || continue
    name=$(basename "$src")
    case $name in
    *.tar.gz | *.tgz)
        dir="$cache/$name.d"
        [ -d "$dir" ] && continue
        rm -rf "$dir.part"
        mkdir -p "$dir.part"
        # GNU tar keeps the holes of sparse members.
        tar -xzf "$src" -C "$dir.part"
        mv "$dir.part" "$dir"
        ;;
    *.gz)
        out="$cache/${name%.gz}"
        [ -e "$out" ] && continue
        # Keep zero runs as holes: some images are gigabytes of mostly nothing.
        gzip -dc "$src" | cp --sparse=always /dev/stdin "$out.part"
        mv "$out.part" "$out"
        ;;
    esac
done
