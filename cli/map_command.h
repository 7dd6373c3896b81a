#pragma once
// `orlimar-sim map`: a regime map of a sweep (commands/map.h) -- the options and their translation
// into the request.

#include <CLI/CLI.hpp>
#include <string>

#include "cli/command_support.h"
#include "commands/map.h"

namespace orlimar::cli {

// Declares map's options on `command`; the returned entry runs it once the line is parsed.
CommandEntry DeclareMapCommand(CLI::App& command);

// A picture size "WxH" in pixels, each between 200 and 10000.
PictureSize ParsePictureSize(std::string_view option, std::string_view text);

}  // namespace orlimar::cli
