/*
 * Runs an attractor census over a parameter grid and delivers each finished point as CSV rows, to
 * a caller's function, or into memory for a picture. CheckBasinsRequest refuses clashing or
 * oversized requests before MakeCensus opens any output. MakeCensus then replays the rows an
 * interrupted census left, has RunBasins go on after them, and commits the CSV and the picture
 * together. Replayed and new points pass through the same keep function, so the picture covers
 * both.
 */
#include "commands/basins.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <stdexcept>

#include "commands/attractor_stability.h"
#include "commands/chart_plugin.h"
#include "commands/command_end.h"
#include "files/basins_rows.h"
#include "files/command_output.h"
#include "files/settings_json.h"
#include "model/fp_fault.h"
#include "runner/row_delivery.h"
#include "runner/workers.h"
#include "store/input_text.h"
#include "store/memory_room.h"
#include "store/open_output.h"

namespace orlimar {

namespace {

constexpr int kPlotWidth = 800;
constexpr int kPlotHeight = 600;

// What a picture of the census needs of each point: where it lies and its classes.
struct PlotPoint {
    std::array<double, ParamCount> params{};
    std::vector<BasinClass> classes;
};

// The parameters the grid varies, in ParamTable's order.
std::vector<std::size_t> Varying(const BasinsSettings& settings) {
    // An axis of one value is fixed and left out: sizes 1, 5 and 3 for the first three axes, and 1
    // for any others, give indices 1 and 2.
    std::vector<std::size_t> varying;
    for (std::size_t i = 0; i < ParamCount; ++i) {
        if (settings.axes[i].size() > 1) {
            varying.push_back(i);
        }
    }
    return varying;
}

// A class as the legend names it: "2 clusters, period 1", "not settled", the fault with its
// English.
std::string ClassLabel(const BasinEnd& end) {
    if (end.kind != BasinEnd::Kind::Settled) {
        // Unsettled and faulted ends both take their wording from status; clusters and
        // visiblePeriod are read for settled ends only.
        return GlossedFault(end.status);
    }
    return std::to_string(end.clusters) + (end.clusters == 1 ? " cluster" : " clusters") +
           ", period " + std::to_string(end.visiblePeriod);
}

std::string Caption(const BasinsSettings& settings) {
    // The last seed is inclusive: 100 starts from seed 7 read "seeds 7 to 106".
    return std::to_string(settings.starts) + " starts a point (seeds " +
           std::to_string(settings.firstSeed) + " to " +
           std::to_string(settings.firstSeed + settings.starts - 1) + "), " +
           std::to_string(settings.steps) + " steps to settle";
}

// How many settled attractors coexist at each point of a grid over two parameters.
std::string DrawMap(const BasinsSettings& settings, const std::vector<std::size_t>& varying,
                    const std::vector<PlotPoint>& points, const ChartPlugin& plugin,
                    const std::string& path) {
    // Needs exactly two varying parameters: the later one in ParamTable's order runs along x, the
    // earlier one along y.
    std::vector<OrlimarMapPoint> cells;
    for (const PlotPoint& point : points) {
        int settled = 0;
        for (const BasinClass& basin : point.classes) {
            settled += basin.end.kind == BasinEnd::Kind::Settled ? 1 : 0;
        }
        // Two settled classes and one faulted count as 2. A point where nothing settled is marked
        // empty, so that it can be told from a counted value.
        cells.push_back({point.params[varying[1]], point.params[varying[0]],
                         static_cast<double>(settled),
                         settled > 0 ? OrlimarMapValue : OrlimarMapEmpty});
    }
    const std::string caption = Caption(settings);
    // OrlimarMap holds bare C pointers, so these strings and the cells must live until RenderMap
    // returns.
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

// The fractions of each point's classes as stacked bands along the one varying parameter.
std::string DrawBands(const BasinsSettings& settings, const std::vector<std::size_t>& varying,
                      const std::vector<PlotPoint>& points, const ChartPlugin& plugin,
                      const std::string& path) {
    // When nothing varies, the single point is placed at its value of parameter 0, so a one-point
    // grid can still be drawn.
    const std::size_t along = varying.empty() ? 0 : varying[0];
    std::vector<OrlimarBasinBand> bands;
    // What each class is where it is: an attractor continued across a bifurcation changes its
    // kind. Kept while the bands point at them.
    std::vector<std::string> labels;
    // All labels are made before any pointer to one is taken: growing the vector later could move
    // the strings and leave earlier c_str() pointers dangling.
    for (const PlotPoint& point : points) {
        for (const BasinClass& basin : point.classes) {
            labels.push_back(ClassLabel(basin.end));
        }
    }
    // Walks the labels in step with the bands, so this loop must visit the same classes in the
    // same order as the one above.
    std::size_t next = 0;
    for (const PlotPoint& point : points) {
        for (const BasinClass& basin : point.classes) {
            const int kind = basin.end.kind == BasinEnd::Kind::Settled      ? OrlimarBasinSettled
                             : basin.end.kind == BasinEnd::Kind::NotSettled ? OrlimarBasinUnsettled
                                                                            : OrlimarBasinFaulted;
            // The band's height is the class's share of the point's starts, divided as doubles: 25
            // of 100 starts give 0.25.
            bands.push_back(
                {point.params[along],
                 static_cast<double>(basin.starts) / static_cast<double>(settings.starts),
                 basin.attractor, labels[next++].c_str(), kind});
        }
    }
    const std::string caption = Caption(settings);
    const std::string xName(ParamTable[along].Key);
    const std::string title = "basins along " + xName;
    const OrlimarBasins chart{title.c_str(), caption.c_str(), xName.c_str(), bands.data(),
                              bands.size(),  kPlotWidth,      kPlotHeight};
    return plugin.RenderBasins(chart, path);
}

std::string Draw(const BasinsSettings& settings, const std::vector<PlotPoint>& points,
                 const ChartPlugin& plugin, const std::string& path) {
    // Two varying parameters make a map, none or one makes bands. DrawBands would show just the
    // first of three or more, which is why CheckBasinsRequest refuses those with a picture.
    const std::vector<std::size_t> varying = Varying(settings);
    try {
        return varying.size() == 2 ? DrawMap(settings, varying, points, plugin, path)
                                   : DrawBands(settings, varying, points, plugin, path);
    } catch (const std::runtime_error& error) {
        // The exporter's message does not say which option or file it concerns, so both are put in
        // front.
        throw std::runtime_error("--plot " + path + ": " + error.what());
    }
}

// The ends of a point's starts are held until the point is complete (RunBasins reserves them),
// each worker holds its stack and the runs it makes ahead, and a caller that keeps the rows holds
// at least one a point. Classes beyond the first of a point are not known beforehand.
void CheckCensusFits(const BasinsRequest& request, const BasinsGrid& grid) {
    const BasinsSettings& settings = request.settings;
    // Only this shard's points are weighed, not the whole grid's.
    const auto [first, end] = grid.ShardPoints(settings.shard);
    const std::uint64_t points = end - first;
    // One thread besides the workers, and no more workers than there are starts to run: 8 jobs for
    // one point of 3 starts count as 1 + 3 = 4 threads.
    const std::uint64_t threads =
        1 + std::min<std::uint64_t>(settings.jobs, points * settings.starts);
    // Summed in double, so a huge product becomes a large number instead of wrapping round to a
    // small one that would fit. The last term is zero when the caller keeps no rows.
    const double bytes =
        static_cast<double>(settings.starts) * sizeof(BasinEnd) +
        static_cast<double>(threads) *
            static_cast<double>(WorkerThreadBytes() + RowsAheadPerJob * sizeof(BasinEnd)) +
        static_cast<double>(points) * static_cast<double>(request.bytesPerRow);
    std::string what = std::to_string(settings.starts) + " starts a point";
    std::string advice = "ask for fewer starts or fewer jobs";
    // Rows are named, and writing to a file advised, only when the caller holds them in memory;
    // otherwise they add nothing to the sum.
    if (request.bytesPerRow > 0) {
        what += ", " + std::to_string(points) + (points == 1 ? " row" : " rows") + " at least";
        advice += ", or let orlimar-sim basins write the rows to a file";
    }
    what += " and " + std::to_string(threads) + " threads";
    CheckMemoryFits("basins", what, bytes, advice);
}

}  // namespace

void CheckBasinsRequest(const BasinsRequest& request) {
    // Building the grid is itself the check of its limits. The second argument makes messages name
    // options as "--seed" for the command line and "seed" for Python.
    const BasinsGrid grid(request.settings, request.python ? "" : "--");  // the limits
    const std::size_t varying = Varying(request.settings).size();
    if (varying > 2 && !request.plot.empty()) {
        throw UsageError("--plot: the grid varies " + std::to_string(varying) +
                         " parameters; a picture shows one or two");
    }
    if (!request.plot.empty()) {
        CheckChartFileName("--plot", request.plot);
        RefuseSameFile(request.out, request.plot,
                       "--plot: '" + request.plot + "' is also the --out file");
    }
    // Resuming reads rows back from the partial file beside --out, which neither standard output
    // nor an empty name has.
    if (request.resume && !IsPlainFilePath(request.out)) {
        throw UsageError("--resume needs --out to name a plain file");
    }
    // A logic_error because `points` can only be set by calling code, not typed by a user. As
    // `out` defaults to "-", such a caller must clear it.
    if (request.points && (!request.out.empty() || !request.plot.empty())) {
        throw std::logic_error("basins: points handed on go into no file");
    }
    CheckCensusFits(request, grid);
}

BasinsResult MakeCensus(const BasinsRequest& request, CommandHost& host) {
    const BasinsSettings& settings = request.settings;
    CheckBasinsRequest(request);
    const BasinsGrid grid(settings);
    CommandOutput output("basins", request.commandLine, request.out);
    output.RefuseInputs({}, {{"--plot", request.plot}});
    std::unique_ptr<ChartPlugin> plugin;
    // Loaded before the census, so that a missing exporter is reported at once and not after a
    // long run.
    if (!request.plot.empty()) {
        plugin = std::make_unique<ChartPlugin>("--plot");
    }

    const std::atomic<bool>& stop = host.WatchStops();  // before any file exists
    CommandOutput::File* plotFile = output.AddFile("--plot", request.plot);
    const auto [first, end] = grid.ShardPoints(settings.shard);
    // Starts at the shard's first point and moves on with each row replayed into it. If nothing is
    // replayed, RunBasins below starts from this initial state.
    BasinsRows kept(settings, grid, first, true);
    std::vector<PlotPoint> plotted;
    // The point belongs to the caller, so what the picture needs is copied, and only when there is
    // a picture to draw.
    const auto keep = [&](const BasinPoint& point) {
        if (plotFile != nullptr) {
            plotted.push_back({point.params, point.classes});
        }
        if (request.points) {
            request.points(point);
        }
    };
    // Must be set before OpenResumable, whose check feeds the old rows to kept.Take: points
    // completed there would otherwise miss the picture.
    kept.complete = keep;
    if (output.ToFile()) {
        // These two entries are what `identity` names below, so they are recorded before the file
        // is opened.
        output.Record()["basins"] = DescribeBasins(settings);
        output.Record()["shard"] = DescribeShard(settings.shard);
        // No upper limit on rows is given, because a point's rows depend on its classes, which are
        // known only once its starts have run.
        output.OpenResumable(
            {.work = "census",
             .identity = {"basins", "shard"},
             .header = BasinsHeader(),
             .rows = std::numeric_limits<std::uint64_t>::max(),
             .resume = request.resume,
             .check = [&](std::uint64_t, std::string_view line) { return kept.Take(line); }});
        // RunBasins goes on from whole points. If a point has three rows and only two were kept,
        // there is no place to continue from.
        if (!kept.BetweenPoints()) {
            throw UsageError("--resume: '" + CommandOutput::PartialPath(request.out) +
                             "' ends inside a point's rows: remove it and '" +
                             CommandOutput::IdentityPath(request.out) + "' to start again");
        }
        const std::string resumed = output.ResumeNote(std::to_string(kept.Points()) + " of " +
                                                      std::to_string(end - first) + " points");
        if (!resumed.empty()) {
            host.Note(resumed);
        }
    } else if (!request.out.empty()) {
        // Nothing can be resumed here, so the header is written directly instead of being passed
        // to OpenResumable.
        output.Open();
        output.Csv() << BasinsHeader() << '\n';
    } else {
        // Opened even without a CSV, as a picture may be the one output.
        output.Open();
    }

    // The assessing function is set on a copy; the record, the caption and the replayed rows use
    // the settings as requested.
    BasinsSettings assessed = settings;
    assessed.assess = AssessBasinPoint;
    // Goes on after the replayed points and with their attractor names, so that the rows of a
    // resumed census follow on from the old ones.
    const bool complete = RunBasins(
        assessed, grid, kept.Points(), kept.Names(), stop,
        [&host](std::uint64_t done, std::uint64_t total) { host.Progress(done, total); },
        [&](BasinPoint&& point) {
            if (!request.out.empty()) {
                // A point's rows are written together and flushed at once, so an interruption
                // between points leaves a partial file that can be resumed.
                output.Csv() << BasinsRowsText(point);
                output.Csv().flush();
            }
            keep(point);
        });
    host.ProgressDone();
    if (output.ToFile()) {
        output.Suspend();
    }
    // The picture is drawn only from a completed census and before the commit: if Draw throws, the
    // CSV is not put in place either. plugin is set here because it and plotFile both follow from
    // request.plot.
    return {StopOrCommit(complete, output, host, [&] {
        if (plotFile != nullptr) {
            plotFile->Write(Draw(settings, plotted, *plugin, request.plot));
        }
        return true;
    })};
}

}  // namespace orlimar
