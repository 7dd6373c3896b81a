#include "cli/run_command.h"

#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "cli/stop_signals.h"
#include "commands/chart_plugin.h"
#include "commands/command_host.h"
#include "files/command_output.h"
#include "files/csv_format.h"
#include "files/settings_json.h"
#include "files/shares_file.h"
#include "runner/run.h"
#include "store/json.h"
#include "store/open_output.h"
#include "store/sha256.h"

namespace orlimar::cli {

namespace {

// The options as typed, checked only once the whole line has been parsed.
struct RunArguments {
    ParamTexts params;
    std::string seed;
    std::string init;
    std::string steps = std::to_string(DefaultSteps);
    std::string every = std::to_string(DefaultEvery);
    std::string periodTol = PeriodToleranceText();
    std::string out;
    std::string chart;
    std::string movie;
    std::string frameEvery = std::to_string(DefaultFrameEvery);
    std::string fps = std::to_string(DefaultMovieFps);
    bool detail = false;
    bool literal = false;
};

void AddOptions(CLI::App& command, RunArguments& args) {
    args.params.AddTo(command, "");
    auto* seed = AddGivenOption(command, "--seed", args.seed, "seed of the random setup");
    auto* init = AddGivenOption(command, "--init", args.init,
                                "24 starting shares: FILE, - (standard input) or uniform");
    seed->excludes(init);
    command.add_option("--steps", args.steps, "steps to run")->capture_default_str();
    command.add_option("--every", args.every, "write a row every M steps")->capture_default_str();
    AddPeriodToleranceOption(command, args.periodTol);
    command.add_flag("--detail", args.detail, "add attraction, repulsion, potential, colour");
    AddGivenOption(command, "--out", args.out,
                   "CSV file; - : standard output, also without --out unless --chart or --movie "
                   "is given (then only the pictures are written)");
    AddGivenOption(command, "--chart", args.chart, "population chart as FILE.png or FILE.svg");
    auto* movie = AddGivenOption(command, "--movie", args.movie,
                                 "the ring and the chart as they evolve, as FILE.gif");
    command.add_option("--frame-every", args.frameEvery, "--movie: a frame every M steps")
        ->capture_default_str()
        ->needs(movie);
    command.add_option("--fps", args.fps, "--movie: frames a second (1 to 50)")
        ->capture_default_str()
        ->needs(movie);
    command.add_flag("--literal", args.literal, "evaluate every exponential in each step")
        ->group("");
}

// The chart exporter for --chart and --movie, loaded before the run starts.
std::unique_ptr<ChartPlugin> OpenPictures(const RunArguments& args) {
    if (!args.chart.empty()) {
        CheckChartFileName("--chart", args.chart);
        if (!args.out.empty() && SameFile(args.out, args.chart)) {
            throw UsageError("--chart: '" + args.chart + "' is also the --out file");
        }
    }
    if (!args.movie.empty()) {
        if (!IsMovieFileName(args.movie)) {
            throw UsageError("--movie: '" + args.movie + "' must end in .gif");
        }
        for (const auto& [option, other] :
             {std::pair{"--out", &args.out}, std::pair{"--chart", &args.chart}}) {
            if (!other->empty() && SameFile(*other, args.movie)) {
                throw UsageError("--movie: '" + args.movie + "' is also the " + option + " file");
            }
        }
    }
    if (args.chart.empty() && args.movie.empty()) {
        return nullptr;
    }
    return std::make_unique<ChartPlugin>(args.chart.empty() ? "--movie" : "--chart");
}

int Run(const RunArguments& args, const std::vector<std::string>& commandLine) {
    RunSettings settings;
    for (std::size_t i = 0; i < ParamCount; ++i) {
        const ParamInfo& param = ParamTable[i];
        settings.params.*param.Member = ParseReal(OptionName(param), args.params.texts[i]);
    }
    settings.steps = ParseInteger("--steps", args.steps, StepsRule);
    settings.every = ParseInteger("--every", args.every, EveryRule);
    settings.periodTolerance = ParseReal("--period-tol", args.periodTol, PeriodToleranceRule);
    settings.detail = args.detail;
    settings.literal = args.literal;
    int fps = DefaultMovieFps;
    if (!args.movie.empty()) {
        settings.frameEvery = ParseInteger("--frame-every", args.frameEvery, 1, MaxSteps);
        fps = static_cast<int>(ParseInteger("--fps", args.fps, 1, MaxMovieFps));
        if (RunFrameCount(settings) > MaxMovieFrames) {
            throw UsageError("--frame-every: " + std::to_string(settings.steps) +
                             " steps with a frame every " + std::to_string(settings.frameEvery) +
                             " make " + std::to_string(RunFrameCount(settings)) +
                             " frames, more than " + std::to_string(MaxMovieFrames));
        }
    }
    const bool seeded = !args.seed.empty();
    if (seeded) {
        settings.start.seed = ParseSeed("--seed", args.seed);
    }
    // A picture asked for alone is what the user wants: the CSV then goes nowhere rather than
    // onto the terminal, unless --out names a place (- for standard output).
    const bool picturesOnly = args.out.empty() && (!args.chart.empty() || !args.movie.empty());
    CommandOutput output("run", commandLine, picturesOnly ? "" : args.out.empty() ? "-" : args.out);
    output.RefuseInputs({{"the --init file", InitFilePath(args.init)}},
                        {{"--chart", args.chart}, {"--movie", args.movie}});
    if (!args.init.empty()) {
        settings.start.shares = LoadInit(args.init, stdin);
    }
    const std::unique_ptr<ChartPlugin> pictures = OpenPictures(args);
    settings.snapshots = pictures != nullptr;

    // Ctrl-C is ours from here on, before any file exists, so that none is left behind.
    const StopSignals signals;
    CommandOutput::File* chartFile = output.AddFile("--chart", args.chart);
    CommandOutput::File* movieFile = output.AddFile("--movie", args.movie);
    output.Open();
    if (!seeded && !settings.start.shares) {
        settings.start.seed = ClockSeed();
        Report(SeedNote(settings.start.seed));
    }
    std::ostream nowhere(nullptr);  // the rows of a run whose CSV is not wanted
    std::ostream& csv = picturesOnly ? nowhere : output.Csv();
    RunCsv csvRows(csv, settings.detail);
    const RunOutcome outcome = RunSimulation(settings, csvRows, signals.StopRequested());
    csv.flush();
    if (outcome.settled) {
        Report("settled at step " + std::to_string(outcome.settled->step) + " (period " +
               std::to_string(outcome.settled->period) + ", visible period " +
               std::to_string(outcome.visiblePeriod) + ")");
    }
    if (outcome.steps.interrupted) {
        Report("stopped");
        return InterruptedStatus;
    }
    if (chartFile) {
        try {
            chartFile->Write(pictures->Render(outcome.snapshots, args.chart));
        } catch (const std::runtime_error& error) {
            Report("--chart " + args.chart + ": " + error.what());
            return ExitWriteFailed;
        }
    }
    Json movieRecord;
    if (movieFile) {
        try {
            const std::string movie = pictures->RenderMovie(
                outcome.frames, outcome.snapshots, RunTitle(settings.params, settings.start), fps);
            movieFile->Write(movie);
            movieRecord = {{"file", args.movie},
                           {"frame_every", settings.frameEvery},
                           {"fps", fps},
                           {"frames", outcome.frames.size()},
                           {"sha256", Sha256Hex(movie)}};
        } catch (const std::runtime_error& error) {
            Report("--movie " + args.movie + ": " + error.what());
            return ExitWriteFailed;
        }
    }
    Json& record = output.Record();
    record["run"] = DescribeRun(settings);
    record["fault"] = outcome.steps.fault ? Json{{"step", outcome.steps.fault->step},
                                                 {"message", outcome.steps.fault->message}}
                                          : Json();
    record["settled"] = outcome.settled ? Json{{"step", outcome.settled->step},
                                               {"period", outcome.settled->period},
                                               {"visible_period", outcome.visiblePeriod}}
                                        : Json();
    if (movieFile) {
        record["movie"] = movieRecord;
    }
    // The CSV, its pictures and its sidecar appear together or not at all.
    output.Commit();
    if (outcome.steps.fault) {
        Report("step " + std::to_string(outcome.steps.fault->step) + ": " +
               outcome.steps.fault->message);
        return ExitFault;
    }
    return ExitOk;
}

}  // namespace

CommandEntry DeclareRunCommand(CLI::App& command) {
    return DeclareCommand(command, AddOptions, Run);
}

}  // namespace orlimar::cli
