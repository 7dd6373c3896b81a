#!/usr/bin/env bash
# The real program read as a screen reader reads it: in a real X server (Xvfb), on a private D-Bus
# session (dbus-run-session) with the accessibility bus, Qt's bridge turned on, and a client in
# Python over pyatspi (atspi_window.py, which starts the bus launcher and the program, says what it
# checks, and stops both by their ids). Debian's /usr/bin/python3 runs the client: its gi and
# pyatspi are Debian's packages, which another interpreter on PATH need not see.
# Usage (in a display of its own, as with_xvfb.sh gives): atspi_window.sh orlimar
set -euo pipefail
program=$1
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d)
session_pid=""
# Every process below pid, deepest first, by its id (from /proc: "PID (NAME) STATE PPID ...").
descendants() {
    local child
    for child in $(sed -nE "s/^([0-9]+) \(.*\) . $1 .*/\1/p" /proc/[0-9]*/stat 2>/dev/null); do
        descendants "$child"
        echo "$child"
    done
}
stop_tree() {
    local pid=$1 each
    [[ -n "$pid" ]] || return 0
    for each in $(descendants "$pid") "$pid"; do
        kill "$each" 2>/dev/null || true
    done
}
cleanup() {
    stop_tree "$session_pid"
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

/usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0"); import pyatspi' ||
    fail "pyatspi cannot be imported (bash scripts/install-deps.sh tests installs it)"

[[ -n "${DISPLAY:-}" ]] || fail "no DISPLAY: run it through with_xvfb.sh"

# No settings of the machine's session reach the program or the bus.
unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS WAYLAND_DISPLAY
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir "$work/files"
status=0
dbus-run-session -- /usr/bin/python3 "$here/atspi_window.py" "$program" "$work" &
session_pid=$!
wait "$session_pid" || status=$?
session_pid=""
[[ $status -eq 0 ]] || fail "the screen reader's client failed (status $status)"
