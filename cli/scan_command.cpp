#include "cli/scan_command.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>

#include "cli/progress_line.h"
#include "cli/stop_signals.h"
#include "commands/chart_plugin.h"
#include "files/command_output.h"
#include "files/csv_format.h"
#include "files/scan_rows.h"
#include "files/settings_json.h"
#include "files/shares_file.h"
#include "model/number_text.h"
#include "runner/scan.h"
#include "store/json.h"
#include "store/open_output.h"
#include "store/sha256.h"

namespace orlimar::cli {

namespace {

constexpr const char* kDefaultY = "max";
constexpr int kPlotWidth = 800;
constexpr int kPlotHeight = 600;

// The options as typed, checked only once the whole line has been parsed.
struct ScanArguments {
    ParamTexts params;
    std::string seed;
    std::string init;
    std::string steps = std::to_string(DefaultSteps);
    std::string tail = std::to_string(DefaultScanTail);
    std::string periodTol = PeriodToleranceText();
    std::string colour = "visible_period";
    bool continuation = false;
    bool down = false;
    std::string refine;
    std::string y = kDefaultY;
    std::string out;
    std::string plot;
    std::string jobs;
    bool resume = false;
};

void AddOptions(CLI::App& command, ScanArguments& args) {
    args.params.AddTo(command, ": the one scanned START:STOP:STEP or V1,V2,..., the others V");
    auto* seed = AddGivenOption(command, "--seed", args.seed, "seed of every run (default 1)");
    auto* init = AddGivenOption(command, "--init", args.init,
                                "24 starting shares instead of a seed: FILE, - or uniform");
    seed->excludes(init);
    command.add_option("--steps", args.steps, "steps per value")->capture_default_str();
    command.add_option("--tail", args.tail, "states kept of a run that does not settle")
        ->capture_default_str();
    AddPeriodToleranceOption(command, args.periodTol);
    auto* continuation = command.add_flag(
        "--continue", args.continuation,
        "start each value from the previous one's final state (one value after another)");
    command.add_flag("--down", args.down, "with --continue: walk the values from last to first")
        ->needs(continuation);
    AddGivenOption(command, "--refine", args.refine,
                   "bisect between values whose period or clusters differ, to this relative "
                   "width; boundaries to FILE.boundaries.csv");
    AddGivenOption(command, "--y", args.y, "the column --plot draws up: max, sum, p7, ...")
        ->capture_default_str();
    AddGivenOption(command, "--out", args.out, "CSV file; - or none: standard output");
    AddGivenOption(command, "--plot", args.plot, "orbit diagram as FILE.png or FILE.svg");
    AddGivenOption(command, "--colour", args.colour,
                   "the period --plot colours settled runs by: visible_period or period")
        ->capture_default_str();
    AddGivenOption(
        command, "--jobs", args.jobs,
        "worker threads (default: the CPUs this process may use, within any cgroup CPU quota)");
    command.add_flag("--resume", args.resume,
                     "continue the interrupted scan in FILE.partial, keeping its rows");
}

// The one parameter given a range or a list, and the single values of the others.
void ReadParameters(const ScanArguments& args, ScanSettings& settings) {
    std::optional<std::size_t> scanned;
    for (std::size_t i = 0; i < ParamCount; ++i) {
        const std::string& text = args.params.texts[i];
        const std::string option = OptionName(ParamTable[i]);
        if (text.find_first_of(":,") == std::string::npos) {
            settings.params.*ParamTable[i].Member = ParseReal(option, text);
            continue;
        }
        if (scanned) {
            RefuseSecondScanned(OptionName(ParamTable[*scanned]), option);
        }
        scanned = i;
        settings.values = ParseGrid(option, text);
    }
    if (!scanned) {
        throw UsageError(
            "scan: give the parameter to scan a range or a list, for example --k1 "
            "0.05:1:0.01");
    }
    settings.param = *scanned;
}

// The line under the diagram's title: where the runs start and how long they run.
std::string Caption(const ScanSettings& settings) {
    std::string start =
        settings.start.shares
            ? (*settings.start.shares == UniformShares() ? "uniform shares" : "given shares")
            : "seed " + std::to_string(settings.start.seed);
    if (settings.continuation) {
        start = std::string("continued ") + (settings.down ? "down" : "up") + " from " +
                std::string(ParamTable[settings.param].Key) + " = " +
                ShortestRoundTrip(settings.ValueAt(0)) + ", " + start;
    }
    return start + "; " + std::to_string(settings.steps) + " steps a value, tails of " +
           std::to_string(settings.tail) + " states";
}

// What the options ask for beyond the rows.
struct Extras {
    std::optional<double> refine;
    std::string y;              // empty without --plot
    bool exactPeriods = false;  // colour by the exact period, not the visible one
    std::unique_ptr<ChartPlugin> plugin;
};

// The orbit diagram of the rows taken, with the boundaries found.
std::string Draw(const ScanSettings& settings, const Extras& extras, const ScanRows& rows,
                 const std::vector<ScanBoundary>& boundaries, const std::string& path) {
    std::vector<OrlimarOrbitDot> dots;
    dots.reserve(rows.Dots().size());
    for (const ScanDot& dot : rows.Dots()) {
        const int kind = dot.kind == ScanDot::Kind::Faulted     ? OrlimarOrbitFaulted
                         : dot.kind == ScanDot::Kind::Unsettled ? OrlimarOrbitUnsettled
                                                                : OrlimarOrbitSettled;
        const std::int64_t period = extras.exactPeriods ? dot.period : dot.visiblePeriod;
        dots.push_back({dot.x, dot.y, static_cast<long long>(period), kind});
    }
    std::vector<double> lines;
    for (const ScanBoundary& boundary : boundaries) {
        lines.push_back(boundary.lower + (boundary.upper - boundary.lower) / 2.0);
    }
    const std::string xName(ParamTable[settings.param].Key);
    const std::string title = extras.y + " along " + xName;
    const std::string caption = Caption(settings);
    const char* periodName = extras.exactPeriods ? "period" : "visible period";
    const OrlimarOrbit orbit{title.c_str(), caption.c_str(), xName.c_str(), extras.y.c_str(),
                             dots.data(),   dots.size(),     lines.data(),  lines.size(),
                             periodName,    kPlotWidth,      kPlotHeight};
    try {
        return extras.plugin->RenderOrbit(orbit, path);
    } catch (const std::runtime_error& error) {
        throw std::runtime_error("--plot " + path + ": " + error.what());
    }
}

// Feeds a line just written to `rows`; it cannot be refused.
void TakeWritten(ScanRows& rows, std::string_view line) {
    const std::string problem = rows.Take(line, false);
    if (!problem.empty()) {
        throw std::logic_error("scan: a row just written does not read back: " + problem);
    }
}

// A scan into a plain file: rows go to FILE.partial as they are made; at the end the boundaries,
// the picture and the sidecar appear together, then FILE.
int ScanToFile(const ScanSettings& settings, const ScanArguments& args, const Extras& extras,
               CommandOutput& output, const std::atomic<bool>& stop) {
    output.Record()["scan"] = DescribeScan(settings);
    output.Record()["refine"] = extras.refine ? Json(*extras.refine) : Json();
    CommandOutput::File* boundariesFile =
        extras.refine ? output.AddFile("--refine", BoundariesPath(args.out)) : nullptr;
    CommandOutput::File* plotFile = extras.plugin ? output.AddFile("--plot", args.plot) : nullptr;
    ScanRows rows(settings, extras.y);
    output.OpenResumable(
        {.work = "scan",
         .identity = {"scan"},
         .header = ScanHeader(),
         .rows = std::numeric_limits<std::uint64_t>::max(),
         .resume = args.resume,
         .check = [&rows](std::uint64_t, std::string_view line) { return rows.Take(line); }});
    if (!rows.BetweenPoints()) {
        throw UsageError("--resume: '" + CommandOutput::PartialPath(args.out) +
                         "' ends inside a value's rows: remove it and '" +
                         CommandOutput::IdentityPath(args.out) + "' to start again");
    }
    const ScanResume resume = rows.Resume();
    const std::string resumed = output.ResumeNote(std::to_string(output.KeptRows()) + " rows (" +
                                                  std::to_string(resume.first) + " of " +
                                                  std::to_string(settings.Points()) + " values)");
    if (!resumed.empty()) {
        Report(resumed);
    }

    ProgressLine progress;
    const auto showProgress = [&](std::uint64_t done, std::uint64_t total) {
        progress.Update(done, total);
    };
    const bool complete =
        WriteScanCsv(settings, output.Csv(), stop, showProgress, ScanPart{resume, false},
                     [&rows](std::string_view line) { TakeWritten(rows, line); });
    progress.Finish();
    output.Suspend();
    if (!complete) {
        Report(output.StoppedNote());
        return InterruptedStatus;
    }
    std::vector<ScanBoundary> boundaries;
    if (boundariesFile) {
        std::optional<std::vector<ScanBoundary>> refined =
            RefineScan(settings, rows.Outline(), *extras.refine, stop, showProgress);
        progress.Finish();
        if (!refined) {
            Report(output.StoppedNote());
            return InterruptedStatus;
        }
        boundaries = std::move(*refined);
        const std::string text = BoundariesText(boundaries);
        boundariesFile->Write(text);
        output.Record()["boundaries"] = {{"file", boundariesFile->Path()},
                                         {"rows", boundaries.size()},
                                         {"sha256", Sha256Hex(text)}};
    }
    if (plotFile) {
        plotFile->Write(Draw(settings, extras, rows, boundaries, args.plot));
    }
    output.Commit();
    return ExitOk;
}

int Scan(const ScanArguments& args, const CLI::App& command,
         const std::vector<std::string>& commandLine) {
    ScanSettings settings;
    ReadParameters(args, settings);
    settings.steps = ParseInteger("--steps", args.steps, StepsRule);
    settings.tail = ParseInteger("--tail", args.tail, ScanTailRule);
    settings.periodTolerance = ParseReal("--period-tol", args.periodTol, PeriodToleranceRule);
    settings.start.seed = args.seed.empty() ? 1 : ParseSeed("--seed", args.seed);
    CommandOutput output("scan", commandLine, args.out.empty() ? "-" : args.out);
    output.RefuseInputs({{"the --init file", InitFilePath(args.init)}},
                        {{"--out's boundaries", output.ToFile() ? BoundariesPath(args.out) : ""},
                         {"--plot", args.plot}});
    if (!args.init.empty()) {
        settings.start.shares = LoadInit(args.init, stdin);
    }
    settings.continuation = args.continuation;
    settings.down = args.down;
    settings.jobs = ParseJobs("--jobs", args.jobs);

    Extras extras;
    const bool toFile = output.ToFile();
    if (!args.refine.empty()) {
        const double tolerance = ParseReal("--refine", args.refine, RefineRule);
        if (!toFile) {
            throw UsageError(
                "--refine needs --out to name a plain file (the boundaries go beside "
                "it)");
        }
        extras.refine = tolerance;
    }
    if (args.resume && !toFile) {
        throw UsageError("--resume needs --out to name a plain file");
    }
    if (command.get_option("--y")->count() > 0 && args.plot.empty()) {
        throw UsageError("--y: only --plot draws a column; add --plot FILE.png");
    }
    if (command.get_option("--colour")->count() > 0 && args.plot.empty()) {
        throw UsageError("--colour: only --plot colours by a period; add --plot FILE.png");
    }
    if (args.colour != "visible_period" && args.colour != "period") {
        throw UsageError("--colour: '" + OneLine(args.colour) +
                         "' is neither visible_period nor period");
    }
    if (!args.plot.empty()) {
        const std::vector<std::string> names = ScanColumnNames();
        if (std::find(names.begin(), names.end(), args.y) == names.end() || args.y == "status") {
            throw UsageError("--y: '" + OneLine(args.y) +
                             "' is not a numeric column of a scan (max, sum, peaks, period, p7, "
                             "...)");
        }
        CheckChartFileName("--plot", args.plot);
        if (!args.out.empty() && SameFile(args.out, args.plot)) {
            throw UsageError("--plot: '" + args.plot + "' is also the --out file");
        }
        if (extras.refine && SameFile(BoundariesPath(args.out), args.plot)) {
            throw UsageError("--plot: '" + args.plot + "' is also the boundaries' file");
        }
        extras.y = args.y;
        extras.exactPeriods = args.colour == "period";
        extras.plugin = std::make_unique<ChartPlugin>("--plot");
    }
    if (settings.continuation && settings.jobs > 1 && !args.jobs.empty() && !extras.refine) {
        Report("--continue runs the values one after another: --jobs has no effect");
    }

    const StopSignals signals;  // before any file exists, so that Ctrl-C leaves none
    if (toFile) {
        return ScanToFile(settings, args, extras, output, signals.StopRequested());
    }
    CommandOutput::File* plotFile = extras.plugin ? output.AddFile("--plot", args.plot) : nullptr;
    output.Open();
    ScanRows rows(settings, extras.y);
    ProgressLine progress;
    const bool complete = WriteScanCsv(
        settings, output.Csv(), signals.StopRequested(),
        [&](std::uint64_t done, std::uint64_t total) { progress.Update(done, total); }, {},
        [&rows](std::string_view line) { TakeWritten(rows, line); });
    progress.Finish();
    if (!complete) {
        Report("stopped");
        return InterruptedStatus;
    }
    if (plotFile) {
        plotFile->Write(Draw(settings, extras, rows, {}, args.plot));
    }
    output.Commit();
    return ExitOk;
}

}  // namespace

CommandEntry DeclareScanCommand(CLI::App& command) {
    return DeclareCommand(
        command, AddOptions,
        [&command](const ScanArguments& args, const std::vector<std::string>& commandLine) {
            return Scan(args, command, commandLine);
        });
}

}  // namespace orlimar::cli
