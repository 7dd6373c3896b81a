#!/usr/bin/env bash
# The real program read as a screen reader reads it: in a real X server (Xvfb), on a private D-Bus
# session (dbus-run-session) with the accessibility bus, Qt's bridge turned on, and a client in
# Python over pyatspi (atspi_window.py, which starts the bus launcher and the program, says what it
# checks, and stops both by their ids). Debian's /usr/bin/python3 runs the client: its gi and
# pyatspi are Debian's packages, which another interpreter on PATH need not see.
# Usage: atspi_window.sh orlimar
set -euo pipefail
program=$1
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d)
xvfb_pid=""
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
    [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    [[ -s "$work/xvfb.log" ]] && sed 's/^/  Xvfb: /' "$work/xvfb.log" >&2
    exit 1
}

/usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0"); import pyatspi' ||
    fail "pyatspi cannot be imported (bash scripts/install-deps.sh tests installs it)"

# Xvfb picks a free display itself and writes its number to fd 3.
Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
    [[ -s "$work/display" ]] && break
    sleep 0.1
done
[[ -s "$work/display" ]] || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$work/display")"
for _ in $(seq 100); do
    xwininfo -root >/dev/null 2>&1 && break
    kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb exited on $DISPLAY"
    sleep 0.1
done
xwininfo -root >/dev/null 2>&1 || fail "no client could connect to $DISPLAY"

# No settings of the machine's session reach the program or the bus.
unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS WAYLAND_DISPLAY
export XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir "$work/files"
status=0
dbus-run-session -- /usr/bin/python3 "$here/atspi_window.py" "$program" "$work" &
session_pid=$!
wait "$session_pid" || status=$?
session_pid=""
[[ $status -eq 0 ]] || fail "the screen reader's client failed (status $status)"
