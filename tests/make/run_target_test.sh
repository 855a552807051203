#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# `make run`: the window on samples/demo.img (or SOURCE) when there is a
# display, the command-line scan of it when there is none. Stand-ins for the
# two programs record how they were started; `-o build` keeps make from
# building anything.
#   run_target_test.sh SOURCE_DIR
set -eu
src=$1
fake=$(mktemp -d)
trap 'rm -rf "$fake"' EXIT
mkdir -p "$fake/src/ui" "$fake/src/cli"
printf '#!/bin/sh\necho window "$@"\n' >"$fake/src/ui/salvora"
printf '#!/bin/sh\necho cli "$@"\n' >"$fake/src/cli/salvora-cli"
chmod +x "$fake/src/ui/salvora" "$fake/src/cli/salvora-cli"

fail=0
check() {  # EXPECTED ENVIRONMENT [MAKE ARGUMENTS...]
    want=$1 environment=$2
    shift 2
    got=$(env -u DISPLAY -u WAYLAND_DISPLAY $environment make -s --no-print-directory -C "$src" -o build \
        run BUILD="$fake" "$@" 2>&1 | tail -n 1) || true
    if [ "$got" = "$want" ]; then echo "ok: $want"; else echo "FAIL: wanted '$want', got '$got'" >&2; fail=1; fi
}
check "window samples/demo.img" DISPLAY=:1
check "window samples/demo.img" WAYLAND_DISPLAY=wayland-0
check "window other.img#2" DISPLAY=:1 SOURCE=other.img#2
check "cli scan samples/demo.img" ""
check "cli scan other.img" "" SOURCE=other.img
exit $fail
