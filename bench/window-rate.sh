#!/usr/bin/env bash
# The desktop program's delivered run rate: starts build/bin/orlimar in Xvfb at the default speed
# (one step per 1 ms tick) and at the fastest (100,000 steps per tick), lets each run for 10
# seconds and reports steps per second and the program's CPU time.
# Goals: default >= 950 steps/s (the 1 ms timer allows 1000) at no more than 20% of a core;
# fastest >= 1,000,000 steps/s, with the window's CPU time per step at most 1.2x the model's own
# step, measured as bench's model_run stepping the model alone the same number of steps.
# Then, for a longer measure (sweep-seconds, 60 unless given), the default speed while a sweep
# started from the window runs on every core the program may use (ORLIMAR_SWEEP_OUT: the
# dialog's first values with a thousand seeds), its map filling in beside the ring: within 10% of
# 1000 steps/s, >= 900 steps/s. The sweep must still be running when the measure ends -- its
# rows in FILE.partial and no FILE -- or the measure does not count.
# Usage: bench/window-rate.sh [build-dir] [seconds] [sweep-seconds]
# Exit status: 0 when every goal is met, 1 otherwise.
set -euo pipefail
export LC_ALL=C

source "$(dirname "$0")/timing.sh"
build=${1:-build}
seconds=${2:-10}
sweep_seconds=${3:-60}
program="$build/bin/orlimar"
model="$build/bin/model_run"
need_programs "$program" "$model"

# Prints "steps N wall_ms W cpu_ms C" for a run of that long at the given steps per tick (nothing when the
# program did not report).
window_run() {  # seconds steps-per-tick [sweep-file]
    xvfb-run -a -s "-screen 0 1400x900x24 -nolisten tcp" \
        env QT_QPA_PLATFORM=xcb ORLIMAR_RUN_SECONDS="$1" ORLIMAR_REPORT_STEPS=1 \
        ORLIMAR_STEPS_PER_TICK="$2" ${3:+ORLIMAR_SWEEP_OUT="$3"} "$program" 2>/dev/null |
        grep '^steps ' || true
}
# A number computed by awk from the named values; nothing when one of them is missing or 0.
compute() {  # format expression name=value...
    local format=$1 expression=$2 args=() pair
    shift 2
    for pair; do args+=(-v "$pair"); done
    local condition
    condition=$(printf '%s + 0 != 0 && ' "${@%%=*}")
    awk "${args[@]}" "BEGIN { if (${condition}1) printf \"$format\", $expression }"
}

steps="" wall="" cpu=""
read -r _ steps _ wall _ cpu <<<"$(window_run "$seconds" 1)" || true
rate=$(compute %.0f "n / (w / 1000)" n="$steps" w="$wall")
share=$(compute %.1f "100 * c / w" c="$cpu" w="$wall")
echo "default speed: ${steps:-no} steps in ${wall:-?} ms, CPU ${cpu:-?} ms"
verdict "default speed rate" "$rate" 950 at-least steps/s
verdict "default speed CPU share" "$share" 20 at-most %

steps="" wall="" cpu="" model_cpu=""
read -r _ steps _ wall _ cpu <<<"$(window_run "$seconds" 100000)" || true
[[ -n $steps ]] && read -r _ _ _ model_cpu _ <<<"$("$model" "$steps")"
rate=$(compute %.0f "n / (w / 1000)" n="$steps" w="$wall")
echo "fastest speed: ${steps:-no} steps in ${wall:-?} ms, CPU ${cpu:-?} ms" \
     "($(compute %.1f "1e6 * c / n" c="$cpu" n="$steps") ns/step)"
echo "model alone (model_run, same steps): CPU ${model_cpu:-?} ms" \
     "($(compute %.1f "1e6 * m / n" m="$model_cpu" n="$steps") ns/step)"
verdict "fastest speed rate" "$rate" 1000000 at-least steps/s
verdict "fastest speed window against model CPU" \
    "$(compute %.2f "c / m" c="$cpu" m="$model_cpu")" 1.2 at-most
sweep_dir=$(mktemp -d)
trap 'rm -rf "$sweep_dir"' EXIT
sweep="$sweep_dir/window-sweep.csv"
steps="" wall="" cpu=""
read -r _ steps _ wall _ cpu <<<"$(window_run "$sweep_seconds" 1 "$sweep")" || true
rows=0
[[ -f $sweep.partial ]] && rows=$(($(wc -l <"$sweep.partial") - 1))
echo "default speed during a sweep: ${steps:-no} steps in ${wall:-?} ms, CPU ${cpu:-?} ms" \
     "(all threads), $rows sweep rows written meanwhile"
check "sweep still running when the measure ended (FILE.partial, no FILE)" \
    "$([[ -f $sweep.partial && ! -e $sweep && $rows -gt 0 ]]; echo $?)"
rate=$(compute %.0f "n / (w / 1000)" n="$steps" w="$wall")
verdict "default speed rate during a sweep (against 1000 steps/s)" "$rate" 900 at-least steps/s
exit "$failed"
