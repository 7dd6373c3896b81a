#pragma once
// `orlimar-sim design`: a sampling design over the parameters given ranges, written as a design
// CSV that `sweep --design` runs.
//
// METHOD is lhs, sobol, random, morris or saltelli; the header names the parameters given a range,
// in the order k1, k2, alpha, beta, growth. Without --seed, the random methods take a seed from the
// clock and report it; sobol and saltelli are then unscrambled.

#include <CLI/CLI.hpp>

#include "cli/command_support.h"

namespace orlimar::cli {

// Declares design's options on `command`; the returned entry runs it once the line is parsed.
CommandEntry DeclareDesignCommand(CLI::App& command);

}  // namespace orlimar::cli
