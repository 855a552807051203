# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the Windows test scripts: a Wine prefix of our own inside the
# Windows build tree, and NTFS images exposed in it as drives.
#   WIN_BUILD   the Windows build tree (must be set before sourcing)

WINE=${WINE:-$(command -v wine64 || echo /usr/lib/wine/wine64)}
WINESERVER=${WINESERVER:-$(command -v wineserver || echo /usr/lib/wine/wineserver)}
export WINEPREFIX="$WIN_BUILD/wineprefix"
export WINEDEBUG=-all
# No Mono or Gecko: with them missing, Wine would ask to download them.
export WINEDLLOVERRIDES="mscoree,mshtml="
# Nothing here needs a display; keep Wine from looking for one.
unset DISPLAY WAYLAND_DISPLAY

wine_prefix_init() {
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        echo "windows: creating the Wine prefix $WINEPREFIX"
        "$WINE" wineboot --init >/dev/null 2>&1 || true
        "$WINESERVER" -w
    fi
    [ -f "$WINEPREFIX/system.reg" ] || { echo "windows: Wine prefix not created" >&2; return 1; }
}

# wine_map_drive LETTER IMAGE: drive LETTER: shows IMAGE as its volume.
# "x:" is the drive's root folder (an empty one: GetLogicalDrives and
# GetDriveTypeW see the drive through it), "x::" the device behind "\\.\X:".
# Wine reads these links when its server starts, so the server must be down.
wine_map_drive() {
    local letter image root
    letter=$(printf '%s' "$1" | tr 'A-Z' 'a-z')
    image=$(readlink -f "$2")
    root="$WIN_BUILD/drives/$letter"
    mkdir -p "$root"
    ln -sfn "$root" "$WINEPREFIX/dosdevices/$letter:"
    ln -sfn "$image" "$WINEPREFIX/dosdevices/$letter::"
}

wine_unmap_drives() {
    rm -f "$WINEPREFIX"/dosdevices/[d-y]: "$WINEPREFIX"/dosdevices/[d-y]::
}

# The server holds on to the pipes of whoever started it, so a test runner
# reading a child's output would wait for the server to leave. Started here,
# persistent, and warmed up once, it is nobody's child.
wine_server_start() {
    "$WINESERVER" -k 2>/dev/null || true
    "$WINESERVER" -p
    "$WINE" cmd /c exit </dev/null >/dev/null 2>&1
}

wine_server_stop() {
    "$WINESERVER" -k 2>/dev/null || true
}
