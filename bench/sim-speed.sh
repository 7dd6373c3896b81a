#!/usr/bin/env bash
# Whole-process speed of orlimar-sim, measured side by side on this machine:
#   1. `run --init uniform --steps 200000` with the fast step against the same run with the
#      literal step (every exponential evaluated in place); the final populations must agree.
#      Goal: the fast process at least 30x faster.
#   2. a sweep with --jobs 2 against --jobs 1; the outputs must be byte-identical.
#      Goal: at least 1.6x faster.
# Each timing is the median wall-clock time of REPS runs (default 7). Only ratios within one run
# of this script mean anything; the machine may be shared.
#
# Usage: bench/sim-speed.sh [BUILD_DIR]   (default: build)
# Exit status: 0 when every check and goal holds, 1 otherwise.
set -euo pipefail
export LC_ALL=C  # EPOCHREALTIME and awk must use a decimal point

build=${1:-build}
sim="$build/bin/orlimar-sim"
reps=${REPS:-7}
[[ -x "$sim" ]] || { echo "no $sim; build first (make build)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Median wall-clock seconds of $reps runs of the command; its output goes to $work/last. The clock
# is bash's own EPOCHREALTIME, so no helper process is timed along.
median_seconds() {
    local times=() start end
    for ((i = 0; i < reps; i++)); do
        start=$EPOCHREALTIME
        "$@" >"$work/last"
        end=$EPOCHREALTIME
        times+=("$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.6f", e - s }')")
    done
    printf '%s\n' "${times[@]}" | sort -g | awk '{ t[NR] = $1 } END { printf "%.4f", t[int((NR + 1) / 2)] }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a / b }'; }
meets() { awk -v r="$1" -v g="$2" 'BEGIN { exit !(r >= g) }'; }

failed=0
identical() {  # what file1 file2
    if cmp -s "$2" "$3"; then
        echo "  $1: identical"
    else
        echo "  $1: DIFFERENT"
        failed=1
    fi
}
verdict() {  # name ratio goal
    if meets "$2" "$3"; then
        echo "  $1: ${2}x (goal >= ${3}x: met)"
    else
        echo "  $1: ${2}x (goal >= ${3}x: MISSED)"
        failed=1
    fi
}

echo "orlimar-sim speed, median of $reps runs each ($(nproc) cores)"

run=(run --init uniform --steps 200000)
fast=$(median_seconds "$sim" "${run[@]}")
tail -n 1 "$work/last" >"$work/fast-final"
literal=$(median_seconds "$sim" "${run[@]}" --literal)
tail -n 1 "$work/last" >"$work/literal-final"
echo "  ${run[*]}: ${fast} s fast step, ${literal} s literal step"
identical "final populations after 200000 steps" "$work/fast-final" "$work/literal-final"
verdict "fast against literal" "$(ratio "$literal" "$fast")" 30

sweep=(sweep --k1 0.1:0.4:0.1 --alpha 0.3,0.4 --seeds 1..8 --steps 60000)
one=$(median_seconds "$sim" "${sweep[@]}" --jobs 1)
cp "$work/last" "$work/one-job"
two=$(median_seconds "$sim" "${sweep[@]}" --jobs 2)
echo "  ${sweep[*]}: ${one} s with 1 job, ${two} s with 2 jobs"
identical "sweep output with 1 and 2 jobs" "$work/one-job" "$work/last"
verdict "2 jobs against 1" "$(ratio "$one" "$two")" 1.6

exit "$failed"
