#!/usr/bin/env bash
# The step as users meet it, each figure against the step benchmark (BM_SimStep, a step on
# ordinary states, in process), measured side by side in one run:
#   1. the step benchmark itself, median CPU time, next to the ordinary kernel alone and the
#      48 sums alone (BM_SumsAlone, the arithmetic floor).                        Goal: <= 70 ns.
#   2. a whole process: CPU time per step of `run --init uniform --steps 500000` (its last 70% of
#      steps are in the long tail), median of REPS runs; and, in process, the same run
#      (BM_RunUniform) and its steps alone (BM_StepsUniform).                     Goal: <= 1.15x.
#   3. the tail kernel on a tail state (BM_TailKernelTail).                      Goal: <= 2x.
#   4. a sweep with --jobs 1 whose runs all go their full length: CPU time per step. Goal: <= 1.2x.
#   5. eight runs side by side in the lanes of a vector (BM_BatchStep), per step of one run, against
#      the literal step (BM_SimStepLiteral)                                       Goal: >= 90x;
#      and against the step benchmark                                             Goal: <= 1/3.
# Each of them is also set against the honest ruler, measured in the same run: the literal step
# with the C library's exponential (BM_LiteralStepLibrary, a bench-only reference) and the
# arithmetic floor (BM_SumsAlone), per run-step. Goals there: the step benchmark at least 90x the
# C-library literal step, the batch step per run at most 1.25x the floor.
# Also prints the processor, and its clock as a chain of dependent integer multiplies measures it
# (3 cycles each), to turn times into cycles. Only ratios within one run mean anything.
#
# Usage: bench/step-speed.sh [BUILD_DIR]   (default: build; REPS=N for N runs, default 5)
# Exit status: 0 when every goal and check holds, 1 otherwise.
set -euo pipefail
export LC_ALL=C

source "$(dirname "$0")/timing.sh"
bench_start 5 "$@"
need_programs "$build/bin/model_bench" "$build/bin/run_bench"

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a > 0 && b > 0) printf "%.2f", a / b }'; }

cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
echo "step speed on: $cpu ($(nproc) cores)"

bench_args=(--benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true
            --benchmark_min_time=0.2)
steps=$("$build/bin/model_bench" --benchmark_filter='^BM_(SimStep|SimStepLiteral|BatchStep|TailKernelTail|OrdinaryKernel|SumsAlone)$' \
        "${bench_args[@]}" 2>/dev/null)
runs=$("$build/bin/run_bench" --benchmark_repetitions="$reps" \
       --benchmark_report_aggregates_only=true 2>/dev/null)
step=$(bench_value "$steps" BM_SimStep)
literal=$(bench_value "$steps" BM_SimStepLiteral)
batch_step=$(bench_value "$steps" BM_BatchStep)
per_run=$(awk -v t="$batch_step" 'BEGIN { if (t > 0) printf "%.1f", t / 8 }')  # eight lanes
tail_kernel=$(bench_value "$steps" BM_TailKernelTail)
kernel=$(bench_value "$steps" BM_OrdinaryKernel)
sums=$(bench_value "$steps" BM_SumsAlone)
run_in_process=$(bench_value "$runs" BM_RunUniform per_step)
steps_alone=$(bench_value "$runs" BM_StepsUniform per_step)

clock=$(bench_value "$("$build/bin/model_bench" --benchmark_filter='^BM_Clock$' \
        --benchmark_min_time=0.2 2>/dev/null)" BM_Clock GHz)
cycles() { awk -v ns="$1" -v ghz="$clock" 'BEGIN { if (ghz > 0) printf " (%.0f cycles)", ns * ghz }'; }
echo "  clock: ${clock:-?} GHz"
echo "  BM_SimStep: ${step} ns$(cycles "$step"); BM_TailKernelTail: ${tail_kernel} ns$(cycles "$tail_kernel")"
echo "  of which: the ordinary kernel alone ${kernel} ns$(cycles "$kernel"), its 48 sums alone" \
     "${sums} ns$(cycles "$sums") (the arithmetic floor)"
verdict "step benchmark" "$step" 70 at-most ns

whole=("$sim" run --init uniform --steps 500000 --every 1000 --out "$work/run.csv")
whole_cpu=$(median_cpu "${whole[@]}")
whole_step=$(awk -v t="$whole_cpu" 'BEGIN { printf "%.1f", t / 500000 * 1e9 }')
echo "  ${whole[*]:1}: ${whole_cpu} s, ${whole_step} ns a step$(cycles "$whole_step");" \
     "in process ${run_in_process} ns, its steps alone ${steps_alone} ns"
check "the 500,000-step run went its full length" \
    "$(grep -q '"settled": null' "$work/run.csv.json" 2>/dev/null; echo $?)"
verdict "whole run per step against the step benchmark" "$(ratio "$whole_step" "$step")" 1.15 \
    at-most

verdict "tail kernel against the step benchmark" "$(ratio "$tail_kernel" "$step")" 2 at-most

echo "  BM_BatchStep: ${batch_step} ns for eight runs, ${per_run} ns a run$(cycles "$per_run");" \
     "BM_SimStepLiteral: ${literal} ns"
verdict "batch step per run against the literal step" "$(ratio "$literal" "$per_run")" 90 at-least
verdict "batch step per run against the step benchmark" "$(ratio "$per_run" "$step")" 0.34 at-most

# K1 up to 0.2: several clusters, which keep moving for longer than these 60000 steps.
sweep=("$sim" sweep --k1 0.1,0.15,0.2 --alpha 0.3,0.4 --seeds 1..4 --steps 60000 --jobs 1)
sweep_cpu=$(median_cpu "${sweep[@]}")
sweep_steps=$((3 * 2 * 4 * 60000))
sweep_step=$(awk -v t="$sweep_cpu" -v n="$sweep_steps" 'BEGIN { printf "%.1f", t / n * 1e9 }')
echo "  ${sweep[*]:1}: ${sweep_cpu} s, ${sweep_step} ns a step"
# Every run must have gone its 60000 steps: no fault, nothing settled.
check "every run of the sweep went its full length" "$(awk -F, 'NR == 1 {
        for (i = 1; i <= NF; i++) { if ($i == "status") s = i; if ($i == "settled") t = i } next }
    $s != "ok" || $t != "" { bad = 1 } END { exit bad }' "$work/out"; echo $?)"
verdict "sweep per step against the step benchmark" "$(ratio "$sweep_step" "$step")" 1.2 at-most

honest_ruler
echo "  the honest ruler: the literal step with the C library's exp ${library_literal} ns" \
    "(with the correctly rounded one ${literal} ns), the floor BM_SumsAlone ${floor} ns"
verdict "step benchmark against the C-library literal step" \
    "$(ratio "$library_literal" "$step")" 90 at-least
figure "step benchmark against the floor" "$(ratio "$step" "$floor")"
# Against the sums measured beside it in the same benchmark run.
verdict "batch step per run against the floor" "$(ratio "$per_run" "$sums")" 1.25 at-most
figure "batch step per run against the C-library literal step" \
    "$(ratio "$library_literal" "$per_run")"
for figure_of in "whole run per step:$whole_step" "sweep per step:$sweep_step"; do
    name=${figure_of%%:*}
    value=${figure_of#*:}
    figure "$name against the C-library literal step" "$(ratio "$library_literal" "$value")"
    figure "$name against the floor" "$(ratio "$value" "$floor")"
done

exit "$failed"
