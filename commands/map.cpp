/*
 * Turns a sweep into a picture: the reduced data is flattened into plain arrays and C strings,
 * which the chart plugin renders to bytes. RunMap settles and checks the names first, opens the
 * output, reads the sweep, loads the plugin and draws, with Commit as its last step, so a return
 * or throw on the way leaves the picture uncommitted. DrawRegimeMap touches no output file itself,
 * so other commands can call it with data of their own.
 */
#include "commands/map.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "commands/chart_plugin.h"
#include "commands/command_end.h"
#include "files/command_output.h"
#include "store/input_file.h"

namespace orlimar {

namespace {

// The map's points in the chart exporter's terms.
std::vector<OrlimarMapPoint> ChartPoints(const MapData& data) {
    std::vector<OrlimarMapPoint> points;
    points.reserve(data.points.size());
    for (const MapPoint& point : data.points) {
        // A state that is neither Value nor Faulted goes out as empty, so a state added to
        // MapPoint needs its own case here.
        const int state = point.state == MapPoint::State::Value     ? OrlimarMapValue
                          : point.state == MapPoint::State::Faulted ? OrlimarMapFaulted
                                                                    : OrlimarMapEmpty;
        points.push_back({point.x, point.y, point.value, state});
    }
    return points;
}

}  // namespace

std::string DrawRegimeMap(const ChartPlugin& plugin, const MapData& data, const MapRequest& map,
                          const std::string& title, PictureSize size, const std::string& path) {
    const std::string caption = MapCaption(data);
    const std::vector<OrlimarMapPoint> points = ChartPoints(data);
    // The chart holds pointers only. The caption and points are named locals so that what it
    // points to lives until RenderMap returns.
    const OrlimarMap chart{title.c_str(),    caption.c_str(),   map.x.c_str(),
                           map.y.c_str(),    map.value.c_str(), points.data(),
                           points.size(),    data.grid ? 1 : 0, data.discrete ? 1 : 0,
                           data.log ? 1 : 0, size.width,        size.height};
    return plugin.RenderMap(chart, path);
}

// Only the last extension is replaced: "runs/a.v2.csv" gives "runs/a.v2.png", and a name without
// one gains .png.
std::string DefaultMapPath(const std::string& sweep) {
    return std::filesystem::path(sweep).replace_extension(".png").string();
}

RegimeMapResult RunMap(const RegimeMapRequest& request, CommandHost& host) {
    CheckMapAxes(request.map);
    RegimeMapResult result;
    result.out = request.out.empty() ? DefaultMapPath(request.sweep) : request.out;
    const std::string& out = result.out;
    CheckChartFileName("--out", out);
    RefuseSameFile(out, request.sweep, "--out: '" + out + "' is the sweep itself");
    CommandOutput output("map", {}, "");
    output.RefuseInputs({SidecarOf("the sweep", request.sweep)}, {{"--out", out}});
    // Stops are ours from here on, before any file exists, so that none is left behind; the
    // picture is opened before the sweep is read.
    const std::atomic<bool>& stop = host.WatchStops();
    CommandOutput::File* picture = output.AddFile("--out", out);
    output.Open();

    std::ifstream in;
    if (const std::string problem = OpenRegularFile(request.sweep, in); !problem.empty()) {
        throw UsageError(request.sweep + ": cannot be read: " + problem);
    }
    result.data = ReadSweepMap(in, request.sweep, request.map);
    const std::string title = request.title.empty() ? MapTitle(request.map) : request.title;
    const ChartPlugin plugin("map");
    // DrawRegimeMap is not given the stop flag, so a stop that came during reading or loading is
    // looked for here, before drawing starts.
    if (stop) {
        result.status = ReportStop(output, host);
        return result;
    }
    try {
        picture->Write(DrawRegimeMap(plugin, result.data, request.map, title, request.size, out));
    } catch (const std::runtime_error& error) {
        host.Note("map " + out + ": " + error.what());
        result.status = ExitWriteFailed;
        return result;
    }
    output.Commit();
    return result;
}

}  // namespace orlimar
