/*
 * Carries a scan request from its checks to its outputs by one of three routes: points handed to
 * the caller, a resumable plain file, or a CSV that cannot be resumed. On both CSV routes the
 * lines written are also read back into a ScanRows, which supplies the picture's dots and
 * exponents. On the file route it also gives the place to resume from and the outline that
 * refinement works on. The boundaries and the picture are made in the callback given to
 * StopOrCommit, because they need the finished rows.
 */
#include "commands/scan.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <stdexcept>

#include "commands/attractor_stability.h"
#include "commands/chart_plugin.h"
#include "commands/command_end.h"
#include "files/command_output.h"
#include "files/csv_format.h"
#include "files/scan_rows.h"
#include "files/settings_json.h"
#include "files/shares_file.h"
#include "model/number_text.h"
#include "store/input_file.h"
#include "store/input_text.h"
#include "store/open_output.h"
#include "store/sha256.h"

namespace orlimar {

namespace {

// Taller than the map's 800 x 600, so that the dots keep their room above the exponents' panel.
constexpr int kPlotWidth = 800;
constexpr int kPlotHeight = 800;

std::string YColumn(const ScanRequest& request) {
    return request.y.value_or(DefaultScanY);
}

// The line under the diagram's title: where the runs start and how long they run.
std::string Caption(const ScanSettings& settings) {
    // Shares win over the seed. They are compared by value, so a file that holds equal shares is
    // captioned "uniform shares" too.
    std::string start =
        settings.start.shares
            ? (*settings.start.shares == UniformShares() ? "uniform shares" : "given shares")
            : "seed " + std::to_string(settings.start.seed);
    if (settings.continuation) {
        start = std::string("continued ") + (settings.down ? "down" : "up") + " from " +
                std::string(ParamTable[settings.param].Key) + " = " +
                ShortestRoundTrip(settings.ValueAt(0)) + ", " + start;
    }
    // With seed 7, 5000 steps and a tail of 200 this reads "seed 7; 5000 steps a value, tails of
    // 200 states".
    return start + "; " + std::to_string(settings.steps) + " steps a value, tails of " +
           std::to_string(settings.tail) + " states";
}

// The orbit diagram of the rows taken, with the boundaries found.
std::string Draw(const ScanSettings& settings, const ScanRequest& request,
                 const ChartPlugin& plugin, const ScanRows& rows,
                 const std::vector<ScanBoundary>& boundaries) {
    const bool exactPeriods = request.exactPeriods.value_or(false);
    std::vector<OrlimarOrbitDot> dots;
    dots.reserve(rows.Dots().size());
    for (const ScanDot& dot : rows.Dots()) {
        // The order matters: a faulted or unsettled dot keeps that kind whatever its unstable flag
        // says, so the flag tells apart the remaining dots alone.
        const int kind = dot.kind == ScanDot::Kind::Faulted     ? OrlimarOrbitFaulted
                         : dot.kind == ScanDot::Kind::Unsettled ? OrlimarOrbitUnsettled
                         : dot.unstable                         ? OrlimarOrbitUnstable
                                                                : OrlimarOrbitSettled;
        // A dot with period 12 and visible period 4 is passed on as 4 unless exact periods were
        // asked for. The same flag picks periodName below, so that the legend and the colours
        // agree.
        const std::int64_t period = exactPeriods ? dot.period : dot.visiblePeriod;
        dots.push_back({dot.x, dot.y, static_cast<long long>(period), kind});
    }
    std::vector<OrlimarOrbitExponent> exponents;
    for (const ScanExponent& exponent : rows.Exponents()) {
        // A value without an exponent keeps its place along x, with NaN standing for the missing
        // number.
        exponents.push_back(
            {exponent.x, exponent.lyapunov.value_or(std::numeric_limits<double>::quiet_NaN())});
    }
    std::vector<double> lines;
    for (const ScanBoundary& boundary : boundaries) {
        // A boundary is drawn at the middle of its bracket: 2.0 to 2.5 gives 2.25. Adding half the
        // width avoids the sum lower + upper, which could overflow.
        lines.push_back(boundary.lower + (boundary.upper - boundary.lower) / 2.0);
    }
    const std::string xName(ParamTable[settings.param].Key);
    const std::string y = YColumn(request);
    const std::string title = y + " along " + xName;
    const std::string caption = Caption(settings);
    const char* periodName = exactPeriods ? "period" : "visible period";
    // The panel's title says what its exponents are over; the caption has no room left.
    const std::string exponentName =
        "lyapunov, " + std::to_string(settings.lyapunovSteps) + " steps";
    // The struct is filled by position and holds bare pointers into the strings and vectors above,
    // so these must stay named locals that live until RenderOrbit returns.
    const OrlimarOrbit orbit{title.c_str(),    caption.c_str(),     xName.c_str(), y.c_str(),
                             dots.data(),      dots.size(),         lines.data(),  lines.size(),
                             periodName,       kPlotWidth,          kPlotHeight,   exponents.data(),
                             exponents.size(), exponentName.c_str()};
    try {
        return plugin.RenderOrbit(orbit, request.plot);
    } catch (const std::runtime_error& error) {
        throw std::runtime_error("--plot " + request.plot + ": " + error.what());
    }
}

// Feeds a line just written to `rows`; it cannot be refused.
void TakeWritten(ScanRows& rows, std::string_view line) {
    const std::string problem = rows.Take(line, false);
    if (!problem.empty()) {
        throw std::logic_error("scan: a row just written does not read back: " + problem);
    }
}

// The function returned refers to the host and must not outlive it.
RowProgress ProgressTo(CommandHost& host) {
    return [&host](std::uint64_t done, std::uint64_t total) { host.Progress(done, total); };
}

// A scan into a plain file: rows go to FILE.partial as they are made; at the end the boundaries,
// the picture and the sidecar appear together, then FILE.
ScanResult ScanToFile(const ScanSettings& settings, const ScanRequest& request,
                      const ChartPlugin* plugin, CommandOutput& output, CommandHost& host,
                      const std::atomic<bool>& stop) {
    // Both entries describe the scan in the record, but the identity given to OpenResumable below
    // names "scan" and not "refine". Without a refinement, "refine" is null.
    output.Record()["scan"] = DescribeScan(settings);
    output.Record()["refine"] = request.refine ? Json(*request.refine) : Json();
    // A null pointer here, as for plotFile, means that the output was not asked for; the callback
    // at the end tests these pointers.
    CommandOutput::File* boundariesFile =
        request.refine ? output.AddFile("--refine", BoundariesPath(request.out)) : nullptr;
    CommandOutput::File* plotFile = plugin ? output.AddFile("--plot", request.plot) : nullptr;
    // Must exist before OpenResumable, whose check feeds it the kept lines. The column is empty
    // when nothing is drawn.
    ScanRows rows(settings, plugin ? YColumn(request) : std::string());
    // No real row count is set, hence the largest number. The check ignores the index because
    // ScanRows takes the lines in sequence; it returns the problem found, or "" for a good line.
    output.OpenResumable(
        {.work = "scan",
         .identity = {"scan"},
         .header = ScanHeader(),
         .rows = std::numeric_limits<std::uint64_t>::max(),
         .resume = request.resume,
         .check = [&rows](std::uint64_t, std::string_view line) { return rows.Take(line); }});
    // A scan resumes at a whole value. Kept rows that stop partway through one leave no such place
    // to go on from.
    if (!rows.BetweenPoints()) {
        throw UsageError("--resume: '" + CommandOutput::PartialPath(request.out) +
                         "' ends inside a value's rows: remove it and '" +
                         CommandOutput::IdentityPath(request.out) + "' to start again");
    }
    // If 310 rows were kept and they cover 40 of 100 values, the note says "310 rows (40 of 100
    // values)".
    const ScanResume resume = rows.Resume();
    const std::string resumed = output.ResumeNote(std::to_string(output.KeptRows()) + " rows (" +
                                                  std::to_string(resume.first) + " of " +
                                                  std::to_string(settings.Points()) + " values)");
    if (!resumed.empty()) {
        host.Note(resumed);
    }

    // New lines join the kept ones in the same `rows`, so the outline and the picture cover the
    // whole scan and not just the resumed part.
    const bool complete =
        WriteScanCsv(settings, output.Csv(), stop, ProgressTo(host), ScanPart{resume, false},
                     [&rows](std::string_view line) { TakeWritten(rows, line); });
    host.ProgressDone();
    output.Suspend();
    return {StopOrCommit(complete, output, host, [&] {
        std::vector<ScanBoundary> boundaries;
        if (boundariesFile) {
            // No result means that the refinement was stopped, and false is passed on. An empty
            // list is a finished refinement that found no boundaries, and its file is still
            // written.
            std::optional<std::vector<ScanBoundary>> refined =
                RefineScan(settings, rows.Outline(), *request.refine, stop, ProgressTo(host));
            host.ProgressDone();
            if (!refined) {
                return false;
            }
            boundaries = std::move(*refined);
            // Kept as one string so that the digest in the record is taken over the same text that
            // goes into the file.
            const std::string text = BoundariesText(boundaries);
            boundariesFile->Write(text);
            output.Record()["boundaries"] = {{"file", boundariesFile->Path()},
                                             {"rows", boundaries.size()},
                                             {"sha256", Sha256Hex(text)}};
        }
        if (plotFile) {
            // Drawn after the refinement because its lines are the boundaries; without --refine
            // the list is empty and no lines are drawn.
            plotFile->Write(Draw(settings, request, *plugin, rows, boundaries));
        }
        return true;
    })};
}

}  // namespace

void CheckScanRequest(const ScanRequest& request) {
    const bool toFile = IsPlainFilePath(request.out);
    if (request.refine && !toFile) {
        throw UsageError(
            "--refine needs --out to name a plain file (the boundaries go beside "
            "it)");
    }
    if (request.resume && !toFile) {
        throw UsageError("--resume needs --out to name a plain file");
    }
    // Tests whether --y was given, not its value: even "max", the default, is refused without a
    // diagram. The same goes for an exactPeriods given as false.
    if (request.y && request.plot.empty()) {
        throw UsageError("--y: only --plot draws a column; add --plot FILE.png");
    }
    if (request.exactPeriods && request.plot.empty()) {
        throw UsageError("--colour: only --plot colours by a period; add --plot FILE.png");
    }
    // A logic_error and not a UsageError: this combination is a mistake of the calling code, not
    // of the user's input.
    if (request.points && (!request.out.empty() || request.refine || !request.plot.empty())) {
        throw std::logic_error("scan: points handed on go into no file");
    }
    if (request.plot.empty()) {
        return;
    }
    const std::string y = YColumn(request);
    const std::vector<std::string> names = ScanColumnNames();
    // "status" is a column of the scan but not a number, so it is excluded by name.
    if (std::find(names.begin(), names.end(), y) == names.end() || y == "status") {
        throw UsageError("--y: '" + OneLine(y) +
                         "' is not a numeric column of a scan (max, sum, peaks, period, p7, "
                         "...)");
    }
    CheckChartFileName("--plot", request.plot);
    RefuseSameFile(request.out, request.plot,
                   "--plot: '" + request.plot + "' is also the --out file");
    if (request.refine) {
        RefuseSameFile(BoundariesPath(request.out), request.plot,
                       "--plot: '" + request.plot + "' is also the boundaries' file");
    }
}

ScanResult MakeScan(const ScanRequest& request, CommandHost& host) {
    // A copy, since the request is const and the shares read from --init are put into the
    // settings.
    ScanSettings settings = request.settings;
    AssessScanStability(settings);
    CommandOutput output("scan", request.commandLine, request.out);
    // The boundaries' path is listed even when no refinement is asked for, so an --init file of
    // that name is refused either way.
    output.RefuseInputs({{"the --init file", InitFilePath(request.init)}},
                        {{"--out's boundaries", output.ToFile() ? BoundariesPath(request.out) : ""},
                         {"--plot", request.plot}});
    // Stop requests are ours from here on, before any file exists; also while --init waits for a
    // FIFO's writer.
    const std::atomic<bool>& stop = host.WatchStops();
    if (!request.init.empty()) {
        try {
            settings.start.shares = LoadInit(request.init, stdin, &stop);
        } catch (const InputStopped&) {
            return {ReportStop(output, host)};
        }
    }
    CheckScanRequest(request);
    std::unique_ptr<ChartPlugin> plugin;
    if (!request.plot.empty()) {
        // Made before the runs, so that a failure here ends the command before any output is
        // opened.
        plugin = std::make_unique<ChartPlugin>("--plot");
    }
    // Said when more than one job was asked for explicitly; a default number of jobs passes in
    // silence, and so does a scan that also refines.
    if (settings.continuation && settings.jobs > 1 && request.jobsGiven && !request.refine) {
        host.Note("--continue runs the values one after another: --jobs has no effect");
    }

    // This route returns before any output is opened, so there is nothing to commit and the status
    // follows directly from whether the walk finished.
    if (request.points) {
        const bool complete = RunScanPoints(settings, {}, stop, ProgressTo(host), request.points);
        host.ProgressDone();
        return {complete ? ExitOk : InterruptedStatus};
    }
    if (output.ToFile()) {
        return ScanToFile(settings, request, plugin.get(), output, host, stop);
    }
    CommandOutput::File* plotFile = plugin ? output.AddFile("--plot", request.plot) : nullptr;
    output.Open();
    ScanRows rows(settings, plugin ? YColumn(request) : std::string());
    // The empty part means a scan from its start: --resume was refused above for anything but a
    // plain file. So was --refine, which is why the picture below gets no boundaries.
    const bool complete = WriteScanCsv(settings, output.Csv(), stop, ProgressTo(host), {},
                                       [&rows](std::string_view line) { TakeWritten(rows, line); });
    host.ProgressDone();
    return {StopOrCommit(complete, output, host, [&] {
        if (plotFile) {
            plotFile->Write(Draw(settings, request, *plugin, rows, {}));
        }
        return true;
    })};
}

}  // namespace orlimar
