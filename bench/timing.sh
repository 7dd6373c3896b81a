# Timing helpers shared by the whole-process benchmarks; sourced, not run.

# The common start of a whole-process benchmark: $build from its first argument (default build),
# $sim in it, $reps from REPS (default $1), and a scratch folder $work removed on exit.
bench_start() {
    local default_reps=$1
    build=${2:-build}
    sim="$build/bin/orlimar-sim"
    reps=${REPS:-$default_reps}
    [[ -x "$sim" ]] || { echo "no $sim; build first (make build)" >&2; exit 1; }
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

# Prints a ratio against its goal and sets failed=1 when it is missed.
verdict() {  # name ratio goal at-most|at-least
    local ok
    ok=$(awk -v v="$2" -v g="$3" -v d="$4" 'BEGIN { print (d == "at-most" ? v <= g : v >= g) }')
    if [[ $ok == 1 ]]; then
        echo "  $1: ${2}x (goal ${4/-/ } ${3}x: met)"
    else
        echo "  $1: ${2}x (goal ${4/-/ } ${3}x: MISSED)"
        failed=1
    fi
}
