#!/usr/bin/env bash
# Whole-process speed of orlimar-sim, measured side by side on this machine:
#   1. `run --init uniform --steps 200000` with the fast step against the same run with the
#      literal step (every exponential evaluated in place); the final populations must agree.
#      Goal: the fast process at least 30x faster.
#   2. a sweep with --jobs 2 against --jobs 1; the outputs must be byte-identical.
#      Goal: at least 1.6x faster.
#   3. a 960-run sweep with --jobs 5 against --jobs 1; the outputs must be byte-identical.
#      Goals: at least 90% efficiency (wall-clock time with one job over five times that with
#      five), and the CPU time with five jobs at most 1.1x that with one. It needs five cores
#      nobody else is using at the time.
# Each timing is the median wall-clock time of REPS runs (default 7). Only ratios within one run
# of this script mean anything; the machine may be shared.
#
# Usage: bench/sim-speed.sh [BUILD_DIR]   (default: build)
# Exit status: 0 when every check and goal holds, 1 otherwise.
set -euo pipefail
export LC_ALL=C  # EPOCHREALTIME and awk must use a decimal point

source "$(dirname "$0")/timing.sh"
bench_start 7 "$@"

# Times the commands named by the arrays $1 and $2 alternately, $reps times each, so that a change
# in the machine's load hits both alike. Sets first_median and second_median; the last outputs
# are in $work/first and $work/second.
time_pair() {
    local -n first_command=$1 second_command=$2
    local first_times=() second_times=()
    for ((i = 0; i < reps; i++)); do
        first_times+=("$(seconds "$work/first" "${first_command[@]}")")
        second_times+=("$(seconds "$work/second" "${second_command[@]}")")
    done
    first_median=$(printf '%s\n' "${first_times[@]}" | median)
    second_median=$(printf '%s\n' "${second_times[@]}" | median)
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a / b }'; }

echo "orlimar-sim speed, median of $reps runs each ($(nproc) cores)"

fast=("$sim" run --init uniform --steps 200000)
literal=("${fast[@]}" --literal)
time_pair fast literal
echo "  ${fast[*]:1}: ${first_median} s fast step, ${second_median} s literal step"
identical "final populations after 200000 steps" <(tail -n 1 "$work/first") \
    <(tail -n 1 "$work/second")
verdict "fast against literal" "$(ratio "$second_median" "$first_median")" 30 at-least

one_job=("$sim" sweep --k1 0.1:0.4:0.1 --alpha 0.3,0.4 --seeds 1..8 --steps 60000 --jobs 1)
two_jobs=("${one_job[@]::${#one_job[@]}-1}" 2)
time_pair one_job two_jobs
echo "  ${two_jobs[*]:1}: ${second_median} s, with --jobs 1: ${first_median} s"
identical "sweep output with 1 and 2 jobs" "$work/first" "$work/second"
verdict "2 jobs against 1" "$(ratio "$first_median" "$second_median")" 1.6 at-least

# Wall-clock and CPU seconds (user + system) of one run of a command, "wall cpu"; its standard
# output goes to the file $1.
wall_and_cpu() {
    local out=$1 TIMEFORMAT='%3R %3U %3S'
    shift
    { time "$@" >"$out" 2>/dev/null; } 2>&1 | awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }'
}

scaling_one=("$sim" sweep --k1 0.05:1:0.05 --alpha 0.05:0.6:0.05 --seeds 1..4 --jobs 1)
scaling_five=("${scaling_one[@]::${#scaling_one[@]}-1}" 5)
one_walls=() one_cpus=() five_walls=() five_cpus=()
for ((i = 0; i < reps; i++)); do
    read -r wall cpu < <(wall_and_cpu "$work/first" "${scaling_one[@]}")
    one_walls+=("$wall") one_cpus+=("$cpu")
    read -r wall cpu < <(wall_and_cpu "$work/second" "${scaling_five[@]}")
    five_walls+=("$wall") five_cpus+=("$cpu")
done
one_wall=$(printf '%s\n' "${one_walls[@]}" | median)
one_cpu=$(printf '%s\n' "${one_cpus[@]}" | median)
five_wall=$(printf '%s\n' "${five_walls[@]}" | median)
five_cpu=$(printf '%s\n' "${five_cpus[@]}" | median)
echo "  ${scaling_five[*]:1} (960 runs): ${five_wall} s, ${five_cpu} s CPU;" \
    "with --jobs 1: ${one_wall} s, ${one_cpu} s CPU"
identical "960-run sweep output with 1 and 5 jobs" "$work/first" "$work/second"
verdict "5 jobs efficiency" \
    "$(awk -v a="$one_wall" -v b="$five_wall" 'BEGIN { printf "%.0f", a / (5 * b) * 100 }')" \
    90 at-least %
verdict "CPU with 5 jobs against 1" "$(awk -v a="$five_cpu" -v b="$one_cpu" \
    'BEGIN { printf "%.2f", a / b }')" 1.1 at-most

exit "$failed"
