#!/usr/bin/env bash
# What the correctly rounded maths cost, side by side with the C library's, from bench/maths_bench
# and orlimar-sim:
#   1. e^x per call, correctly rounded against the C library's (which rounds some arguments
#      wrongly), over the 86 arguments of one parameter set                   Goal: <= 2x;
#      and over random arguments whose results are normal doubles             Goal: <= 2x.
#   2. `run --literal` (every exponential evaluated in each step, the default 39,001 steps), CPU
#      time per step of the whole process, against the literal step with the C library's
#      exponential (BM_LiteralStepLibrary, in process)                        Goal: <= 2x.
#      Also the correctly rounded literal step in process against it.
#   3. the weight tables of one parameter set (86 correctly rounded exponentials, one per
#      distinct argument) against a run of 5000 steps, the length of a typical sweep's runs.
#                                                                             Goal: <= 1%.
# Also shows MPFR alone, which decides the few arguments both fast evaluations hand on.
#
# Usage: bench/maths-cost.sh [BUILD_DIR]   (default: build; REPS=N for N runs, default 5)
# Exit status: 0 when every goal holds, 1 otherwise.
set -euo pipefail
export LC_ALL=C

source "$(dirname "$0")/timing.sh"
bench_start 5 "$@"
need_programs "$build/bin/maths_bench"
out=$("$build/bin/maths_bench" --benchmark_repetitions="$reps" \
    --benchmark_report_aggregates_only=true 2>/dev/null)
library=$(bench_value "$out" BM_ExpLibrary per_exp_ns)
correct=$(bench_value "$out" BM_ExpCorrect per_exp_ns)
library_random=$(bench_value "$out" BM_ExpLibraryRandom per_exp_ns)
correct_random=$(bench_value "$out" BM_ExpCorrectRandom per_exp_ns)
mpfr=$(bench_value "$out" BM_ExpMpfr per_exp_ns)
literal_library=$(bench_value "$out" BM_LiteralStepLibrary)
literal_correct=$(bench_value "$out" BM_LiteralStepCorrect)
weights=$(bench_value "$out" BM_FillStepWeights)
run=$(bench_value "$out" BM_Run5000Steps)

literal_steps=39001
literal_cpu=$(median_cpu "$sim" run --literal --out -)
literal_run=$(awk -v t="$literal_cpu" -v n="$literal_steps" 'BEGIN { printf "%.0f", t / n * 1e9 }')

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a > 0 && b > 0) printf "%.2f", a / b }'; }

echo "the maths, medians of $reps repetitions"
echo "  e^x of one parameter set's arguments: C library $library ns, correctly rounded $correct ns," \
    "MPFR alone $mpfr ns"
echo "  e^x of random arguments in (-700, 700): C library $library_random ns, correctly rounded" \
    "$correct_random ns"
echo "  literal step in process: with the C library's e^x $literal_library ns, correctly rounded" \
    "$literal_correct ns ($(ratio "$literal_correct" "$literal_library")x)"
echo "  run --literal, whole process: $literal_cpu s CPU for $literal_steps steps, $literal_run ns a step"
echo "  both weight tables: $weights ns; a run of 5000 steps: $run us"
verdict "correctly rounded exp against the C library's, per call" \
    "$(ratio "$correct" "$library")" 2 at-most
verdict "the same over random arguments" "$(ratio "$correct_random" "$library_random")" 2 at-most
verdict "run --literal per step against the C-library literal step" \
    "$(ratio "$literal_run" "$literal_library")" 2 at-most
verdict "weights per 5000-step run" \
    "$(awk -v w="$weights" -v r="$run" 'BEGIN { printf "%.3f", 100 * w / (r * 1000) }')" 1 at-most %
exit "$failed"
