#!/usr/bin/env bash
# The desktop program's delivered run rate: starts build/bin/orlimar in Xvfb at the default speed
# (one step per 1 ms tick) and at the fastest (100,000 steps per tick), lets each run for 10
# seconds and reports steps per second and the program's CPU time.
# Goals: default >= 950 steps/s (the 1 ms timer allows 1000) at no more than 20% of a core;
# fastest >= 1,000,000 steps/s, with the window's CPU time per step at most 1.2x the model's own
# step, measured as bench's model_run stepping the model alone the same number of steps.
# Usage: bench/window-rate.sh [build-dir] [seconds]
set -euo pipefail
build=${1:-build}
seconds=${2:-10}
program="$build/bin/orlimar"
model="$build/bin/model_run"
for p in "$program" "$model"; do
    [[ -x "$p" ]] || { echo "no $p; build first (make build)" >&2; exit 1; }
done

# Prints "steps N wall_ms W cpu_ms C" for a run at the given steps per tick.
window_run() {
    xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" \
        env QT_QPA_PLATFORM=xcb ORLIMAR_RUN_SECONDS="$seconds" ORLIMAR_REPORT_STEPS=1 \
        ORLIMAR_STEPS_PER_TICK="$1" "$program" 2>/dev/null | grep '^steps '
}

read -r _ steps _ wall _ cpu <<<"$(window_run 1)"
awk -v n="$steps" -v w="$wall" -v c="$cpu" 'BEGIN {
    rate = n / (w / 1000); share = 100 * c / w
    printf "default speed: %d steps in %.2f s = %.0f steps/s, CPU %.1f%% of one core\n", n, w / 1000, rate, share
    printf "goal: >= 950 steps/s at <= 20%%: %s\n", (rate >= 950 && share <= 20) ? "met" : "NOT met"
}'

read -r _ steps _ wall _ cpu <<<"$(window_run 100000)"
read -r _ _ _ model_cpu _ <<<"$("$model" "$steps")"
awk -v n="$steps" -v w="$wall" -v c="$cpu" -v m="$model_cpu" 'BEGIN {
    rate = n / (w / 1000); ratio = c / m
    printf "fastest speed: %d steps in %.2f s = %.0f steps/s, CPU %.0f ms = %.1f ns/step\n", n, w / 1000, rate, c, 1e6 * c / n
    printf "model alone (model_run, same steps): CPU %.0f ms = %.1f ns/step; window/model %.2fx\n", m, 1e6 * m / n, ratio
    printf "goal: >= 1000000 steps/s at <= 1.2x the model: %s\n", (rate >= 1000000 && ratio <= 1.2) ? "met" : "NOT met"
}'
