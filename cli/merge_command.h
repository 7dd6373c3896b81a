#pragma once
// `orlimar-sim merge PART... --out FILE`: the shards of one sweep or census, given in any order,
// joined into the whole (commands/merge.h).

#include <CLI/CLI.hpp>

#include "cli/command_support.h"

namespace orlimar::cli {

CommandEntry DeclareMergeCommand(CLI::App& command);

}  // namespace orlimar::cli
