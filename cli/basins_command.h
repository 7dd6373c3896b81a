#pragma once
// `orlimar-sim basins`: an attractor census over a grid of parameters -- at each point, seeded
// starts classed by the exact cycle they end on, one CSV row per point and class (see basins.h).

#include <CLI/CLI.hpp>

#include "cli/command_support.h"

namespace orlimar::cli {

// Declares basins' options on `command`; the returned entry runs it once the line is parsed.
CommandEntry DeclareBasinsCommand(CLI::App& command);

}  // namespace orlimar::cli
