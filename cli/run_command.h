#pragma once
// `orlimar-sim run`: one run of the model (see run.h), written as CSV rows while it goes, with its
// sidecar and, when asked, the population chart.

#include <CLI/CLI.hpp>

#include "cli/command_support.h"

namespace orlimar::cli {

// Declares run's options on `command`; the returned entry runs it once the line is parsed.
CommandEntry DeclareRunCommand(CLI::App& command);

}  // namespace orlimar::cli
