#!/usr/bin/env bash
# Runs a command (a test program) in a real X server of its own: starts Xvfb on a free display,
# waits until a client can connect, runs the command there on Qt's xcb platform and stops the
# server by its id. The command's exit status is this script's.
# Usage: with_xvfb.sh COMMAND [ARGUMENT...]
set -euo pipefail

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
    [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "with_xvfb: $*" >&2
    [[ -s "$work/xvfb.log" ]] && sed 's/^/  Xvfb: /' "$work/xvfb.log" >&2
    exit 1
}

# Xvfb picks a free display itself and writes its number to fd 3.
Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
    [[ -s "$work/display" ]] && break
    kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb exited"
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
export QT_QPA_PLATFORM=xcb
status=0
"$@" || status=$?
exit "$status"
