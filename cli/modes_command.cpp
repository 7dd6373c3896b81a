/*
 * Builds a ModesRequest from the typed options and runs it through RunModes, whose status is the
 * exit status. Each of the parameters becomes one grid axis, in ParamTable's order, and the
 * picture size is read by the map command's parser. Any text that does not parse throws UsageError
 * before RunModes is called.
 */
#include "cli/modes_command.h"

#include <string>
#include <vector>

#include "cli/map_command.h"
#include "cli/terminal_host.h"
#include "commands/modes.h"

namespace orlimar::cli {

namespace {

// The options as typed, checked only once the whole line has been parsed.
struct ModesArguments {
    ParamTexts params;
    std::string jobs;
    std::string out;
    std::string plot;
    std::string size = "800x600";
};

void AddOptions(CLI::App& command, ModesArguments& args) {
    args.params.AddTo(command, ": V, V1,V2,... or START:STOP:STEP");
    AddGivenOption(
        command, "--jobs", args.jobs,
        "worker threads (default: the CPUs this process may use, within any cgroup CPU quota)");
    AddGivenOption(command, "--out", args.out, "CSV file; - or none: standard output");
    AddGivenOption(command, "--plot", args.plot,
                   "FILE.png or FILE.svg: the growth factor of each mode (one parameter set) or "
                   "the predicted-cluster map (a grid over two parameters)");
    AddGivenOption(command, "--size", args.size, "picture size WxH in pixels")
        ->capture_default_str();
}

int Modes(const ModesArguments& args, const std::vector<std::string>& commandLine) {
    ModesRequest request;
    for (std::size_t i = 0; i < ParamCount; ++i) {
        // A parameter left out still holds its design text from ParamTexts, so it is parsed like a
        // typed one and no axis needs a special case.
        request.axes[i] = ParseGrid(OptionName(ParamTable[i]), args.params.texts[i]);
    }
    // An empty text means --jobs was not given, and ParseJobs then answers with DefaultJobs().
    request.jobs = ParseJobs("--jobs", args.jobs);
    request.out = args.out.empty() ? "-" : args.out;
    request.plot = args.plot;
    // Parsed even without --plot, so a malformed --size is refused either way.
    request.size = ParsePictureSize("--size", args.size);
    request.commandLine = commandLine;
    TerminalHost host;
    return RunModes(request, host).status;
}

}  // namespace

CommandEntry DeclareModesCommand(CLI::App& command) {
    return DeclareCommand(command, AddOptions, Modes);
}

}  // namespace orlimar::cli
