#!/usr/bin/env bash
# orlimar's command line: what it cannot take is one line on stderr and exit status 2, before any
# window opens; --help is status 0.
set -u
orlimar=$1
export QT_QPA_PLATFORM=offscreen
failed=0
check() {
    local expected=$1 want=$2
    shift 2
    local err status
    err=$(timeout 20 "$orlimar" "$@" 2>&1 >/dev/null)
    status=$?
    if [ "$status" -ne "$expected" ] || [[ "$err" != *"$want"* ]]; then
        echo "orlimar $*: status $status, said '$err'; expected $expected and '$want'"
        failed=1
    fi
}
check 2 "orlimar: Missing value after '--row'." x.csv --row
check 2 "orlimar: Unknown option 'bogus'." --bogus
check 2 "orlimar: one file at a time" a.csv b.csv
check 2 "orlimar: --row needs a FILE.csv" --row 3
check 0 "" --help
exit $failed
