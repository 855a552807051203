#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the Windows build under Wine: the core test suite, then salvora-cli.exe
# on fixture images exposed as drives, against the Linux build's output.
#   run.sh LINUX_BUILD WINDOWS_BUILD [JOBS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
LINUX_BUILD=$(cd "$1" && pwd)
WIN_BUILD=$(cd "$2" && pwd)
JOBS=${3:-$(nproc)}
source "$here/wine_env.sh"

cache="$WIN_BUILD/fixtures"
"$here/unpack_fixtures.sh" "$cache"

# Drives and the volumes they show: ntfs-3g fixtures with 512-byte to
# 64 KiB clusters and a fragmented MFT, and a volume Windows made.
drives=(
    "X $cache/c4096.img"
    "W $cache/c512.img"
    "V $cache/c65536.img"
    "U $cache/fragmented_mft.img"
    "T $cache/go-ntfs_test.ntfs.dd"
)

wine_prefix_init
wine_server_stop
wine_unmap_drives
for d in "${drives[@]}"; do
    set -- $d
    [ -f "$2" ] && wine_map_drive "$1" "$2"
done
trap wine_server_stop EXIT
wine_server_start

# The core tests that read a drive find it here.
export SALVORA_TEST_DRIVE=X: SALVORA_TEST_DRIVE_IMAGE="Z:$cache/c4096.img"
# Left to the Linux run: tests that need what Wine lacks (symbolic links,
# sha256sum through a shell), that lean on /bin/sh ('*' in single quotes,
# "cd DIR && ..." across drives), or that spell paths the POSIX way ('/'
# where Windows paths take '\', a program without ".exe").
linux_only=(
    MakeUniqueName.SkipsTakenNames AttributeList.RealFragmentedFileComesTogetherFromItsExtents
    RecoverCli.NamePatternIgnoresCase IdentifyCommand.RenameReportsEachOutcome
    JoinPath.RootFolderGetsOneSeparator RecoverIntoFolder.TakenNameGetsNumberAndOldFileStays
    RecoverCli.AllAsJson FoldersFixture.CliKeepFoldersAndFilters
)
# Left out by name where each test has its own ctest entry, and by the
# tests' own filter where a few processes share them out (SALVORA_TEST_SHARDS).
skip_pattern="^($(IFS='|'; echo "${linux_only[*]//./\\.}"))\$"
export GTEST_FILTER="-$(IFS=':'; echo "${linux_only[*]}")"
echo "windows: core tests under Wine"
fail=0
# A test whose process Wine fails to start under load (a failure in a tenth
# of a second with no output at all) gets one more run; a test that fails
# by its own checks fails both.
(cd "$WIN_BUILD" && ctest --output-on-failure -j "$JOBS" -E "$skip_pattern" --repeat until-pass:2) || fail=1

cli_linux="$LINUX_BUILD/src/cli/salvora-cli"
cli_win="$WIN_BUILD/src/cli/salvora-cli.exe"
out="$WIN_BUILD/wine-checks"
rm -rf "$out"
mkdir -p "$out"
for d in "${drives[@]}"; do
    set -- $d
    [ -f "$2" ] || continue
    name=$(basename "$2")
    "$cli_linux" scan "$2" --csv >"$out/$name.linux.csv"
    # Standard output is in text mode on Windows: lines end in CR LF.
    "$WINE" "$cli_win" scan "$1:" --csv </dev/null | tr -d '\r' >"$out/$name.wine.csv"
    if [ "$(wc -l <"$out/$name.linux.csv")" -lt 2 ]; then
        echo "windows: scan $1: ($name): the Linux build lists nothing" >&2
        fail=1
    elif cmp -s "$out/$name.linux.csv" "$out/$name.wine.csv"; then
        echo "windows: scan $1: ($name) lists the same $(($(wc -l <"$out/$name.linux.csv") - 1)) deleted files as Linux"
    else
        echo "windows: scan $1: ($name) differs from the Linux build:" >&2
        diff "$out/$name.linux.csv" "$out/$name.wine.csv" | head -20 >&2 || true
        fail=1
    fi
done

# Recovery from a drive: byte-identical files with their modification times,
# and never onto the scanned drive itself.
image="$cache/c4096.img"
rm -rf "$out/linux-rec" "$out/wine-rec"
mkdir -p "$out/linux-rec" "$out/wine-rec"
"$cli_linux" recover "$image" --to "$out/linux-rec" --all --keep-times >/dev/null 2>&1 || true
"$WINE" "$cli_win" recover X: --to "Z:$out/wine-rec" --all --keep-times </dev/null >/dev/null 2>&1 || true
listing() { (cd "$1" && find . -type f -printf '%P\t%s\t%TY-%Tm-%Td %TH:%TM:%TS\n' | sort); }
files=$(listing "$out/linux-rec" | wc -l)
if [ "$files" -lt 2 ]; then
    echo "windows: recover X:: the Linux build recovered nothing" >&2
    fail=1
elif diff -r "$out/linux-rec" "$out/wine-rec" >/dev/null && diff <(listing "$out/linux-rec") <(listing "$out/wine-rec") >/dev/null; then
    echo "windows: recover X: writes the same $files files, byte for byte and with their modification times, as Linux"
else
    echo "windows: recover X: differs from the Linux build:" >&2
    diff -r "$out/linux-rec" "$out/wine-rec" | head -5 >&2 || true
    diff <(listing "$out/linux-rec") <(listing "$out/wine-rec") | head -10 >&2 || true
    fail=1
fi
set +e
"$WINE" "$cli_win" recover X: --to 'X:\' --all </dev/null >/dev/null 2>"$out/refused.txt"
status=$?
set -e
if [ "$status" = 1 ] && [ -z "$(ls -A "$WIN_BUILD/drives/x")" ]; then
    echo "windows: recover X: --to X:\\ is refused, nothing written"
else
    echo "windows: recover X: --to X:\\ was not refused (exit $status)" >&2
    fail=1
fi
exit $fail
