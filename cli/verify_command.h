#pragma once
// `orlimar-sim verify FILE [--rows K]`: re-runs rows of a run's, sweep's, scan's or census's CSV
// from the settings its sidecar recorded and checks them bit for bit.
//
// K rows are chosen at random (all of them by default); every chosen row must come out byte for
// byte as the file has it, and the file must still have the SHA-256 its sidecar recorded. Exit 0
// when everything matches, 1 naming the first row (and column) that does not, 2 when the file or
// its sidecar cannot be read. A run is deterministic from its start, so a run's rows are re-run
// in one pass up to the last row chosen.
//
// A scan's or a census's rows come in points (a value's states, a grid point's classes): each
// point holding a chosen row is run again whole and all its rows compared. The points are found
// by reading every row of the file as the command's resume does; a row that reading refuses is
// reported after its point was re-run, so that a changed number is named by its column. A
// continued scan is re-run as a chain from its first value up to the last point chosen, and a
// refined scan's boundaries are bisected again from the file's rows, all of them. A census's
// attractor numbers continue from point to point: they are numbered again from all the rows, and
// the first that differs is reported whichever rows were chosen.

#include <CLI/CLI.hpp>

#include "cli/command_support.h"

namespace orlimar::cli {

CommandEntry DeclareVerifyCommand(CLI::App& command);

}  // namespace orlimar::cli
