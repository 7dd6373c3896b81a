#!/usr/bin/env bash
# Runs the step benchmark (Google Benchmark, in process; median of REPS repetitions, default 5) and
# compares the fast step with the literal one.
# Goals: the fast step at least 30x faster than the literal step, and at most 120 ns of CPU time.
# Usage: bench/model-step.sh [build-dir]
# Exit status: 0 when both goals are met, 1 otherwise.
set -euo pipefail
export LC_ALL=C

source "$(dirname "$0")/timing.sh"
build=${1:-build}
need_programs "$build/bin/model_bench"
out=$("$build/bin/model_bench" --benchmark_repetitions="${REPS:-5}" \
      --benchmark_report_aggregates_only=true --benchmark_min_time=0.2 2>/dev/null)
echo "$out"
literal=$(bench_value "$out" BM_SimStepLiteral)
fast=$(bench_value "$out" BM_SimStep)
echo "median CPU time of a step: fast ${fast:-?} ns, literal ${literal:-?} ns"
verdict "fast against literal" \
    "$(awk -v l="$literal" -v f="$fast" 'BEGIN { if (l > 0 && f > 0) printf "%.1f", l / f }')" \
    30 at-least
verdict "fast step" "$fast" 120 at-most ns
exit "$failed"
