#!/usr/bin/env bash
# What the correctly rounded maths cost a run: the weight tables of one parameter set (86
# correctly rounded exponentials, one per distinct argument) against a run of 5000 steps, the
# length of a typical sweep's runs, from bench/maths_bench.
#   Goal: the weights take at most 1% of the run.
# Also shows the exponential three ways: the C library's, the correctly rounded one and MPFR's.
#
# Usage: bench/maths-cost.sh [BUILD_DIR]   (default: build)
# Exit status: 0 when the goal holds, 1 otherwise.
set -euo pipefail
export LC_ALL=C

source "$(dirname "$0")/timing.sh"
build=${1:-build}
need_programs "$build/bin/maths_bench"
out=$("$build/bin/maths_bench" --benchmark_repetitions="${REPS:-5}" \
    --benchmark_report_aggregates_only=true 2>/dev/null)
library=$(bench_value "$out" BM_ExpLibrary per_exp_ns)
correct=$(bench_value "$out" BM_ExpCorrect per_exp_ns)
mpfr=$(bench_value "$out" BM_ExpMpfr per_exp_ns)
weights=$(bench_value "$out" BM_FillStepWeights)
run=$(bench_value "$out" BM_Run5000Steps)

echo "the maths of one parameter set, medians of ${REPS:-5} repetitions"
echo "  e^x, C library:          $library ns"
echo "  e^x, correctly rounded:  $correct ns"
echo "  e^x, MPFR alone:         $mpfr ns"
echo "  both weight tables:      $weights ns"
echo "  a run of 5000 steps:     $run us"
verdict "weights per 5000-step run" \
    "$(awk -v w="$weights" -v r="$run" 'BEGIN { printf "%.3f", 100 * w / (r * 1000) }')" 1 at-most %
exit "$failed"
