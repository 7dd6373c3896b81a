#include "cli/sweep_command.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "cli/progress_line.h"
#include "cli/stop_signals.h"
#include "files/command_output.h"
#include "files/csv_format.h"
#include "files/design_file.h"
#include "files/settings_json.h"
#include "files/shares_file.h"
#include "runner/sweep.h"
#include "store/json.h"
#include "store/open_output.h"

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

// A sweep into a plain file: rows go to FILE.partial as they are made, FILE appears at the end,
// after its sidecar.
int SweepToFile(const SweepSettings& settings, const SweepArguments& args, CommandOutput& output,
                const std::atomic<bool>& stop) {
    const SweepGrid grid(settings);
    const auto [first, end] = grid.ShardRows(settings.shard);
    output.Record()["sweep"] = DescribeSweep(settings);
    output.Record()["shard"] = DescribeShard(settings.shard);
    const bool designPoints = settings.design.has_value();
    const std::uint64_t firstRow = first;  // a structured binding cannot be captured everywhere
    output.OpenResumable({.work = "sweep",
                          .identity = {"sweep", "shard"},
                          .header = SweepHeader(designPoints),
                          .rows = end - first,
                          .resume = args.resume,
                          .check = [&](std::uint64_t index, std::string_view line) {
                              return SweepRowProblem(grid, designPoints, firstRow + index, line);
                          }});
    const std::uint64_t kept = output.KeptRows();
    const std::string resumed =
        output.ResumeNote(std::to_string(kept) + " of " + std::to_string(end - first) + " rows");
    if (!resumed.empty()) {
        Report(resumed);
    }

    ProgressLine progress;
    const bool complete = WriteSweepCsv(
        settings, output.Csv(), stop,
        [&](std::uint64_t done, std::uint64_t total) { progress.Update(done, total); },
        SweepPart{kept, false});
    progress.Finish();
    output.Suspend();
    if (!complete) {
        Report(output.StoppedNote());
        return InterruptedStatus;
    }
    output.Commit();
    return ExitOk;
}

int Sweep(const SweepArguments& args, const CLI::App& command,
          const std::vector<std::string>& commandLine) {
    SweepSettings settings;
    for (std::size_t i = 0; i < ParamCount; ++i) {
        settings.axes[i] = ParseGrid(OptionName(ParamTable[i]), args.params.texts[i]);
    }
    settings.steps = ParseInteger("--steps", args.steps, StepsRule);
    settings.periodTolerance = ParseReal("--period-tol", args.periodTol, PeriodToleranceRule);
    if (!args.seeds.empty()) {
        settings.seeds = ParseSeedRange("--seeds", args.seeds);
    } else if (!args.seed.empty()) {
        const std::uint64_t seed = ParseSeed("--seed", args.seed);
        settings.seeds = {seed, seed};
    }
    CommandOutput output("sweep", commandLine, args.out.empty() ? "-" : args.out);
    output.RefuseInputs({{"the --init file", InitFilePath(args.init)},
                         {"the --design file", args.design},
                         SidecarOf("the --design file", args.design)});
    if (!args.init.empty()) {
        settings.init = LoadInit(args.init, stdin);
    }
    settings.jobs = ParseJobs("--jobs", args.jobs);
    settings.shard = ParseShard("--shard", args.shard);
    if (!args.design.empty()) {
        settings.design = LoadDesign(args.design);
        settings.design->recipe = LoadDesignRecipe(args.design, *settings.design, Report);
        CheckDesignAgainstAxes(
            settings,
            [&](std::size_t param) {
                return command.get_option(OptionName(ParamTable[param]))->count() > 0;
            },
            [](std::size_t param) { return OptionName(ParamTable[param]); });
    }
    const SweepGrid grid(settings);  // rejects an oversized grid before any file is made
    const StopSignals signals;       // before any file exists, so that Ctrl-C leaves none
    if (output.ToFile()) {
        return SweepToFile(settings, args, output, signals.StopRequested());
    }
    if (args.resume) {
        throw UsageError("--resume needs --out to name a plain file");
    }
    output.Open();

    ProgressLine progress;
    const bool complete = WriteSweepCsv(
        settings, output.Csv(), signals.StopRequested(),
        [&](std::uint64_t done, std::uint64_t total) { progress.Update(done, total); });
    progress.Finish();
    if (!complete) {
        Report("stopped");
        return InterruptedStatus;
    }
    output.Commit();
    return ExitOk;
}

}  // namespace

CommandEntry DeclareSweepCommand(CLI::App& command) {
    return DeclareCommand(
        command, AddOptions,
        [&command](const SweepArguments& args, const std::vector<std::string>& commandLine) {
            return Sweep(args, command, commandLine);
        });
}

}  // namespace orlimar::cli
