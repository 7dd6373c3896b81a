# Helpers shared by the benchmark scripts; sourced, not run.
#
# Goals and checks: `verdict` and `check` print their result, set failed=1 when it fails, and
# append one summary line to the file $BENCH_GOALS when that is set (bench/run-all.sh sets it and
# prints the lines at the end). A script ends with `exit "$failed"`, so it fails when a goal was
# missed or a check failed.
failed=0
bench_name=$(basename "$0" .sh)

# Fails unless every program named is built.
need_programs() {
    local p
    for p; do
        [[ -x "$p" ]] || { echo "no $p; build first (make bench)" >&2; exit 1; }
    done
}

# The common start of a whole-process benchmark: $build from its first argument (default build),
# $sim in it, $reps from REPS (default $1), and a scratch folder $work removed on exit.
bench_start() {
    local default_reps=$1
    build=${2:-build}
    sim="$build/bin/orlimar-sim"
    reps=${REPS:-$default_reps}
    need_programs "$sim"
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
}

# Seconds one run of a command takes, by bash's own EPOCHREALTIME clock (no helper process is
# timed along); its standard output goes to the file $1.
seconds() {
    local out=$1 start end
    shift
    start=$EPOCHREALTIME
    "$@" >"$out"
    end=$EPOCHREALTIME
    awk -v s="$start" -v e="$end" 'BEGIN { printf "%.6f\n", e - s }'
}

# The median of the numbers on standard input, one a line.
median() { sort -g | awk '{ t[NR] = $1 } END { printf "%.4f", t[int((NR + 1) / 2)] }'; }

# CPU seconds (user + system) of one run of a command; its standard output goes to the file $1.
cpu_seconds() {
    local out=$1 TIMEFORMAT='%3U %3S'
    shift
    { time "$@" >"$out" 2>/dev/null; } 2>&1 | awk '{ printf "%.3f\n", $1 + $2 }'
}

# The median CPU seconds of $reps runs of a command; the last output stays in $work/out.
median_cpu() {
    local times=()
    for ((i = 0; i < reps; i++)); do
        times+=("$(cpu_seconds "$work/out" "$@")")
    done
    printf '%s\n' "${times[@]}" | median
}

# From the output $1 of a Google Benchmark program, the CPU time in ns of the benchmark named $2,
# or with $3 the number that counter shows: the median row when the output has
# repetitions' aggregates, else the benchmark's own row.
bench_value() {
    awk -v name="$2" -v counter="${3:-}" '
        function value() {
            if (counter == "") return $4 + 0
            for (i = 1; i <= NF; i++)
                if (index($i, counter "=") == 1) return substr($i, length(counter) + 2) + 0
        }
        $1 == name "_median" { median = value() }
        $1 == name { plain = value() }
        END { print (median != "") ? median : plain }' <<<"$1"
}

# One line to the summary file, when there is one.
summary_line() {
    [[ -n ${BENCH_GOALS:-} ]] && echo "$*" >>"$BENCH_GOALS"
    return 0
}

# A value against its goal: prints both, records the goal as met or missed and sets failed=1 when
# it is missed. The unit is x (a ratio, the default), % or a word (ns, KiB, steps/s); a value
# that is not a number (a measurement that produced nothing) misses the goal.
verdict() {  # name value goal at-most|at-least [unit]
    local name=$1 value=$2 goal=$3 relation=$4 unit=${5:-x} ok sign shown need
    ok=$(awk -v v="$value" -v g="$goal" -v d="$relation" 'BEGIN {
        numeric = v ~ /^[-+]?([0-9]+[.]?[0-9]*|[.][0-9]+)([eE][-+]?[0-9]+)?$/
        print (numeric && (d == "at-most" ? v + 0 <= g + 0 : v + 0 >= g + 0)) ? "met" : "missed" }')
    [[ $relation == at-most ]] && sign="<=" || sign=">="
    if [[ $unit == x || $unit == % ]]; then
        shown="$value$unit"
        need="$goal$unit"
    else
        shown="$value $unit"
        need="$goal $unit"
    fi
    [[ -n $value ]] || shown="no value"
    if [[ $ok == met ]]; then
        echo "  $name: $shown (goal ${relation/-/ } $need: met)"
    else
        echo "  $name: $shown (goal ${relation/-/ } $need: MISSED)"
        failed=1
    fi
    if [[ $unit == x ]]; then
        summary_line "goal $bench_name $name: $ok (ratio ${value:-no value}, need $sign $goal)"
    else
        summary_line "goal $bench_name $name: $ok ($shown, need $sign $need)"
    fi
}

# A figure to read beside the goals, with no goal of its own here (a ratio against the honest
# ruler, say): prints it and records one summary line.
figure() {  # name value [unit]
    local shown=${2:-no value}
    [[ -n $2 ]] && shown="$2${3:-x}"
    echo "  $1: $shown"
    summary_line "figure $bench_name $1: $shown"
}

# The honest ruler, in process and in one call so that both see the same machine: sets
# library_literal (the literal step with the C library's exponential, a bench-only reference, ns)
# and floor (BM_SumsAlone, the 48 sums of one step alone, ns), medians of $reps repetitions.
honest_ruler() {
    need_programs "$build/bin/maths_bench" "$build/bin/model_bench"
    local args=(--benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true
                --benchmark_min_time=0.2)
    library_literal=$(bench_value "$("$build/bin/maths_bench" \
        --benchmark_filter='^BM_LiteralStepLibrary$' "${args[@]}" 2>/dev/null)" \
        BM_LiteralStepLibrary)
    floor=$(bench_value "$("$build/bin/model_bench" --benchmark_filter='^BM_SumsAlone$' \
        "${args[@]}" 2>/dev/null)" BM_SumsAlone)
}

# The doubles a vector of this processor's kernels holds (8 with AVX-512, 4 with AVX2, else 2), as
# the build's own choice of kernel sees it: sets vector_width and prints it. Goals against the
# C-library literal step depend on it (the floor is half as fast where vectors hold four).
kernel_width() {
    need_programs "$build/bin/model_bench"
    vector_width=$("$build/bin/model_bench" --vector-width)
    local names=([8]="AVX-512" [4]="AVX2" [2]="128-bit")
    echo "  the kernels that run here: vectors of $vector_width doubles" \
        "(${names[$vector_width]:-unknown})"
}

# A condition that must hold for the measurements to mean anything (the same output from both
# sides, say): prints it and, when it does not hold, sets failed=1 and records it.
check() {  # name status (0: holds)
    if [[ $2 == 0 ]]; then
        echo "  $1: yes"
    else
        echo "  $1: NO"
        failed=1
        summary_line "check $bench_name $1: failed"
    fi
}

# check for two files with the same bytes.
identical() {  # name file1 file2
    check "$1" "$(cmp -s "$2" "$3"; echo $?)"
}
