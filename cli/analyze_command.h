#pragma once
// `orlimar-sim analyze`: sensitivity indices of a sweep (commands/analyze.h) -- the options, their
// translation into the request, and the table printed on standard output.

#include <CLI/CLI.hpp>

#include "cli/command_support.h"

namespace orlimar::cli {

// Declares analyze's options on `command`; the returned entry runs it once the line is parsed.
CommandEntry DeclareAnalyzeCommand(CLI::App& command);

}  // namespace orlimar::cli
