#!/usr/bin/env bash
# The cost of the long tail of a run, where losing cells decay through subnormal populations,
# measured as whole orlimar-sim processes (CPU time of each, median of REPS runs, default 5):
#   1. a tail step against a normal step: `run --init uniform`, steps 200,000-360,000 (the
#      360,000-step run minus the 200,000-step run) against steps 1-160,000.   Goal: <= 2x.
#   2. `run --init uniform --steps 400000` against the same run with the literal step; the final
#      populations must agree.                                                  Goal: >= 50x.
#   3. the realistic sweep below against the cost its steps have in the normal regime (its number
#      of steps times the per-step cost of measurement 1).                      Goal: <= 3x.
# Only ratios within one run of this script mean anything; the machine may be shared.
#
# Usage: bench/tail-speed.sh [BUILD_DIR]   (default: build)
# Exit status: 0 when every check and goal holds, 1 otherwise.
set -euo pipefail
export LC_ALL=C

source "$(dirname "$0")/timing.sh"
bench_start 5 "$@"

echo "orlimar-sim in the long tail, median CPU time of $reps runs each"

uniform=("$sim" run --init uniform --every 1000000)
normal=$(median_cpu "${uniform[@]}" --steps 160000)
to200k=$(median_cpu "${uniform[@]}" --steps 200000)
to360k=$(median_cpu "${uniform[@]}" --steps 360000)
normal_step=$(awk -v t="$normal" 'BEGIN { printf "%.1f", t / 160000 * 1e9 }')
tail_step=$(awk -v a="$to200k" -v b="$to360k" 'BEGIN { printf "%.1f", (b - a) / 160000 * 1e9 }')
echo "  steps 1-160,000: ${normal} s (${normal_step} ns a step);" \
     "steps 200,000-360,000: ${to360k} s - ${to200k} s (${tail_step} ns a step)"
verdict "tail step against normal step" \
    "$(awk -v t="$tail_step" -v n="$normal_step" 'BEGIN { printf "%.2f", t / n }')" 2 at-most

fast=$(median_cpu "${uniform[@]}" --steps 400000)
tail -n 1 "$work/out" >"$work/fast-final"
literal=$(reps=1 median_cpu "${uniform[@]}" --steps 400000 --literal)
tail -n 1 "$work/out" >"$work/literal-final"
echo "  run --init uniform --steps 400000: ${fast} s, with --literal: ${literal} s (one run)"
identical "same final populations after 400000 steps" "$work/fast-final" \
    "$work/literal-final"
verdict "fast against literal" "$(awk -v f="$fast" -v l="$literal" 'BEGIN { printf "%.1f", l / f }')" \
    50 at-least

sweep=("$sim" sweep --k1 0.05:0.5:0.05 --alpha 0.1:0.6:0.1 --seeds 1..2 --steps 39001 --jobs 1)
sweep_cpu=$(median_cpu "${sweep[@]}")
runs=$((10 * 6 * 2))
budget=$(awk -v s="$normal_step" -v r="$runs" 'BEGIN { printf "%.3f", s * 1e-9 * r * 39001 }')
echo "  ${sweep[*]:1}: ${sweep_cpu} s; its $runs x 39001 steps at the normal rate: ${budget} s"
verdict "sweep against its normal-regime cost" \
    "$(awk -v c="$sweep_cpu" -v b="$budget" 'BEGIN { printf "%.2f", c / b }')" 3 at-most

exit "$failed"
