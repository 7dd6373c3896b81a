/*
 * Translates the map command line into a RegimeMapRequest for RunMap, and holds the picture size
 * parser that the modes command uses too. Names of columns, parameters and files pass through as
 * typed; only the reduction and the size are parsed here, and a bad size throws UsageError before
 * RunMap starts.
 */
#include "cli/map_command.h"

#include <string>

#include "cli/terminal_host.h"

namespace orlimar::cli {

namespace {

// Limits for one side in pixels, both inclusive; width and height are checked separately.
constexpr int kMinPictureSide = 200;
constexpr int kMaxPictureSide = 10000;

struct MapArguments {
    std::string sweep;
    std::string x;
    std::string y;
    // Initial values like this one double as the defaults shown in the help, so they must be set
    // before AddOptions runs.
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
    RegimeMapRequest request;
    request.sweep = args.sweep;
    request.map.x = args.x;
    request.map.y = args.y;
    request.map.value = args.value;
    request.map.log = args.log;
    // Without --reduce the request keeps its own initial reduction, as the default depends on the
    // column's values (mode for whole numbers, median otherwise).
    if (!args.reduce.empty()) {
        request.map.reduction = ParseReduction("--reduce", args.reduce);
    }
    request.size = ParsePictureSize("--size", args.size);
    request.out = args.out;
    request.title = args.title;
    TerminalHost host;
    return RunMap(request, host).status;
}

}  // namespace

PictureSize ParsePictureSize(std::string_view option, std::string_view text) {
    // The first x or X splits the text: "800x600" gives "800" and "600", while "800x600x2" leaves
    // "600x2" as the height, which is not a whole number and is refused.
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos) {
        throw UsageError(std::string(option) + ": '" + OneLine(text) +
                         "' must be WIDTHxHEIGHT, for example 800x600");
    }
    // The suffix makes an error name the side at fault, as in "--size width". Braces evaluate left
    // to right, so a bad width is reported before a bad height. Values end at 10000, so the casts
    // to int lose nothing; "1e3x600" is accepted as 1000 by 600.
    return {static_cast<int>(ParseInteger(std::string(option) + " width", text.substr(0, x),
                                          kMinPictureSide, kMaxPictureSide)),
            static_cast<int>(ParseInteger(std::string(option) + " height", text.substr(x + 1),
                                          kMinPictureSide, kMaxPictureSide))};
}

CommandEntry DeclareMapCommand(CLI::App& command) {
    return DeclareCommand(command, AddOptions, Map);
}

}  // namespace orlimar::cli
