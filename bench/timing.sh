# Timing helpers shared by the whole-process benchmarks; sourced, not run.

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
