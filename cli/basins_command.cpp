#include "cli/basins_command.h"

#include <limits>
#include <memory>
#include <optional>

#include "cli/progress_line.h"
#include "cli/stop_signals.h"
#include "commands/chart_plugin.h"
#include "files/basins_rows.h"
#include "files/command_output.h"
#include "files/settings_json.h"
#include "model/number_text.h"
#include "runner/basins.h"
#include "runner/workers.h"

namespace orlimar::cli {

namespace {

constexpr int kPlotWidth = 800;
constexpr int kPlotHeight = 600;

// The options as typed, checked only once the whole line has been parsed.
struct BasinsArguments {
    ParamTexts params;
    std::string starts;
    std::string seed = "1";
    std::string steps = std::to_string(DefaultSteps);
    std::string periodTol = PeriodToleranceText();
    std::string jobs;
    std::string shard = "1/1";
    std::string out;
    std::string plot;
    bool resume = false;
};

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

// What a picture of the census needs of each point: where it lies and its classes.
struct PlotPoint {
    std::array<double, ParamCount> params{};
    std::vector<BasinClass> classes;
};

// The parameters the grid varies, in ParamTable's order.
std::vector<std::size_t> Varying(const BasinsSettings& settings) {
    std::vector<std::size_t> varying;
    for (std::size_t i = 0; i < ParamCount; ++i) {
        if (settings.axes[i].size() > 1) {
            varying.push_back(i);
        }
    }
    return varying;
}

// A class as the legend names it: "2 clusters, period 1", "not settled", the fault.
std::string ClassLabel(const BasinEnd& end) {
    if (end.kind != BasinEnd::Kind::Settled) {
        return end.status;
    }
    return std::to_string(end.clusters) + (end.clusters == 1 ? " cluster" : " clusters") +
           ", period " + std::to_string(end.visiblePeriod);
}

std::string Caption(const BasinsSettings& settings) {
    return std::to_string(settings.starts) + " starts a point (seeds " +
           std::to_string(settings.firstSeed) + " to " +
           std::to_string(settings.firstSeed + settings.starts - 1) + "), " +
           std::to_string(settings.steps) + " steps to settle";
}

// With one varying parameter, the fractions as stacked bands; with two, how many attractors
// coexist at each point.
std::string Draw(const BasinsSettings& settings, const std::vector<PlotPoint>& points,
                 const ChartPlugin& plugin, const std::string& path) {
    const std::vector<std::size_t> varying = Varying(settings);
    const std::string caption = Caption(settings);
    try {
        if (varying.size() == 2) {
            std::vector<OrlimarMapPoint> cells;
            for (const PlotPoint& point : points) {
                int settled = 0;
                for (const BasinClass& basin : point.classes) {
                    settled += basin.end.kind == BasinEnd::Kind::Settled ? 1 : 0;
                }
                cells.push_back({point.params[varying[1]], point.params[varying[0]],
                                 static_cast<double>(settled),
                                 settled > 0 ? OrlimarMapValue : OrlimarMapEmpty});
            }
            const std::string xName(ParamTable[varying[1]].Key);
            const std::string yName(ParamTable[varying[0]].Key);
            const std::string title = "attractors over " + xName + " and " + yName;
            const OrlimarMap map{title.c_str(),
                                 caption.c_str(),
                                 xName.c_str(),
                                 yName.c_str(),
                                 "attractors",
                                 cells.data(),
                                 cells.size(),
                                 1,
                                 1,
                                 0,
                                 kPlotWidth,
                                 kPlotHeight};
            return plugin.RenderMap(map, path);
        }
        const std::size_t along = varying.empty() ? 0 : varying[0];
        std::vector<OrlimarBasinBand> bands;
        // What each class is where it is: an attractor continued across a bifurcation changes
        // its kind. Kept while the bands point at them.
        std::vector<std::string> labels;
        for (const PlotPoint& point : points) {
            for (const BasinClass& basin : point.classes) {
                labels.push_back(ClassLabel(basin.end));
            }
        }
        std::size_t next = 0;
        for (const PlotPoint& point : points) {
            for (const BasinClass& basin : point.classes) {
                const int kind = basin.end.kind == BasinEnd::Kind::Settled ? OrlimarBasinSettled
                                 : basin.end.kind == BasinEnd::Kind::NotSettled
                                     ? OrlimarBasinUnsettled
                                     : OrlimarBasinFaulted;
                bands.push_back(
                    {point.params[along],
                     static_cast<double>(basin.starts) / static_cast<double>(settings.starts),
                     basin.attractor, labels[next++].c_str(), kind});
            }
        }
        const std::string xName(ParamTable[along].Key);
        const std::string title = "basins along " + xName;
        const OrlimarBasins chart{title.c_str(), caption.c_str(), xName.c_str(), bands.data(),
                                  bands.size(),  kPlotWidth,      kPlotHeight};
        return plugin.RenderBasins(chart, path);
    } catch (const std::runtime_error& error) {
        throw std::runtime_error("--plot " + path + ": " + error.what());
    }
}

int Basins(const BasinsArguments& args, const std::vector<std::string>& commandLine) {
    BasinsSettings settings;
    for (std::size_t i = 0; i < ParamCount; ++i) {
        settings.axes[i] = ParseGrid(OptionName(ParamTable[i]), args.params.texts[i]);
    }
    settings.starts =
        static_cast<std::uint64_t>(ParseInteger("--starts", args.starts, BasinStartsRule));
    settings.firstSeed = ParseSeed("--seed", args.seed);
    settings.steps = ParseInteger("--steps", args.steps, StepsRule);
    settings.periodTolerance = ParseReal("--period-tol", args.periodTol, PeriodToleranceRule);
    settings.jobs = args.jobs.empty()
                        ? DefaultJobs()
                        : static_cast<unsigned>(ParseInteger("--jobs", args.jobs, JobsRule));
    settings.shard = ParseShard("--shard", args.shard);
    const BasinsGrid grid(settings);  // rejects an oversized census before any file is made
    if (Varying(settings).size() > 2 && !args.plot.empty()) {
        throw UsageError("--plot: the grid varies " + std::to_string(Varying(settings).size()) +
                         " parameters; a picture shows one or two");
    }
    CommandOutput output("basins", commandLine, args.out.empty() ? "-" : args.out);
    output.RefuseInputs({}, {{"--plot", args.plot}});
    std::unique_ptr<ChartPlugin> plugin;
    if (!args.plot.empty()) {
        CheckChartFileName("--plot", args.plot);
        plugin = std::make_unique<ChartPlugin>("--plot");
    }
    if (args.resume && !output.ToFile()) {
        throw UsageError("--resume needs --out to name a plain file");
    }

    const StopSignals signals;  // before any file exists, so that Ctrl-C leaves none
    CommandOutput::File* plotFile = output.AddFile("--plot", args.plot);
    const auto [first, end] = grid.ShardPoints(settings.shard);
    BasinsRows kept(settings, grid, first, true);
    std::vector<PlotPoint> plotted;
    const auto keep = [&](const BasinPoint& point) {
        if (plotFile != nullptr) {
            plotted.push_back({point.params, point.classes});
        }
    };
    kept.complete = keep;
    if (output.ToFile()) {
        output.Record()["basins"] = DescribeBasins(settings);
        output.Record()["shard"] = DescribeShard(settings.shard);
        output.OpenResumable(
            {.work = "census",
             .identity = {"basins", "shard"},
             .header = BasinsHeader(),
             .rows = std::numeric_limits<std::uint64_t>::max(),
             .resume = args.resume,
             .check = [&](std::uint64_t, std::string_view line) { return kept.Take(line); }});
        if (!kept.BetweenPoints()) {
            throw UsageError("--resume: '" + CommandOutput::PartialPath(args.out) +
                             "' ends inside a point's rows: remove it and '" +
                             CommandOutput::IdentityPath(args.out) + "' to start again");
        }
        const std::string resumed = output.ResumeNote(std::to_string(kept.Points()) + " of " +
                                                      std::to_string(end - first) + " points");
        if (!resumed.empty()) {
            Report(resumed);
        }
    } else {
        output.Open();
        output.Csv() << BasinsHeader() << '\n';
    }

    ProgressLine progress;
    const bool complete = RunBasins(
        settings, grid, kept.Points(), kept.Names(), signals.StopRequested(),
        [&](std::uint64_t done, std::uint64_t total) { progress.Update(done, total); },
        [&](BasinPoint&& point) {
            output.Csv() << BasinsRowsText(point);
            output.Csv().flush();
            keep(point);
        });
    progress.Finish();
    if (output.ToFile()) {
        output.Suspend();
    }
    if (!complete) {
        Report(output.ToFile() ? output.StoppedNote() : "stopped");
        return InterruptedStatus;
    }
    if (plotFile != nullptr) {
        plotFile->Write(Draw(settings, plotted, *plugin, args.plot));
    }
    output.Commit();
    return ExitOk;
}

}  // namespace

CommandEntry DeclareBasinsCommand(CLI::App& command) {
    return DeclareCommand(command, AddOptions, Basins);
}

}  // namespace orlimar::cli
