#pragma once
// The one entry point of the chart exporter, a plugin that orlimar-sim loads only for --chart so
// that ordinary runs never load the GUI libraries.
//
// OrlimarRenderChart replays `count` population snapshots (count * 24 doubles, cell order, the
// states after steps 1, 1001, 2001, ...) through the desktop program's plotting rule and encodes
// the chart as SVG when `svg` is non-zero, as PNG otherwise. The encoded bytes are handed to
// `sink` (possibly in several pieces, in order); the plugin writes no file, so that the runner
// commits the chart together with its other outputs and reports any write failure itself.
// Returns 0 on success; otherwise writes a NUL-terminated message of at most `errorSize` bytes to
// `error` and returns non-zero.

#include <cstddef>

extern "C" {
using OrlimarChartSinkFn = void(void* context, const char* data, std::size_t size);
using OrlimarRenderChartFn = int(const double* populations, std::size_t count, int svg,
                                 OrlimarChartSinkFn* sink, void* context, char* error,
                                 std::size_t errorSize);
}

namespace orlimar::cli {

inline constexpr const char* ChartPluginFile = "orlimar-chart-export.so";
inline constexpr const char* ChartRenderSymbol = "OrlimarRenderChart";

}  // namespace orlimar::cli
