#pragma once
// `orlimar-sim modes`: the homogeneous state of one parameter set or a grid, its eigenvalues,
// their Fourier modes, each mode's growth factor and the predicted number of clusters, one CSV row
// per parameter set (commands/modes.h); --plot draws them.

#include <CLI/CLI.hpp>

#include "cli/command_support.h"

namespace orlimar::cli {

// Declares modes' options on `command`; the returned entry runs it once the line is parsed.
CommandEntry DeclareModesCommand(CLI::App& command);

}  // namespace orlimar::cli
