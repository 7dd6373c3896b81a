/*
 * Translates the options of the basins subcommand into a BasinsRequest and hands it to MakeCensus,
 * whose status becomes the exit code. AddOptions fills a BasinsArguments with texts while the line
 * is parsed, and Basins converts them afterwards, using the parsers shared with the other
 * commands. Unlike analyze, nothing is printed here: the request says where the rows go.
 */
#include "cli/basins_command.h"

#include "cli/terminal_host.h"
#include "commands/basins.h"
#include "runner/workers.h"

namespace orlimar::cli {

namespace {

// The options as typed, checked only once the whole line has been parsed.
struct BasinsArguments {
    ParamTexts params;
    std::string starts;
    std::string seed = "1";
    std::string steps = std::to_string(DefaultSteps);
    std::string periodTol = PeriodToleranceText();
    std::string jobs;
    // ParseShard reads this as block 1 of 1, which is the whole grid.
    std::string shard = "1/1";
    std::string out;
    std::string plot;
    bool resume = false;
};

// The options refer to the fields of args, which must stay alive until the line has been parsed.
void AddOptions(CLI::App& command, BasinsArguments& args) {
    args.params.AddTo(command, ": V, V1,V2,... or START:STOP:STEP");
    AddGivenOption(command, "--starts", args.starts, "seeded starts at each grid point")
        ->required();
    AddGivenOption(command, "--seed", args.seed, "the first start's seed; the others follow on")
        ->capture_default_str();
    command.add_option("--steps", args.steps, "steps a start may take to settle")
        ->capture_default_str();
    AddPeriodToleranceOption(command, args.periodTol);
    AddGivenOption(
        command, "--jobs", args.jobs,
        "worker threads (default: the CPUs this process may use, within any cgroup CPU quota)");
    command.add_option("--shard", args.shard, "only block K of N of the grid points, as K/N")
        ->capture_default_str();
    AddGivenOption(command, "--out", args.out, "CSV file; - or none: standard output");
    AddGivenOption(command, "--plot", args.plot,
                   "the fractions along one parameter, or how many attractors coexist over two, "
                   "as FILE.png or FILE.svg");
    command.add_flag("--resume", args.resume,
                     "continue the interrupted census in FILE.partial, keeping its rows");
}

int Basins(const BasinsArguments& args, const std::vector<std::string>& commandLine) {
    BasinsRequest request;
    BasinsSettings& settings = request.settings;
    // Each parameter gets an axis, typed or not. A plain 0.3 becomes an axis of one value, so it
    // does not multiply the number of grid points.
    for (std::size_t i = 0; i < ParamCount; ++i) {
        settings.axes[i] = ParseGrid(OptionName(ParamTable[i]), args.params.texts[i]);
    }
    settings.starts =
        static_cast<std::uint64_t>(ParseInteger("--starts", args.starts, BasinStartsRule));
    settings.firstSeed = ParseSeed("--seed", args.seed);
    settings.steps = ParseInteger("--steps", args.steps, StepsRule);
    settings.periodTolerance = ParseReal("--period-tol", args.periodTol, PeriodToleranceRule);
    // No text means no --jobs, and the count is then taken from the machine when the command runs.
    settings.jobs = args.jobs.empty()
                        ? DefaultJobs()
                        : static_cast<unsigned>(ParseInteger("--jobs", args.jobs, JobsRule));
    settings.shard = ParseShard("--shard", args.shard);
    // Both spellings of standard output are reduced to one, so MakeCensus never receives an empty
    // name from here.
    request.out = args.out.empty() ? "-" : args.out;
    request.resume = args.resume;
    request.plot = args.plot;
    request.commandLine = commandLine;
    TerminalHost host;
    return MakeCensus(request, host).status;
}

}  // namespace

CommandEntry DeclareBasinsCommand(CLI::App& command) {
    return DeclareCommand(command, AddOptions, Basins);
}

}  // namespace orlimar::cli
