#include "run_command.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "chart_plugin.h"
#include "csv_format.h"
#include "output_file.h"
#include "run_schedule.h"
#include "stop_signals.h"

namespace orlimar::cli {

namespace {

// The options as typed, checked only once the whole line has been parsed.
struct RunArguments {
    ParamTexts params;
    std::string seed;
    std::string init;
    std::string steps = "39001";
    std::string every = "1000";
    std::string out;
    std::string chart;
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
    command.add_flag("--detail", args.detail, "add attraction, repulsion, potential, colour");
    AddGivenOption(command, "--out", args.out, "CSV file; - or none: standard output");
    AddGivenOption(command, "--chart", args.chart, "population chart as FILE.png or FILE.svg");
    command.add_flag("--literal", args.literal, "evaluate every exponential in each step")
        ->group("");
}

// Whether two output paths name one file, links and relative spellings resolved.
bool SameFile(const std::string& a, const std::string& b) {
    std::error_code errorA;
    std::error_code errorB;
    const auto canonicalA = std::filesystem::weakly_canonical(std::filesystem::absolute(a), errorA);
    const auto canonicalB = std::filesystem::weakly_canonical(std::filesystem::absolute(b), errorB);
    return errorA || errorB ? a == b : canonicalA == canonicalB;
}

// The chart exporter for --chart, loaded before the run starts.
std::unique_ptr<ChartPlugin> OpenChart(const RunArguments& args) {
    if (args.chart.empty()) {
        return nullptr;
    }
    if (!IsChartFileName(args.chart)) {
        throw UsageError("--chart: '" + args.chart + "' must end in .png or .svg");
    }
    if (!args.out.empty() && SameFile(args.out, args.chart)) {
        throw UsageError("--chart: '" + args.chart + "' is also the --out file");
    }
    return std::make_unique<ChartPlugin>();
}

int Run(const RunArguments& args) {
    RunSettings settings;
    for (std::size_t i = 0; i < ParamCount; ++i) {
        const ParamInfo& param = ParamTable[i];
        settings.params.*param.Member = ParseReal(OptionName(param), args.params.texts[i]);
    }
    settings.steps = ParseInteger("--steps", args.steps, 0, MaxSteps);
    settings.every = ParseInteger("--every", args.every, 1, MaxSteps);
    settings.detail = args.detail;
    settings.literal = args.literal;
    const bool seeded = !args.seed.empty();
    if (seeded) {
        settings.start.seed = ParseSeed("--seed", args.seed);
    }
    if (!args.init.empty()) {
        settings.start.shares = LoadInit(args.init, stdin);
    }
    const std::unique_ptr<ChartPlugin> chart = OpenChart(args);
    settings.snapshots = chart != nullptr;

    // Ctrl-C is ours from here on, before any file exists, so that none is left behind.
    const StopSignals signals;
    CsvSink sink(args.out);
    const std::unique_ptr<OutputFile> chartFile =
        chart ? OpenOutput("--chart", args.chart) : nullptr;
    if (!seeded && !settings.start.shares) {
        settings.start.seed = ClockSeed();
        Report("seed " + std::to_string(settings.start.seed) + " (repeat with --seed " +
               std::to_string(settings.start.seed) + ")");
    }
    const RunOutcome outcome = RunSimulation(settings, sink.Stream(), signals.StopRequested());
    if (outcome.steps.interrupted) {
        Report("stopped");
        return InterruptedStatus;
    }
    if (chart) {
        try {
            chartFile->Write(chart->Render(outcome.snapshots, args.chart));
        } catch (const std::runtime_error& error) {
            Report("--chart " + args.chart + ": " + error.what());
            return ExitWriteFailed;
        }
    }
    // The CSV and the chart appear together or not at all.
    CommitTogether({&sink.File(), chartFile.get()});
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

RunOutcome RunSimulation(const RunSettings& settings, std::ostream& csv,
                         const std::atomic<bool>& stop) {
    RingModel model;
    RunSchedule schedule;  // to know after which steps the window would plot
    schedule.Restart();
    RunOutcome outcome;
    csv << RunHeader(settings.detail) << '\n';
    outcome.steps.fault = PrepareModel(model, settings.params, settings.start);
    if (outcome.steps.fault) {
        return outcome;
    }
    csv << RunRow(0, model, settings.detail) << '\n';
    outcome.steps = RunSteps(model, settings.steps, settings.literal, stop, [&](std::int64_t step) {
        if (step % settings.every == 0 || step == settings.steps) {
            csv << RunRow(step, model, settings.detail) << '\n';
        }
        if (schedule.CountStep() && settings.snapshots) {
            outcome.snapshots.push_back(model.Populations());
        }
    });
    csv.flush();
    return outcome;
}

}  // namespace orlimar::cli
