#pragma once
// Finding and calling the chart exporter plugin.
//
// The plugin is looked for next to the running executable (the build tree), then in the private
// folder lib/orlimar beside the executable's folder (an installed tree, wherever it was moved),
// then in that folder of the configured install. Loading it is what brings in the GUI libraries, so
// it happens only when a chart is asked for.

#include <string>
#include <vector>

#include "render/export/chart_export_abi.h"
#include "runner/run.h"
#include "store/input_text.h"

namespace orlimar {

class ChartPlugin {
  public:
    // Throws UsageError naming the places looked in when the plugin cannot be loaded; the message
    // starts with `asker`, the option or command that wants a picture.
    explicit ChartPlugin(const std::string& asker = "--chart");
    ~ChartPlugin();

    ChartPlugin(const ChartPlugin&) = delete;
    ChartPlugin& operator=(const ChartPlugin&) = delete;

    // The chart of `snapshots` encoded as the extension of `path` asks (.svg, otherwise PNG);
    // throws std::runtime_error when it could not be drawn.
    std::string Render(const std::vector<Shares>& snapshots, const std::string& path) const;

    // The regime map encoded likewise.
    std::string RenderMap(const OrlimarMap& map, const std::string& path) const;

    // Sensitivity indices encoded likewise.
    std::string RenderSensitivity(const OrlimarSensitivity& chart, const std::string& path) const;

    // The convergence of sensitivity indices encoded likewise.
    std::string RenderConvergence(const OrlimarConvergence& chart, const std::string& path) const;
    // A census's basins along one parameter encoded likewise.
    std::string RenderBasins(const OrlimarBasins& basins, const std::string& path) const;
    std::string RenderRsa(const OrlimarRsa& rsa, const std::string& path) const;

    // The growth factor of each mode of the homogeneous state encoded likewise.
    std::string RenderModes(const OrlimarModes& modes, const std::string& path) const;

    // The orbit diagram encoded likewise.
    std::string RenderOrbit(const OrlimarOrbit& orbit, const std::string& path) const;
    // A run's movie as GIF: its frames, the chart's snapshots and the line naming the run; throws
    // std::runtime_error when it could not be drawn.
    std::string RenderMovie(const std::vector<RingFrame>& frames,
                            const std::vector<Shares>& snapshots, const std::string& title,
                            int fps) const;

  private:
    void* handle_ = nullptr;
    OrlimarRenderChartFn* render_ = nullptr;
    OrlimarRenderMapFn* renderMap_ = nullptr;
    OrlimarRenderSensitivityFn* renderSensitivity_ = nullptr;
    OrlimarRenderConvergenceFn* renderConvergence_ = nullptr;
    OrlimarRenderOrbitFn* renderOrbit_ = nullptr;
    OrlimarRenderMovieFn* renderMovie_ = nullptr;
    OrlimarRenderBasinsFn* renderBasins_ = nullptr;
    OrlimarRenderRsaFn* renderRsa_ = nullptr;
    OrlimarRenderModesFn* renderModes_ = nullptr;
};

// True for a file name ending in .gif (any case).
bool IsMovieFileName(const std::string& path);

// True for a file name ending in .png or .svg (any case).
bool IsChartFileName(const std::string& path);

// Throws UsageError, its message starting with `option`, unless `path` ends in .png or .svg.
void CheckChartFileName(const std::string& option, const std::string& path);

}  // namespace orlimar
