#pragma once
// The one entry point of the chart exporter, a plugin that orlimar-sim loads only for --chart so
// that ordinary runs never load the GUI libraries.
//
// OrlimarExportChart replays `count` population snapshots (count * 24 doubles, cell order, the
// states after steps 1, 1001, 2001, ...) through the desktop program's plotting rule and saves the
// chart to `path`, as PNG or SVG by its extension. The file appears whole or not at all. Returns 0
// on success; otherwise writes a NUL-terminated message of at most `errorSize` bytes to `error`
// and returns non-zero.

#include <cstddef>

extern "C" {
using OrlimarExportChartFn = int(const double* populations, std::size_t count, const char* path,
                                 char* error, std::size_t errorSize);
}

namespace orlimar::cli {

inline constexpr const char* ChartPluginFile = "orlimar-chart-export.so";
inline constexpr const char* ChartExportSymbol = "OrlimarExportChart";

}  // namespace orlimar::cli
