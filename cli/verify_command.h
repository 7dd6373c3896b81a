#pragma once
// `orlimar-sim verify FILE [--rows K]`: re-runs rows of a sweep's or a run's CSV from the settings
// its sidecar recorded and checks them bit for bit.
//
// K rows are chosen at random (all of them by default); every chosen row must come out byte for
// byte as the file has it, and the file must still have the SHA-256 its sidecar recorded. Exit 0
// when everything matches, 1 naming the first row (and column) that does not, 2 when the file or
// its sidecar cannot be read. A run is deterministic from its start, so a run's rows are re-run
// in one pass up to the last row chosen.

#include <CLI/CLI.hpp>

#include "cli/command_support.h"

namespace orlimar::cli {

CommandEntry DeclareVerifyCommand(CLI::App& command);

}  // namespace orlimar::cli
