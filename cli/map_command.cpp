#include "cli/map_command.h"

#include <filesystem>
#include <fstream>
#include <memory>

#include "cli/stop_signals.h"
#include "commands/chart_plugin.h"
#include "readback/map_data.h"
#include "store/input_file.h"
#include "store/open_output.h"
#include "store/output_file.h"

namespace orlimar::cli {

namespace {

constexpr int kMinPictureSide = 200;
constexpr int kMaxPictureSide = 10000;

struct MapArguments {
    std::string sweep;
    std::string x;
    std::string y;
    std::string value = "clusters";
    std::string reduce;
    bool log = false;
    std::string size = "800x600";
    std::string out;
    std::string title;
};

void AddOptions(CLI::App& command, MapArguments& args) {
    command.add_option("SWEEP", args.sweep, "sweep CSV (from sweep, merge or sweep --design)")
        ->required();
    AddGivenOption(command, "--x", args.x, "parameter across: " + ParamKeys(" or "))->required();
    AddGivenOption(command, "--y", args.y, "parameter up: " + ParamKeys(" or "))->required();
    AddGivenOption(command, "--value", args.value,
                   "column to draw: clusters, peaks, max, settled, p7, ...")
        ->capture_default_str();
    AddGivenOption(command, "--reduce", args.reduce,
                   "rows of one point: mean, median, min, max or mode (default: mode for whole "
                   "numbers, median otherwise)");
    command.add_flag("--log", args.log, "logarithmic colour scale");
    AddGivenOption(command, "--size", args.size, "picture size WxH in pixels")
        ->capture_default_str();
    AddGivenOption(command, "--out", args.out, "FILE.png or FILE.svg (default: SWEEP as .png)");
    AddGivenOption(command, "--title", args.title, "title (default: VALUE over X and Y)");
}

int Map(const MapArguments& args) {
    MapRequest request;
    request.x = args.x;
    request.y = args.y;
    request.value = args.value;
    request.log = args.log;
    if (!args.reduce.empty()) {
        request.reduction = ParseReduction("--reduce", args.reduce);
    }
    CheckMapAxes(request);
    const PictureSize size = ParsePictureSize("--size", args.size);
    const std::string out = args.out.empty() ? DefaultMapPath(args.sweep) : args.out;
    CheckChartFileName("--out", out);
    if (SameFile(out, args.sweep)) {
        throw UsageError("--out: '" + out + "' is the sweep itself");
    }
    CheckOutputsAreNotInputs({{"--out", out}}, {SidecarOf("the sweep", args.sweep)});
    // Ctrl-C is ours from here on, before any file exists, so that none is left behind; the
    // target is checked before the sweep is read.
    const StopSignals signals;
    const std::unique_ptr<OutputFile> file = OpenOutput("--out", out);

    std::ifstream in;
    if (const std::string problem = OpenRegularFile(args.sweep, in); !problem.empty()) {
        throw UsageError(args.sweep + ": cannot be read: " + problem);
    }
    const MapData data = ReadSweepMap(in, args.sweep, request);
    const std::string title = args.title.empty() ? MapTitle(request) : args.title;
    const std::string caption = MapCaption(data);

    std::vector<OrlimarMapPoint> points;
    points.reserve(data.points.size());
    for (const MapPoint& point : data.points) {
        const int state = point.state == MapPoint::State::Value     ? OrlimarMapValue
                          : point.state == MapPoint::State::Faulted ? OrlimarMapFaulted
                                                                    : OrlimarMapEmpty;
        points.push_back({point.x, point.y, point.value, state});
    }
    const OrlimarMap map{title.c_str(),         caption.c_str(),  args.x.c_str(), args.y.c_str(),
                         args.value.c_str(),    points.data(),    points.size(),  data.grid ? 1 : 0,
                         data.discrete ? 1 : 0, data.log ? 1 : 0, size.width,     size.height};
    const ChartPlugin plugin("map");
    if (signals.StopRequested()) {
        Report("stopped");
        return InterruptedStatus;
    }
    try {
        file->Write(plugin.RenderMap(map, out));
    } catch (const std::runtime_error& error) {
        Report("map " + out + ": " + error.what());
        return ExitWriteFailed;
    }
    file->Commit();
    return ExitOk;
}

}  // namespace

PictureSize ParsePictureSize(std::string_view option, std::string_view text) {
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos) {
        throw UsageError(std::string(option) + ": '" + OneLine(text) +
                         "' must be WIDTHxHEIGHT, for example 800x600");
    }
    return {static_cast<int>(ParseInteger(std::string(option) + " width", text.substr(0, x),
                                          kMinPictureSide, kMaxPictureSide)),
            static_cast<int>(ParseInteger(std::string(option) + " height", text.substr(x + 1),
                                          kMinPictureSide, kMaxPictureSide))};
}

std::string DefaultMapPath(const std::string& sweep) {
    return std::filesystem::path(sweep).replace_extension(".png").string();
}

CommandEntry DeclareMapCommand(CLI::App& command) {
    return DeclareCommand(command, AddOptions, Map);
}

}  // namespace orlimar::cli
