/*
 * Reads the typed options of a sweep into a SweepRequest and runs it through MakeSweep. Each
 * parameter becomes an axis through ParseGrid, whether it was typed or left at its default, and
 * axesGiven records separately which ones were typed. Seeds come from --seeds or --seed, while the
 * text of --init is passed on unread.
 */
#include "cli/sweep_command.h"

#include <string>
#include <vector>

#include "cli/terminal_host.h"
#include "commands/sweep.h"

namespace orlimar::cli {

namespace {

// The options as typed, checked only once the whole line has been parsed.
struct SweepArguments {
    ParamTexts params;
    std::string seeds;
    std::string seed;
    std::string init;
    std::string steps = std::to_string(DefaultSteps);
    std::string periodTol = PeriodToleranceText();
    std::string jobs;
    // Block 1 of 1 is the whole sweep, so an absent --shard needs no case of its own in Sweep.
    std::string shard = "1/1";
    std::string out;
    std::string design;
    bool resume = false;
};

void AddOptions(CLI::App& command, SweepArguments& args) {
    args.params.AddTo(command, ": V, V1,V2,... or START:STOP:STEP");
    auto* seeds = AddGivenOption(command, "--seeds", args.seeds, "seeds A..B (default 1)");
    auto* seed = AddGivenOption(command, "--seed", args.seed, "a single seed");
    auto* init = AddGivenOption(command, "--init", args.init,
                                "24 starting shares instead of seeds: FILE, - or uniform");
    // Together the two statements exclude each pair of the three options. Sweep relies on this:
    // its else-if would otherwise pass over --seed without a word when --seeds is there too.
    seeds->excludes(seed)->excludes(init);
    seed->excludes(init);
    command.add_option("--steps", args.steps, "steps per run")->capture_default_str();
    AddPeriodToleranceOption(command, args.periodTol);
    AddGivenOption(
        command, "--jobs", args.jobs,
        "worker threads (default: the CPUs this process may use, within any cgroup CPU quota)");
    command.add_option("--shard", args.shard, "only block K of N of the rows, as K/N")
        ->capture_default_str();
    AddGivenOption(command, "--out", args.out, "CSV file; - or none: standard output");
    AddGivenOption(command, "--design", args.design,
                   "run the points of a design CSV instead of a grid (see design)");
    command.add_flag("--resume", args.resume,
                     "continue the interrupted sweep in FILE.partial, keeping its rows");
}

int Sweep(const SweepArguments& args, const CLI::App& command,
          const std::vector<std::string>& commandLine) {
    SweepRequest request;
    SweepSettings& settings = request.settings;
    for (std::size_t i = 0; i < ParamCount; ++i) {
        settings.axes[i] = ParseGrid(OptionName(ParamTable[i]), args.params.texts[i]);
        // Taken from the command line and not from the value, so a parameter typed with its
        // default still counts as given.
        request.axesGiven[i] = command.get_option(OptionName(ParamTable[i]))->count() > 0;
    }
    settings.steps = ParseInteger("--steps", args.steps, StepsRule);
    settings.periodTolerance = ParseReal("--period-tol", args.periodTol, PeriodToleranceRule);
    if (!args.seeds.empty()) {
        settings.seeds = ParseSeedRange("--seeds", args.seeds);
    } else if (!args.seed.empty()) {
        const std::uint64_t seed = ParseSeed("--seed", args.seed);
        // A single seed is a range with equal ends: --seed 7 gives 7..7. With neither option,
        // settings.seeds keeps the default of SweepSettings.
        settings.seeds = {seed, seed};
    }
    settings.jobs = ParseJobs("--jobs", args.jobs);
    settings.shard = ParseShard("--shard", args.shard);
    request.init = args.init;
    request.design = args.design;
    request.out = args.out.empty() ? "-" : args.out;
    request.resume = args.resume;
    request.commandLine = commandLine;
    TerminalHost host;
    return MakeSweep(request, host).status;
}

}  // namespace

CommandEntry DeclareSweepCommand(CLI::App& command) {
    // Sweep needs the App for the option counts. The reference must stay valid until the returned
    // entry has run.
    return DeclareCommand(
        command, AddOptions,
        [&command](const SweepArguments& args, const std::vector<std::string>& commandLine) {
            return Sweep(args, command, commandLine);
        });
}

}  // namespace orlimar::cli
