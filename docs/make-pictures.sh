#!/usr/bin/env bash
# Makes every picture of the manual with the commands the pages show beside it, in a scratch
# folder, and copies each into OUT_DIR under its name in docs/ (OUT_DIR may be docs/ itself, to
# renew them). The docs_pictures test runs it and compares what it made with docs/.
#   bash docs/make-pictures.sh BIN_DIR WINDOW_PICTURE OUT_DIR
# BIN_DIR holds orlimar-sim and its chart exporter (build/bin); WINDOW_PICTURE is the program that
# draws the window's picture (build/bin/window_picture, built with the tests). Every picture is
# drawn in DejaVu Sans (Debian's fonts-dejavu-core), which each names; the computing takes a few
# minutes on one core, which the sweeps spread over every core.
set -euo pipefail
bin=$(realpath "$1") window_picture=$(realpath "$2") out=$(realpath "$3")
export PATH="$bin:$PATH" QT_QPA_PLATFORM=offscreen
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# picture NAME: the picture the commands before it made, into OUT_DIR as NAME.
picture() {
    cp "$1" "$out/$2"
}

# README.md, the tour (and docs/reference.md, `orlimar-sim map`)
orlimar-sim sweep --k1 0.05:1:0.05 --alpha 0.05:0.6:0.05 --seeds 1..3 --steps 39001 --out regime-sweep.csv
orlimar-sim map regime-sweep.csv --x k1 --y alpha --out regime-map.png
picture regime-map.png regime-map.png

# docs/model.md, the linearisation: the modes of the design parameters and of the tour's grid
orlimar-sim modes --plot modes-growth.png --out modes-one.csv
orlimar-sim modes --k1 0.05:1:0.05 --alpha 0.05:0.6:0.05 --out modes-grid.csv --plot modes-map.png
picture modes-growth.png modes-growth.png
picture modes-map.png modes-map.png

# docs/window.md: the window with that sweep open, row 92 replayed, one cell's rows listed
"$window_picture" regime-sweep.csv window-sweep.png
picture window-sweep.png window-sweep.png

# docs/window.md: a change made by hand, the editor under the window and the line that says where
# the run goes
"$window_picture" --perturb window-perturb.png
picture window-perturb.png window-perturb.png

# docs/window.md: the attractors of K1 0.8 in the census panel under the window
"$window_picture" --census window-census.png
picture window-census.png window-census.png

# docs/window.md: File > Sweep…'s dialog as it opens
"$window_picture" --sweep-dialog window-sweep-dialog.png
picture window-sweep-dialog.png window-sweep-dialog.png

# README.md, the tour's analysis
orlimar-sim design saltelli --k1 0.05:0.7 --alpha 0.1:0.6 --growth 1.5:2.5 --n 128 --seed 5 --out tour-saltelli.csv
orlimar-sim sweep --design tour-saltelli.csv --seed 1 --out tour-result.csv
orlimar-sim analyze tour-result.csv --seed 1 --plot tour-sensitivity.png
picture tour-sensitivity.png tour-sensitivity.png

# docs/reference.md, `orlimar-sim analyze`
orlimar-sim design saltelli --k1 0.05:0.7 --alpha 0.1:0.6 --growth 1.5:2.5 --n 1024 --seed 5 --out saltelli.csv
orlimar-sim sweep --design saltelli.csv --seed 1 --steps 39001 --out result.csv
orlimar-sim analyze result.csv --seed 1 --out indices.csv --plot sensitivity.png --plot-convergence sensitivity-convergence.png
picture sensitivity.png sensitivity.png
picture sensitivity-convergence.png sensitivity-convergence.png

# docs/reference.md, `orlimar-sim scan` (README.md's tour draws the first)
orlimar-sim scan --k1 0.78:0.86:0.0005 --out orbit-k1.csv --plot orbit-k1.png
orlimar-sim scan --k1 0.78:0.86:0.0005 --continue --out orbit-k1-up.csv --plot orbit-k1-up.png
orlimar-sim scan --k1 0.78:0.86:0.0005 --continue --down --out orbit-k1-down.csv \
    --plot orbit-k1-down.png
picture orbit-k1.png orbit-k1.png
picture orbit-k1-up.png orbit-k1-up.png
picture orbit-k1-down.png orbit-k1-down.png

# docs/reference.md, `orlimar-sim basins`
orlimar-sim basins --k1 0.80:0.87:0.0025 --starts 100 --out basins-k1.csv --plot basins-k1.png
picture basins-k1.png basins-k1.png
