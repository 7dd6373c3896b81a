#!/usr/bin/env bash
# orlimar's command line: what it cannot take is one line on stderr and exit status 2, before any
# window opens, with a display or without; --help is status 0 anywhere. Without a display, a
# command line it can take ends in one line saying so, status 2, where Qt would abort.
set -u
orlimar=$1
failed=0
# check STATUS TEXT ENVIRONMENT... -- ARGUMENTS...
check() {
    local expected=$1 want=$2
    shift 2
    local environment=()
    while [[ $1 != -- ]]; do
        environment+=("$1")
        shift
    done
    shift
    local status
    said=$(env "${environment[@]}" timeout 20 "$orlimar" "$@" 2>&1 >/dev/null)
    status=$?
    if [[ $status -ne $expected || $said != *"$want"* ]]; then
        echo "${environment[*]} orlimar $*: status $status, said '$said'; expected $expected and '$want'"
        failed=1
    fi
}
# Exactly `want`: nothing of Qt's around it.
check_alone() {
    local want=$1
    shift
    check 2 "$want" "$@"
    if [[ $said != "$want" ]]; then
        echo "$*: said '$said', not only '$want'"
        failed=1
    fi
}

offscreen=(QT_QPA_PLATFORM=offscreen)
headless=(-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
headless_xcb=(-u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb)
for platform in offscreen headless headless_xcb; do
    declare -n settings=$platform
    check 2 "orlimar: Missing value after '--row'." "${settings[@]}" -- x.csv --row
    check 2 "orlimar: Unknown option 'bogus'." "${settings[@]}" -- --bogus
    check 2 "orlimar: one file at a time" "${settings[@]}" -- a.csv b.csv
    check 2 "orlimar: --row needs a FILE.csv" "${settings[@]}" -- --row 3
    for row in 0 x -1 1.5 18446744073709551616; do
        check 2 "orlimar: --row: '$row' is not a row number (a whole number from 1)" \
            "${settings[@]}" -- x.csv --row "$row"
    done
    check 0 "" "${settings[@]}" -- --help
done

no_display="orlimar: needs a display, and neither DISPLAY nor WAYLAND_DISPLAY is set; without a screen, start it in a virtual one: xvfb-run orlimar"
check_alone "$no_display" "${headless[@]}" --
check_alone "$no_display" "${headless_xcb[@]}" --
check 2 "$no_display" "${headless[@]}" -- x.csv --row 2
check 2 "$no_display" "${headless[@]}" -- -platform xcb

# A display that is named but not there: Qt says why, then the program says what it needs.
display=4000
while [[ -e /tmp/.X11-unix/X$display || -e /tmp/.X$display-lock ]]; do
    display=$((display + 1))
done
check 2 "orlimar: needs a display, and none could be opened" \
    -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:$display --
exit $failed
