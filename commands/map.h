#pragma once
// `map`: a regime map of a sweep -- one column's value over two parameters -- as a PNG or SVG
// picture.
//
// The sweep is read and reduced by readback/map_data.h, without Qt; the chart exporter draws it.
// The picture is checked and opened before the sweep is read, and appears whole or not at all.

#include <string>

#include "commands/command_host.h"
#include "commands/exit_status.h"
#include "readback/map_data.h"

namespace orlimar {

// A picture's size in pixels.
struct PictureSize {
    int width = 800;
    int height = 600;
};

struct RegimeMapRequest {
    std::string sweep;  // the sweep CSV
    MapRequest map;     // the axes, the value, its reduction and scale
    PictureSize size;
    std::string out;    // FILE.png or FILE.svg; "": DefaultMapPath(sweep)
    std::string title;  // "": MapTitle(map)
};

struct RegimeMapResult {
    int status = ExitOk;  // ExitWriteFailed when the picture could not be drawn, InterruptedStatus
    std::string out;      // where the picture went
    MapData data;
};

// Throws UsageError (one line, nothing left behind) for a bad request or a bad sweep.
RegimeMapResult RunMap(const RegimeMapRequest& request, CommandHost& host);

class ChartPlugin;

// The map of `data`, read as `map` asks, titled `title` and of `size`, encoded as the extension of
// `path` asks: what RunMap draws, for other commands' maps to look alike. Throws
// std::runtime_error when it could not be drawn.
std::string DrawRegimeMap(const ChartPlugin& plugin, const MapData& data, const MapRequest& map,
                          const std::string& title, PictureSize size, const std::string& path);

// The picture's default name: the sweep's with .png for its extension.
std::string DefaultMapPath(const std::string& sweep);

}  // namespace orlimar
