#!/usr/bin/env bash
# The step's derivative and the modes, from bench/dynamics_bench:
#   Goal: the Jacobian-vector product from a state costs at most twice the program's step.
#   Goal: the modes of a 20 x 20 grid take at most 0.25 s on one worker.
# Shown beside them: the product given the state's point, the literal step and the whole Jacobian.
#
# Usage: bench/dynamics-speed.sh [BUILD_DIR]   (default: build)
# Exit status: 0 when the goals hold, 1 otherwise.
set -euo pipefail
export LC_ALL=C

source "$(dirname "$0")/timing.sh"
build=${1:-build}
need_programs "$build/bin/dynamics_bench"
out=$("$build/bin/dynamics_bench" --benchmark_repetitions="${REPS:-5}" \
    --benchmark_report_aggregates_only=true 2>/dev/null)
step=$(bench_value "$out" BM_Step)
literal=$(bench_value "$out" BM_StepLiteral)
product=$(bench_value "$out" BM_ProductFromState)
atPoint=$(bench_value "$out" BM_ProductAtPoint)
jacobian=$(bench_value "$out" BM_Jacobian)
grid=$(bench_value "$out" BM_ModesGrid20x20)

echo "the derivative beside the step, medians of ${REPS:-5} repetitions"
echo "  a step (the program's):        $step ns"
echo "  a step (the literal one):      $literal ns"
echo "  J v from the state:            $product ns"
echo "  J v given the state's point:   $atPoint ns"
echo "  the whole Jacobian:            $jacobian ns"
echo "  modes of a 20 x 20 grid:       $grid ms"
verdict "product against a step" \
    "$(awk -v p="$product" -v s="$step" 'BEGIN { printf "%.2f", p / s }')" 2 at-most
verdict "modes of a 20x20 grid" "$(awk -v g="$grid" 'BEGIN { printf "%.1f", g }')" 250 at-most ms
exit "$failed"
