#!/usr/bin/env bash
# A run that settles costs no more than its steps up to the settling:
#   `run --init uniform --steps 2000000` against `--steps 600000`, whole processes. The uniform
#   start with the design parameters reaches a fixed point near step 520000, so both runs step about
#   as far; the rest of the rows come from the fixed point.
#   Goal: the long run takes at most 1.5x the short one.
# Checks: both say they settled with period 1 at the same step, at most 520000, and every row of
# the long run after step 520000 holds the same populations, those of the short run's last row.
# Each timing is the median wall-clock time of REPS runs (default 5), taken alternately.
#
# Usage: bench/settle-speed.sh [BUILD_DIR]   (default: build)
# Exit status: 0 when every check and the goal hold, 1 otherwise.
set -euo pipefail
export LC_ALL=C

source "$(dirname "$0")/timing.sh"
bench_start 5 "$@"

short=("$sim" run --init uniform --steps 600000)
long=("$sim" run --init uniform --steps 2000000)
short_times=()
long_times=()
for ((i = 0; i < reps; i++)); do
    short_times+=("$(seconds "$work/short.csv" "${short[@]}" 2>"$work/short.err")")
    long_times+=("$(seconds "$work/long.csv" "${long[@]}" 2>"$work/long.err")")
done
short_median=$(printf '%s\n' "${short_times[@]}" | median)
long_median=$(printf '%s\n' "${long_times[@]}" | median)

echo "settled runs, median of $reps runs each ($(nproc) cores)"
echo "  ${short[*]:1}: ${short_median} s"
echo "  ${long[*]:1}: ${long_median} s"
echo "  stderr: $(cat "$work/long.err")"
settled=$(sed -n 's/^orlimar-sim: settled at step \([0-9]*\) (period 1)$/\1/p' "$work/long.err")
check "both settled at the same step with period 1" \
    "$([[ -n $settled ]] && cmp -s "$work/short.err" "$work/long.err"; echo $?)"
check "settled at or before step 520000" "$([[ -n $settled && $settled -le 520000 ]]; echo $?)"
fixed=$(tail -n 1 "$work/short.csv" | cut -d, -f2-)
check "every row after step 520000 is the fixed point" "$(awk -F, -v fixed="$fixed" '
    NR > 1 && $1 > 520000 { n++; row = $0; sub(/^[^,]*,/, "", row); if (row != fixed) bad++ }
    END { exit !(n == 1480 && bad == 0) }' "$work/long.csv"; echo $?)"
verdict "2000000 steps against 600000" \
    "$(awk -v a="$long_median" -v b="$short_median" 'BEGIN { printf "%.2f", a / b }')" 1.5 at-most
exit "$failed"
