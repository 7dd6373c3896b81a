#!/usr/bin/env bash
# Makes a program's man page from its --help and --version with help2man; for a program with
# commands (a "Subcommands:" list in its --help), each command's --help follows as a section.
#   make-man-page.sh HELP2MAN PROGRAM NAME DESCRIPTION MANUAL_DIR OUT
set -euo pipefail
help2man=$1 program=$(realpath "$2") name=$3 description=$4 manual=$5 out=$6

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The program under its own name, so that the page's usage lines say `orlimar`, not the build
# tree's path.
printf '#!/usr/bin/env bash\nexec -a %q %q "$@"\n' "$name" "$program" >"$work/$name"
chmod +x "$work/$name"

# Each command's options, as the program prints them; roff's control characters escaped.
roff() { sed -e 's/\\/\\e/g' -e "s/^\\([.']\\)/\\\\\\&\\1/"; }
commands=$("$program" --help | awk '/^Subcommands:/ { on = 1; next } /^[^ ]/ { on = 0 }
    on && /^  [a-z]/ { print $1 }')
{
    if [[ -n $commands ]]; then
        echo "[COMMAND OPTIONS]"
        for command in $commands; do
            echo ".SS \"$name $command\""
            echo ".nf"
            "$program" "$command" --help | roff
            echo ".fi"
        done
    fi
    echo "[SEE ALSO]"
    for other in orlimar orlimar-sim; do
        [[ $other == "$name" ]] || echo ".BR $other (1)"
    done
    echo ".PP"
    echo "The manual, installed with the programs: $manual/README.md, which links each page of"
    echo "$manual/docs/."
} >"$work/extra.h2m"

"$help2man" --no-info --section=1 --name="$description" --include="$work/extra.h2m" \
    --output="$out.tmp" "$work/$name"
mv "$out.tmp" "$out"
