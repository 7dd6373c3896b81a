#!/usr/bin/env bash
# Whole-sweep speed per run-step stepped, against the literal step, side by side on this machine:
#   1. a grid sweep over k1 and alpha (240 runs of 39001 steps), one job;
#   2. a Saltelli design sweep over k1 and alpha (64 base points, 384 runs), one job;
#   3. `run --init uniform --literal`, the literal step's cost per step.
# A settled run is not stepped to its end, so a sweep's run-steps are counted from its rows: a
# settled run steps to its settling step and then to the last step's phase, any other run up to
# its `steps`. The settle watch's replays and each row's finish are not counted: they are part of
# what a counted run-step costs. Goal for each sweep: a run-step at least 90x faster than a
# literal step.
# Each sweep is also set against the honest ruler, measured in process in the same run: the
# literal step with the C library's exponential (BM_LiteralStepLibrary, a bench-only reference)
# and the arithmetic floor (BM_SumsAlone, the 48 sums of one run's step alone). Goals: at most 2x
# the floor, and at least 120x the C-library literal step where the kernels' vectors hold eight
# doubles (AVX-512), 60x where they hold four (the script prints which).
# Each timing is the median CPU time (user + system) of REPS runs (default 5), the three
# alternating so that a change in the machine's load hits them alike; CPU time, as the floor's is,
# so that time spent waiting for a core that another process holds is not counted. Only ratios
# within one run of this script mean anything; the machine may be shared.
#
# Usage: bench/sweep-speed.sh [BUILD_DIR]   (default: build)
# Exit status: 0 when every goal holds, 1 otherwise.
set -euo pipefail
export LC_ALL=C  # EPOCHREALTIME and awk must use a decimal point

source "$(dirname "$0")/timing.sh"
bench_start 5 "$@"

literal_steps=20000
"$sim" design saltelli --k1 0.05:1 --alpha 0.05:0.6 --n 64 --seed 5 --out "$work/design.csv" \
    >/dev/null
grid=("$sim" sweep --k1 0.05:1:0.05 --alpha 0.05:0.6:0.05 --jobs 1 --out -)
design=("$sim" sweep --design "$work/design.csv" --jobs 1 --out -)
literal=("$sim" run --init uniform --steps "$literal_steps" --every "$literal_steps" --literal
    --out -)

grid_times=()
design_times=()
literal_times=()
for ((i = 0; i < reps; i++)); do
    grid_times+=("$(cpu_seconds "$work/grid.csv" "${grid[@]}")")
    design_times+=("$(cpu_seconds "$work/design-sweep.csv" "${design[@]}")")
    literal_times+=("$(cpu_seconds "$work/literal.csv" "${literal[@]}")")
done
grid_median=$(printf '%s\n' "${grid_times[@]}" | median)
design_median=$(printf '%s\n' "${design_times[@]}" | median)
literal_median=$(printf '%s\n' "${literal_times[@]}" | median)

# The run-steps a sweep's rows were stepped, by the columns' names.
stepped() {
    awk -F, 'NR == 1 { for (i = 1; i <= NF; i++) column[$i] = i; next }
        {
            steps = $column["steps"]; settled = $column["settled"]; period = $column["period"]
            total += settled == "" ? steps : settled + (steps - settled) % period
        }
        END { printf "%d", total }' "$1"
}
grid_steps=$(stepped "$work/grid.csv")
design_steps=$(stepped "$work/design-sweep.csv")

ns() { awk -v s="$1" -v n="$2" 'BEGIN { printf "%.1f", s * 1e9 / n }'; }
literal_ns=$(ns "$literal_median" "$literal_steps")
grid_ns=$(ns "$grid_median" "$grid_steps")
design_ns=$(ns "$design_median" "$design_steps")
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a / b }'; }

echo "sweep speed per run-step stepped, median of $reps runs each ($(nproc) cores)"
echo "  literal step: ${literal_median} s CPU for $literal_steps steps, $literal_ns ns a step"
echo "  grid sweep ${grid[*]:2:4}: ${grid_median} s CPU for $grid_steps run-steps, $grid_ns ns each"
echo "  design sweep (saltelli, 64 base points): ${design_median} s CPU for $design_steps run-steps," \
    "$design_ns ns each"
verdict "grid sweep against literal" "$(ratio "$literal_ns" "$grid_ns")" 90 at-least
verdict "design sweep against literal" "$(ratio "$literal_ns" "$design_ns")" 90 at-least

honest_ruler
echo "  the honest ruler: the literal step with the C library's exp ${library_literal} ns," \
    "the floor BM_SumsAlone ${floor} ns"
kernel_width
# At most twice the floor: where vectors hold eight doubles the literal step is about 245 floors,
# so at least 120x it; where they hold four, at least 60x.
((vector_width == 8)) && library_goal=120 || library_goal=60
verdict "grid sweep against the C-library literal step" "$(ratio "$library_literal" "$grid_ns")" \
    "$library_goal" at-least
verdict "grid sweep against the floor" "$(ratio "$grid_ns" "$floor")" 2 at-most
verdict "design sweep against the C-library literal step" \
    "$(ratio "$library_literal" "$design_ns")" "$library_goal" at-least
verdict "design sweep against the floor" "$(ratio "$design_ns" "$floor")" 2 at-most

exit "$failed"
