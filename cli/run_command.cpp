#include "run_command.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "chart_plugin.h"
#include "csv_format.h"
#include "output_file.h"
#include "provenance.h"
#include "run_schedule.h"
#include "stop_signals.h"

namespace orlimar::cli {

namespace {

// One step of a settled run's cycle: its CSV row from the first comma on, and its populations.
struct CycleStep {
    std::string row;
    Shares populations;
};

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

// The chart exporter for --chart, loaded before the run starts.
std::unique_ptr<ChartPlugin> OpenChart(const RunArguments& args) {
    if (args.chart.empty()) {
        return nullptr;
    }
    CheckChartFileName("--chart", args.chart);
    if (!args.out.empty() && SameFile(args.out, args.chart)) {
        throw UsageError("--chart: '" + args.chart + "' is also the --out file");
    }
    return std::make_unique<ChartPlugin>();
}

// The longest cycle whose steps are kept to finish a settled run; a longer one is stepped on.
constexpr std::int64_t kMaxKeptCycle = 4096;

// `step` + `count`, or INT64_MAX when that does not fit.
std::int64_t SaturatingAdd(std::int64_t step, std::int64_t count) {
    std::int64_t sum = 0;
    return __builtin_add_overflow(step, count, &sum) ? INT64_MAX : sum;
}

// Writes the rows (and takes the snapshots) of steps `from` .. settings.steps of a settled run,
// whose state after step s is that of cycle[(s - cycleFirst) % cycle size]; `schedule` has counted
// the steps before `from`. Only the steps that write something are visited. Returns false when
// `stop` cut it short.
bool FinishFromCycle(const RunSettings& settings, const std::vector<CycleStep>& cycle,
                     std::int64_t cycleFirst, std::int64_t from, const RunSchedule& schedule,
                     std::ostream& csv, std::vector<Shares>* snapshots,
                     const std::atomic<bool>& stop) {
    const auto period = static_cast<std::int64_t>(cycle.size());
    const std::int64_t last = settings.steps;
    const std::int64_t every = settings.every;
    // The runner never ends the plotting, so curves stay due every PlotInterval steps; a curve
    // due beyond the largest step count ends them.
    bool plotting = snapshots != nullptr && schedule.PlotEnabled;
    std::int64_t nextPlot = INT64_MAX;
    plotting = plotting && !__builtin_add_overflow(
                               from - 1, RunSchedule::PlotInterval - schedule.PlotPhase, &nextPlot);
    // From here on the snapshots repeat with the cycle, every `snapshotPeriod` curves. A curve
    // adds the same elements to the chart each time its state comes round, so either a round of
    // curves adds at least one element, and PlotLimit + 1 rounds end the plotting, or none ever
    // adds one and further curves change nothing. Snapshots beyond that are not kept, so a huge
    // --steps cannot exhaust memory.
    const auto snapshotPeriod = static_cast<std::size_t>(
        period / std::gcd(period, std::int64_t{RunSchedule::PlotInterval}));
    const std::size_t snapshotLimit =
        plotting ? snapshots->size() + (RunSchedule::PlotLimit + 1) * snapshotPeriod : 0;
    for (std::int64_t step = from;;) {
        step = std::min({last, plotting ? nextPlot : INT64_MAX,
                         SaturatingAdd(step, (every - step % every) % every)});
        if (stop.load(std::memory_order_relaxed)) {
            return false;
        }
        const CycleStep& state = cycle[static_cast<std::size_t>((step - cycleFirst) % period)];
        if (step % every == 0 || step == last) {
            csv << step << state.row << '\n';
        }
        if (plotting && step == nextPlot) {
            snapshots->push_back(state.populations);
            plotting = snapshots->size() < snapshotLimit &&
                       !__builtin_add_overflow(nextPlot, RunSchedule::PlotInterval, &nextPlot);
        }
        if (step == last) {
            return true;
        }
        ++step;
    }
}

int Run(const RunArguments& args, const std::vector<std::string>& commandLine) {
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
    Sidecar sidecar(args.out);
    const std::unique_ptr<OutputFile> chartFile =
        chart ? OpenOutput("--chart", args.chart) : nullptr;
    if (!seeded && !settings.start.shares) {
        settings.start.seed = ClockSeed();
        Report("seed " + std::to_string(settings.start.seed) + " (repeat with --seed " +
               std::to_string(settings.start.seed) + ")");
    }
    Json record = SidecarHead("run", commandLine);
    DigestingStream csv(sink.Stream());  // only what gets a sidecar needs its digest
    std::ostream& rows = sidecar ? csv.Stream() : sink.Stream();
    const RunOutcome outcome = RunSimulation(settings, rows, signals.StopRequested());
    if (outcome.settled) {
        Report("settled at step " + std::to_string(outcome.settled->step) + " (period " +
               std::to_string(outcome.settled->period) + ")");
    }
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
    if (sidecar) {
        record["run"] = DescribeRun(settings);
        record["fault"] = outcome.steps.fault ? Json{{"step", outcome.steps.fault->step},
                                                     {"message", outcome.steps.fault->message}}
                                              : Json();
        record["settled"] = outcome.settled ? Json{{"step", outcome.settled->step},
                                                   {"period", outcome.settled->period}}
                                            : Json();
        sidecar.Fill(std::move(record), csv.Digest());
    }
    // The CSV, its chart and its sidecar appear together or not at all.
    CommitTogether({&sink.File(), chartFile.get(), sidecar.File()});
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
    std::optional<SettleWatch> watch;
    if (!settings.literal) {
        watch.emplace(model, false);
    }
    // Once settled, the steps of one whole cycle are kept, then the run is finished from them.
    std::vector<CycleStep> cycle;
    std::int64_t cycleFirst = 0;
    std::int64_t period = 0;
    outcome.steps = RunSteps(model, settings.steps, settings.literal, stop, [&](std::int64_t step) {
        const bool rowStep = step % settings.every == 0 || step == settings.steps;
        if (rowStep || period != 0) {
            std::string row = RunRow(step, model, settings.detail);
            if (rowStep) {
                csv << row << '\n';
            }
            if (period != 0) {
                cycle.push_back({row.substr(row.find(',')), model.Populations()});
            }
        }
        if (schedule.CountStep() && settings.snapshots) {
            outcome.snapshots.push_back(model.Populations());
        }
        if (period != 0) {
            return static_cast<std::int64_t>(cycle.size()) < period;
        }
        if (watch && !outcome.settled && watch->AfterStep(model)) {
            outcome.settled = watch->Settled();
            if (outcome.settled->period <= kMaxKeptCycle) {
                period = outcome.settled->period;
                cycleFirst = step + 1;
            }
        }
        return true;
    });
    const std::int64_t done = outcome.steps.stepsDone;
    if (period != 0 && static_cast<std::int64_t>(cycle.size()) == period && done < settings.steps) {
        if (FinishFromCycle(settings, cycle, cycleFirst, done + 1, schedule, csv,
                            settings.snapshots ? &outcome.snapshots : nullptr, stop)) {
            outcome.steps.stepsDone = settings.steps;
        } else {
            outcome.steps.interrupted = true;
        }
    }
    csv.flush();
    return outcome;
}

}  // namespace orlimar::cli
