#!/usr/bin/env bash
# The real program in a real X server (Xvfb): waits for its window, checks the title, that no error
# box opened, and a screenshot of the ring (24 gray discs). Then, in a second run, turns the speed
# up with the keyboard and sees more steps than the default speed can deliver. In a third, opens a
# sweep's row from the command line, starts it with the keyboard and sees it stop at the row's step
# showing exactly the ring of that run.
# Usage (in a display of its own, as with_xvfb.sh gives): e2e_window.sh orlimar checker orlimar-sim
set -euo pipefail
program=$1
checker=$2
sim=$3
title='Orlimar´s Model'

work=$(mktemp -d)
app_pid=""
cleanup() {
    [[ -n "$app_pid" ]] && kill "$app_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    [[ -s "$work/app.log" ]] && sed 's/^/  orlimar: /' "$work/app.log" >&2
    xwininfo -root >/dev/null 2>&1 || echo "  (the X server on $DISPLAY no longer answers)" >&2
    exit 1
}
[[ -n "${DISPLAY:-}" ]] || fail "no DISPLAY: run it through with_xvfb.sh"

# Starts the program (a command line, environment settings first) in the background.
launch() {
    launched=("$@")
    env "$@" >"$work/app.log" 2>&1 &
    app_pid=$!
}
launch "$program"

# Sets window to the program's window once it is there. Twice on a busy machine, the program was
# refused by the X server just after another client had been served; that is the test's server,
# not the program, so such a start is tried again (at most twice more) and said.
wait_for_window() {
    window=""
    local starts=1
    for _ in $(seq 300); do
        if ! kill -0 "$app_pid" 2>/dev/null; then
            wait "$app_pid" 2>/dev/null || true
            if ((starts < 3)) && grep -q "could not connect to display" "$work/app.log"; then
                echo "note: orlimar could not connect to $DISPLAY; starting it again"
                starts=$((starts + 1))
                sleep 0.5
                launch "${launched[@]}"
                continue
            fi
            fail "orlimar exited"
        fi
        window=$(xwininfo -root -tree 2>/dev/null | awk -v t="\"$title\":" 'index($0, t) {print $1; exit}')
        [[ -n "$window" ]] && break
        sleep 0.1
    done
    [[ -n "$window" ]] || fail "no window titled $title"
}
wait_for_window

xprop -id "$window" _NET_WM_NAME | grep -qF "= \"$title\"" || fail "title: $(xprop -id "$window" _NET_WM_NAME)"
info=$(xwininfo -id "$window")
x=$(awk '/Absolute upper-left X:/ {print $4}' <<<"$info")
y=$(awk '/Absolute upper-left Y:/ {print $4}' <<<"$info")
size=$(awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}' <<<"$info")
# The designed 800 x 468 client area sits under the menu bar, a line of some 20 pixels.
width=${size%x*}
menu=$(( ${size#*x} - 468 ))
[[ "$width" == 800 ]] && (( menu >= 10 && menu <= 40 )) || fail "window size $size"

# The ring is painted while the window is created; give the first frames a moment to arrive.
ok=""
for _ in $(seq 20); do
    sleep 0.25
    import -display "$DISPLAY" -window root "$work/shot.png" 2>>"$work/import.log" || continue
    if "$checker" "$work/shot.png" "$x" "$((y + menu))" >"$work/check.log" 2>&1; then
        ok=yes
        break
    fi
done
cat "$work/check.log"
[[ -n "$ok" ]] || fail "ring check"

# An error box would be a second top-level window, titled with the program's name.
no_error_box() {
    local boxes
    boxes=$(xwininfo -root -tree | awk '/"orlimar":/ && !/ 1x1\+/' | wc -l)
    [[ "$boxes" -eq 0 ]] || fail "an error box is open"
}
no_error_box
kill -0 "$app_pid" 2>/dev/null || fail "orlimar exited while running"
echo "PASS: window '$title' at $x,$y, $size, 24 gray discs"
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=""

# At the default speed (one step per 1 ms tick) a run of this long delivers at most 1000 steps a
# second. Five presses of + (the focus starts on a button) give 100,000 steps per tick.
seconds=10
launch ORLIMAR_RUN_SECONDS=$seconds ORLIMAR_REPORT_STEPS=1 "$program"
wait_for_window
# The window can be named before it is mapped, and only a mapped window takes the focus.
focus_window() {
    local focused=""
    for _ in $(seq 100); do
        if xwininfo -id "$window" | grep -q 'IsViewable' &&
            xdotool windowfocus --sync "$window" 2>>"$work/xdotool.log"; then
            focused=yes
            break
        fi
        sleep 0.1
    done
    [[ -n "$focused" ]] || fail "cannot focus the window: $(cat "$work/xdotool.log")"
}
focus_window
xdotool key --delay 50 plus plus plus plus plus
wait "$app_pid" || fail "orlimar failed"
app_pid=""
steps=$(awk '/^steps / {print $2}' "$work/app.log")
[[ -n "$steps" ]] || fail "no step report"
(( steps > seconds * 1000 )) || fail "$steps steps in $seconds s after turning the speed up"
echo "PASS: $steps steps in $seconds s after turning the speed up with the keyboard"

# Row 3 of this sweep is K1 0.3, seed 1, 1500 steps. The window opens it stopped at step 0 and
# names it in its title; Space (the focus starts on a button) starts it, and it stops at step 1500.
"$sim" sweep --k1 0.2,0.3 --seeds 1..2 --steps 1500 --out "$work/sweep.csv" 2>"$work/sim.log" ||
    fail "orlimar-sim sweep: $(cat "$work/sim.log")"
# A command line the program cannot take is said on standard error with exit status 2.
for args in "--row 2" "$work/sweep.csv --row x" "$work/sweep.csv $work/sweep.csv"; do
    status=0
    # shellcheck disable=SC2086 # the words of each command line
    "$program" $args >"$work/bad.log" 2>&1 || status=$?
    [[ $status -eq 2 ]] && grep -q "^orlimar: " "$work/bad.log" ||
        fail "orlimar $args: exit status $status, $(cat "$work/bad.log")"
done

title='Orlimar´s Model – sweep.csv, row 3'
launch "$program" "$work/sweep.csv" --row 3
wait_for_window
no_error_box
info=$(xwininfo -id "$window")
x=$(awk '/Absolute upper-left X:/ {print $4}' <<<"$info")
y=$(awk '/Absolute upper-left Y:/ {print $4}' <<<"$info")
focus_window
xdotool key space
ok=""
for _ in $(seq 60); do
    sleep 0.25
    import -display "$DISPLAY" -window root "$work/shot.png" 2>>"$work/import.log" || continue
    if "$checker" "$work/shot.png" "$x" "$((y + menu))" --seed 1 --k1 0.3 --steps 1500 \
        >"$work/check.log" 2>&1; then
        ok=yes
        break
    fi
done
cat "$work/check.log"
[[ -n "$ok" ]] || fail "the ring of row 3 at step 1500"
no_error_box
echo "PASS: '$title' stopped at step 1500 showing the ring of its run"
