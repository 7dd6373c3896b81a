#pragma once
// `orlimar-sim scan`: the model along one parameter, every value's attractor taken exactly -- the
// states of each settled run's cycle, the tail of each run that did not settle -- as CSV (see
// scan.h), with the boundaries between regimes refined on request and the orbit diagram drawn by
// the chart exporter.

#include <CLI/CLI.hpp>

#include "cli/command_support.h"

namespace orlimar::cli {

// Declares scan's options on `command`; the returned entry runs it once the line is parsed.
CommandEntry DeclareScanCommand(CLI::App& command);

}  // namespace orlimar::cli
