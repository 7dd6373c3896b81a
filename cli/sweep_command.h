#pragma once
// `orlimar-sim sweep`: the model over a grid of parameters and seeds (or a design's points), one
// CSV row per run, in grid order whatever the number of worker threads (see sweep.h).

#include <CLI/CLI.hpp>

#include "cli/command_support.h"

namespace orlimar::cli {

// Declares sweep's options on `command`; the returned entry runs it once the line is parsed.
CommandEntry DeclareSweepCommand(CLI::App& command);

}  // namespace orlimar::cli
