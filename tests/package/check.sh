#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian package made by `make package` on this machine, checks
# it as a user would meet it, and removes it again (also when a check fails).
#   check.sh [salvora_VERSION_ARCH.deb]
# Fails on any lintian error; lintian's warnings are printed, not fatal.
set -euo pipefail
cd "$(dirname "$0")/../.."
SUDO=""; [ "$(id -u)" = 0 ] || SUDO=sudo
export DEBIAN_FRONTEND=noninteractive

deb=${1:-}
if [ -z "$deb" ]; then
    debs=(salvora_*.deb)
    [ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || { echo "check.sh: want one salvora_*.deb here, found: ${debs[*]}" >&2; exit 1; }
    deb=${debs[0]}
fi
deb=$(realpath "$deb")
work=$(mktemp -d)
installed=0
cleanup() {
    if [ $installed = 1 ]; then $SUDO apt-get purge -y -q salvora >/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "== $*"; }

version=$(dpkg-deb -f "$deb" Version)
app=org.salvora.Salvora

step "control fields"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# dpkg-shlibdeps names the libraries the programs are linked against.
for lib in libc6 libstdc++6 libqt6widgets6 libqt6gui6 libqt6core6; do
    grep -q "\b$lib\b" <<<"$depends" || fail "Depends lacks $lib"
done

step "lintian"
# --fail-on error: warnings and infos are reported, errors fail the run.
lintian --fail-on error --info --tag-display-limit 0 "$deb" | tee "$work/lintian.txt" || fail "lintian reports errors"
echo "lintian: $(grep -c '^E:' "$work/lintian.txt" || true) errors, $(grep -c '^W:' "$work/lintian.txt" || true) warnings"

step "install"
$SUDO apt-get install -y -q "$deb" >/dev/null
installed=1

step "files in their places"
dpkg -L salvora >"$work/files.txt"
expected=(
    /usr/bin/salvora
    /usr/bin/salvora-cli
    /usr/share/applications/$app.desktop
    /usr/share/metainfo/$app.metainfo.xml
    /usr/share/polkit-1/actions/$app.policy
    /usr/share/icons/hicolor/scalable/apps/salvora.svg
    /usr/share/man/man1/salvora-cli.1.gz
    /usr/share/man/man1/salvora.1.gz
    /usr/share/bash-completion/completions/salvora-cli
    /usr/share/doc/salvora/copyright
    /usr/share/doc/salvora/changelog.gz
)
for size in 16 22 24 32 48 64 128 256; do expected+=("/usr/share/icons/hicolor/${size}x${size}/apps/salvora.png"); done
for f in "${expected[@]}"; do
    grep -qx "$f" "$work/files.txt" || fail "dpkg -L salvora lacks $f"
    [ -e "$f" ] || fail "$f is listed but missing"
done
if grep -v -E '^/(\.|usr(/(bin|share)(/.*)?)?)$' "$work/files.txt"; then fail "files outside /usr/bin and /usr/share"; fi
# Every shared library the programs need is there once the package is.
for exe in /usr/bin/salvora /usr/bin/salvora-cli; do
    if ldd "$exe" | grep -q "not found"; then fail "$exe: $(ldd "$exe" | grep 'not found')"; fi
done
file_size() { stat -c %s "$1"; }
[ "$(file_size /usr/share/icons/hicolor/256x256/apps/salvora.png)" -gt 1000 ] || fail "256 px icon looks empty"
grep -q "<svg" /usr/share/icons/hicolor/scalable/apps/salvora.svg || fail "salvora.svg is no SVG"

step "salvora-cli --version"
got=$(salvora-cli --version)
[ "$got" = "salvora-cli $version" ] || fail "salvora-cli --version says '$got', the package is $version"

step "salvora-cli scan on a fixture"
gzip -dc tests/data/c4096.img.gz >"$work/c4096.img"
salvora-cli scan "$work/c4096.img" --csv >"$work/scan.csv"
# The deleted files' record numbers, as the fixture's manifest lists them.
tail -n +2 tests/data/c4096.manifest.tsv | cut -f1 | sort -n >"$work/want.txt"
tail -n +2 "$work/scan.csv" | cut -d, -f1 | sort -n >"$work/got.txt"
diff "$work/want.txt" "$work/got.txt" || fail "installed salvora-cli scan lists other records than the manifest"
echo "$(wc -l <"$work/got.txt") deleted files found"

step "desktop-file-validate"
desktop-file-validate /usr/share/applications/$app.desktop
grep -qx "Name\[zh_CN\]=.*" /usr/share/applications/$app.desktop || fail "no Name[zh_CN]"
grep -qx "Categories=System;Utility;" /usr/share/applications/$app.desktop || fail "categories"

step "appstreamcli validate --no-net"
appstreamcli validate --no-net /usr/share/metainfo/$app.metainfo.xml
grep -q "<release version=\"$version\"" /usr/share/metainfo/$app.metainfo.xml || fail "metainfo release is not $version"

step "polkit action"
policy=/usr/share/polkit-1/actions/$app.policy
grep -q ">/usr/bin/salvora</annotate>" "$policy" || fail "exec.path is not /usr/bin/salvora"
grep -q "<allow_active>auth_admin_keep</allow_active>" "$policy" || fail "not auth_admin_keep"
if command -v pkaction >/dev/null && pkaction --action-id "$app.run-as-admin" >/dev/null 2>&1; then
    pkaction --action-id "$app.run-as-admin" --verbose
fi

step "man -l"
for page in salvora-cli salvora; do
    out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l /usr/share/man/man1/$page.1.gz 2>&1 >/dev/null)
    [ -z "$out" ] || fail "man $page: $out"
    LC_ALL=C.UTF-8 MANWIDTH=80 man -l /usr/share/man/man1/$page.1.gz | grep -q "^NAME" || fail "man $page renders no NAME"
done

step "bash completion"
completion=$(bash -c '
    source /usr/share/bash-completion/bash_completion
    source /usr/share/bash-completion/completions/salvora-cli
    COMP_WORDS=(salvora-cli recover img --k); COMP_CWORD=3; COMP_LINE="salvora-cli recover img --k"; COMP_POINT=${#COMP_LINE}
    _salvora_cli salvora-cli --k recover
    echo "${COMPREPLY[*]}"')
[ "$completion" = "--keep-times" ] || fail "completion of 'recover img --k' gave '$completion'"

step "remove"
$SUDO apt-get purge -y -q salvora >/dev/null
installed=0
[ ! -e /usr/bin/salvora ] && [ ! -e /usr/bin/salvora-cli ] || fail "programs left after removal"
echo "package $version: all checks passed"
