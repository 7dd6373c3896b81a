#pragma once
// `orlimar-sim map`: a regime map of a sweep -- one column's value over two parameters, as a PNG
// or SVG picture.
//
// The sweep is read and reduced here (map_data.h), without Qt; the chart exporter plugin draws
// it. Everything is checked before the exporter is loaded, and the picture appears whole or not
// at all.

#include <CLI/CLI.hpp>
#include <string>

#include "cli/command_support.h"

namespace orlimar::cli {

// Declares map's options on `command`; the returned entry runs it once the line is parsed.
CommandEntry DeclareMapCommand(CLI::App& command);

// A picture size "WxH" in pixels, each between 200 and 10000.
struct PictureSize {
    int width = 800;
    int height = 600;
};
PictureSize ParsePictureSize(std::string_view option, std::string_view text);

// The picture's default name: the sweep's with .png for its extension.
std::string DefaultMapPath(const std::string& sweep);

}  // namespace orlimar::cli
