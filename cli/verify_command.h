#pragma once
// `orlimar-sim verify FILE [--rows K]`: re-runs rows of a run's, sweep's, scan's or census's CSV
// from the settings its sidecar recorded and checks them bit for bit.
//
// The checks and their messages are RunVerify's (commands/verify.h): exit 0 when everything
// matches, 1 naming the first row (and column) that does not, 2 when the file or its sidecar
// cannot be read, 130 when stopped.

#include <CLI/CLI.hpp>

#include "cli/command_support.h"

namespace orlimar::cli {

CommandEntry DeclareVerifyCommand(CLI::App& command);

}  // namespace orlimar::cli
