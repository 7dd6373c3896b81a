#!/usr/bin/env bash
# Installs the build into a scratch prefix, away from the configured one, and checks the installed
# tree: the chart exporter sits in its private folder rather than among the shared libraries, and
# the installed orlimar-sim finds it there; the man pages are in MANDIR/man1 when help2man made them;
# the manual is in DOCDIR with the pictures its pages show.
# Usage: installed_tree.sh BUILD_DIR LIBDIR CONFIGURED_PLUGIN_DIR MANDIR HELP2MAN DOCDIR
set -euo pipefail
build=$1
libdir=$2
mandir=$4
help2man=$5
docdir=$6
if [[ -e "$3/orlimar-chart-export.so" ]]; then
    echo "an exporter installed in $3 would be found instead; skipped"
    exit 77
fi
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
if [[ ! -f "$prefix/$libdir/orlimar/orlimar-chart-export.so" ]]; then
    echo "the chart exporter is not in $libdir/orlimar"
    exit 1
fi
if compgen -G "$prefix/$libdir/*.so" >/dev/null; then
    echo "a shared object is installed straight into $libdir"
    exit 1
fi
if [[ -x $help2man ]]; then
    for page in orlimar orlimar-sim; do
        if ! grep -q "^\.TH \"\?${page^^}" "$prefix/$mandir/man1/$page.1" 2>/dev/null; then
            echo "no man page $mandir/man1/$page.1"
            exit 1
        fi
    done
else
    echo "no help2man: the man pages are not made"
fi
for page in README.md docs/reference.md docs/window-sweep.png; do
    if [[ ! -s "$prefix/$docdir/$page" ]]; then
        echo "the manual's $page is not installed in $docdir"
        exit 1
    fi
done
"$prefix/bin/orlimar-sim" run --seed 1 --steps 1001 --chart "$prefix/chart.png" --out "$prefix/run.csv"
if [[ ! -s "$prefix/chart.png" ]]; then
    echo "no chart from the installed orlimar-sim"
    exit 1
fi
