/*
 * Analyses each point of a parameter grid and writes the results as CSV rows, with an optional
 * picture. A grid point is just a number, which PointParams turns into parameters, so the workers
 * of AnalyseModesGrid share only a counter and the stop flag and put each analysis in the slot of
 * its number. RunModes checks the request, opens the outputs, computes, writes the rows, draws and
 * commits last. A grid's picture goes through the sweep map's reader and drawing code, a single
 * set's through the plugin's mode chart.
 */
#include "commands/modes.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

#include "commands/chart_plugin.h"
#include "commands/command_end.h"
#include "commands/exit_status.h"
#include "commands/map.h"
#include "files/command_output.h"
#include "model/number_text.h"
#include "readback/map_data.h"
#include "runner/sweep.h"
#include "runner/workers.h"
#include "store/input_text.h"

namespace orlimar {

namespace {

// Every point's analysis is held until the rows are written in order.
constexpr std::uint64_t kMostPoints = 1000000;

// Multiplies the axis sizes and gives up once the product passes kMostPoints, so the result is
// exact up to the limit and only "too many" beyond it. Stopping early also keeps the product
// within 64 bits: from at most 1000000, the next axis would need some 1.8e13 values to overflow.
// An empty axis makes the count 0 unless the limit is passed first.
std::uint64_t PointCount(const std::array<std::vector<double>, ParamCount>& axes) {
    std::uint64_t count = 1;
    for (const std::vector<double>& axis : axes) {
        count = count * axis.size();
        if (count > kMostPoints) {
            return count;
        }
    }
    return count;
}

// Reads the point number as digits in a mixed base, one digit per axis, the last axis changing
// fastest. With axis sizes 2, 1, 1, 1, 3, point 4 gives 4 % 3 = 1 on the last axis, carries 4 / 3
// = 1 through the axes of one value, and ends with 1 on the first: the second value of both. No
// axis may be empty, since its size is a divisor.
ModelParams PointParams(const std::array<std::vector<double>, ParamCount>& axes,
                        std::uint64_t point) {
    std::array<double, ParamCount> values{};
    for (std::size_t axis = ParamCount; axis-- > 0;) {
        const std::uint64_t size = axes[axis].size();
        values[axis] = axes[axis][point % size];
        point /= size;
    }
    return ParamsFromValues(values);
}

// The parameters that take more than one value, in ParamTable's order.
std::vector<std::size_t> VaryingAxes(const std::array<std::vector<double>, ParamCount>& axes) {
    std::vector<std::size_t> varying;
    for (std::size_t axis = 0; axis < ParamCount; ++axis) {
        if (axes[axis].size() > 1) {
            varying.push_back(axis);
        }
    }
    return varying;
}

// Empty axes are refused before anything is counted, as they would make the grid zero points and
// later code takes the first row for granted. The picture's rule goes by how many values an axis
// lists, so an axis given the same value twice counts as varying.
void Check(const ModesRequest& request) {
    for (std::size_t axis = 0; axis < ParamCount; ++axis) {
        if (request.axes[axis].empty()) {
            throw UsageError("--" + std::string(ParamTable[axis].Key) + ": no values");
        }
    }
    if (const std::uint64_t points = PointCount(request.axes); points > kMostPoints) {
        throw UsageError("the grid has more than " + std::to_string(kMostPoints) +
                         " points; modes takes at most that many");
    }
    if (request.jobs == 0) {
        throw UsageError("--jobs: must be at least 1");
    }
    if (!request.plot.empty()) {
        CheckChartFileName("--plot", request.plot);
        const std::size_t varying = VaryingAxes(request.axes).size();
        if (varying != 0 && varying != 2) {
            throw UsageError(
                "--plot: draws one parameter set or a grid over two parameters, not "
                "one over " +
                std::to_string(varying));
        }
    }
    RefuseSameFile(request.out, request.plot, "--plot: '" + request.plot + "' is also --out");
}

// A missing value still takes up its cell, so the columns after it stay in place. NaN counts as
// missing even when `present` is true; an infinity does not.
void AppendOptionalReal(std::string& row, bool present, double value) {
    if (present && !std::isnan(value)) {
        AppendReal(row, value);
    } else {
        AppendText(row, "");
    }
}

// Cells are appended in the order of ModesColumnNames, and a row keeps its full width when there
// is no homogeneous state: everything that depends on one is then left empty.
std::string ModesRow(const ModeAnalysis& analysis) {
    std::string row;
    for (const ParamInfo& param : ParamTable) {
        AppendReal(row, analysis.params.*param.Member);
    }
    const bool found = analysis.homogeneous.Found();
    AppendText(row, HomogeneousName(analysis.homogeneous));
    double sum = 0.0;
    for (double share : analysis.homogeneous.population) {
        sum = sum + share;
    }
    AppendOptionalReal(row, found, sum);
    AppendOptionalReal(row, found, analysis.homogeneous.residual);
    if (found) {
        AppendInteger(row, analysis.predictedClusters);
    } else {
        AppendText(row, "");
    }
    AppendOptionalReal(row, found, analysis.Leading());
    for (double growth : analysis.growth) {
        AppendOptionalReal(row, found, growth);
    }
    // These cells go by how many eigenvalues there are, not by `found`. Past the last one the
    // index would be out of range, so 0.0 is passed in its place and, with `has` false, is not
    // written.
    for (std::size_t n = 0; n < CellCount; ++n) {
        const bool has = n < analysis.eigenvalues.size();
        AppendOptionalReal(row, has, has ? analysis.eigenvalues[n].value.real() : 0.0);
        AppendOptionalReal(row, has, has ? analysis.eigenvalues[n].value.imag() : 0.0);
        if (has) {
            AppendInteger(row, analysis.eigenvalues[n].mode);
        } else {
            AppendText(row, "");
        }
    }
    for (double share : analysis.homogeneous.population) {
        AppendOptionalReal(row, found, share);
    }
    return row;
}

std::string Join(const std::vector<std::string>& names) {
    std::string line;
    for (const std::string& name : names) {
        AppendText(line, name);
    }
    return line;
}

// The predicted-cluster map, read by the same code as a sweep's map: a sweep-shaped table of the
// grid's parameters and predictions, so that axes, cells, colours and legend come out as `map`
// draws them.
std::string PredictedClusterMap(const ModesRequest& request, const std::vector<ModeAnalysis>& rows,
                                const ChartPlugin& plugin) {
    // Exactly two entries: Check lets no other varying grid have a picture, and RunModes sends a
    // grid with none to GrowthChart.
    const std::vector<std::size_t> varying = VaryingAxes(request.axes);
    std::ostringstream table;
    table << "k1,k2,alpha,beta,growth,status,predicted_clusters\n";
    for (const ModeAnalysis& analysis : rows) {
        std::string row;
        for (const ParamInfo& param : ParamTable) {
            AppendReal(row, analysis.params.*param.Member);
        }
        AppendText(row, "ok");
        // The cell stays empty without a homogeneous state, since a number there would be read as
        // a prediction.
        if (analysis.homogeneous.Found()) {
            AppendInteger(row, analysis.predictedClusters);
        } else {
            AppendText(row, "");
        }
        table << row << '\n';
    }
    MapRequest map;
    // The axes follow ParamTable's order, not the order of the options: a grid over k1 and beta
    // has k1 as x and beta as y.
    map.x = ParamTable[varying[0]].Key;
    map.y = ParamTable[varying[1]].Key;
    map.value = "predicted_clusters";
    bool any = false;
    for (const ModeAnalysis& analysis : rows) {
        any = any || analysis.homogeneous.Found();
    }
    MapData data;
    if (any) {
        std::istringstream in(table.str());
        data = ReadSweepMap(in, "modes", map);
    } else {
        // No value anywhere, which a sweep's map refuses: every point blank, as the grid is.
        const auto sorted = [&](std::size_t axis) {
            // A request may list values in any order and more than once; 2, 1, 2 becomes 1, 2, so
            // each place on the map gets one point.
            std::vector<double> values = request.axes[axis];
            std::sort(values.begin(), values.end());
            values.erase(std::unique(values.begin(), values.end()), values.end());
            return values;
        };
        for (const double y : sorted(varying[1])) {
            for (const double x : sorted(varying[0])) {
                data.points.push_back({x, y, MapPoint::State::Empty, 0.0, 1, 0});
            }
        }
        // ReadSweepMap is not called on this path, so the description of the data that the drawing
        // code relies on is filled in by hand.
        data.reduction = Reduction::Mode;
        data.grid = true;
        data.discrete = true;
        data.minRows = 1;
        data.maxRows = 1;
    }
    return DrawRegimeMap(plugin, data, map, MapTitle(map), request.size, request.plot);
}

// The growth factor of each mode of one parameter set.
std::string GrowthChart(const ModesRequest& request, const ModeAnalysis& analysis,
                        const ChartPlugin& plugin) {
    std::string caption;
    for (const ParamInfo& param : ParamTable) {
        caption += (caption.empty() ? "" : ", ") + std::string(param.Key) + " " +
                   ShortestRoundTrip(analysis.params.*param.Member);
    }
    caption += analysis.homogeneous.Found()
                   ? "; predicted clusters " + std::to_string(analysis.predictedClusters)
                   : "; no positive homogeneous state";
    const std::string title = "growth factor per step of each mode";
    // The picture borrows the title, the caption and the growth factors inside `analysis`; all of
    // them must outlive the RenderModes call.
    const OrlimarModes picture{title.c_str(),          caption.c_str(),    analysis.growth.data(),
                               analysis.growth.size(), request.size.width, request.size.height};
    return plugin.RenderModes(picture, request.plot);
}

}  // namespace

// A ModesRequest made directly has empty axes, which Check refuses, so callers start from this one
// and replace the axes they want to vary.
ModesRequest DefaultModesRequest() {
    ModesRequest request;
    request.axes = DesignAxes();
    return request;
}

// Must name the cells in the order ModesRow appends them; a column added in one place needs the
// same place in the other. The width is fixed: 5 parameters, 5 summary columns, 13 growth factors,
// 24 eigenvalues of 3 cells each and 24 shares make 119.
std::vector<std::string> ModesColumnNames() {
    std::vector<std::string> names;
    for (const ParamInfo& param : ParamTable) {
        names.emplace_back(param.Key);
    }
    for (const char* name : {"homogeneous", "sum", "residual", "predicted_clusters", "leading"}) {
        names.emplace_back(name);
    }
    // Appended, not concatenated: GCC 12 warns wrongly about a literal plus a number's text.
    const auto numbered = [](const char* stem, int n, const char* part) {
        std::string name(stem);
        name.append(std::to_string(n)).append(part);
        return name;
    };
    for (int m = 0; m < ModeCount; ++m) {
        names.push_back(numbered("growth", m, ""));
    }
    for (int n = 0; n < CellCount; ++n) {
        for (const char* part : {"_re", "_im", "_mode"}) {
            names.push_back(numbered("lambda", n, part));
        }
    }
    for (int i = 0; i < CellCount; ++i) {
        names.push_back(numbered("p", i, ""));
    }
    return names;
}

std::vector<ModeAnalysis> AnalyseModesGrid(const std::array<std::vector<double>, ParamCount>& axes,
                                           unsigned jobs, const std::atomic<bool>& stop) {
    const std::uint64_t count = PointCount(axes);
    // Sized once, before any worker starts. Workers write to different elements and the vector
    // does not move meanwhile, so no lock is needed.
    std::vector<ModeAnalysis> rows(count);
    std::atomic<std::uint64_t> next{0};
    const auto work = [&] {
        // The atomic increment gives each number to one worker only. The stop flag is looked at
        // after a number is taken, so a stopped grid can have gaps anywhere, not just at its end.
        for (std::uint64_t point = next++; point < count && !stop; point = next++) {
            rows[point] = AnalyseModes(PointParams(axes, point));
        }
    };
    {
        // The block bounds the workers' lifetime: `rows` is looked at again only after it, which
        // relies on a WorkerThread's destruction waiting for its work.
        std::vector<WorkerThread> workers;
        // Counts from 1 because the calling thread works too. With 8 jobs and 3 points, two
        // threads are started and the caller makes the third; with one job none is started.
        for (unsigned w = 1; w < jobs && w < count; ++w) {
            workers.emplace_back(work);
        }
        work();
    }
    // Points that were skipped hold default-made analyses that look like results, so a stopped
    // grid is dropped whole.
    if (stop) {
        rows.clear();
    }
    return rows;
}

ModesResult RunModes(const ModesRequest& request, CommandHost& host) {
    Check(request);
    CommandOutput output("modes", request.commandLine, request.out);
    output.RefuseInputs({}, {{"--plot", request.plot}});
    // Made before the outputs are opened and the grid is computed, so that a failure here costs
    // neither.
    std::unique_ptr<ChartPlugin> plugin;
    if (!request.plot.empty()) {
        plugin = std::make_unique<ChartPlugin>("--plot");
    }
    const std::atomic<bool>& stop = host.WatchStops();
    CommandOutput::File* picture = output.AddFile("--plot", request.plot);
    output.Open();
    ModesResult result;
    result.rows = AnalyseModesGrid(request.axes, request.jobs, stop);
    // The flag may have been set after AnalyseModesGrid last looked at it, so the rows are cleared
    // here too, to keep a stopped result empty.
    if (stop) {
        result.rows.clear();
        result.status = ReportStop(output, host);
        return result;
    }
    if (!request.out.empty()) {
        std::ostream& csv = output.Csv();
        csv << Join(ModesColumnNames()) << '\n';
        for (const ModeAnalysis& analysis : result.rows) {
            csv << ModesRow(analysis) << '\n';
        }
    }
    // The plugin exists only when a picture was asked for, so dereferencing it below relies on
    // AddFile giving null for an empty name.
    if (picture != nullptr) {
        try {
            // With no varying axis each axis has one value, so the grid is a single point and the
            // front row is the whole result.
            picture->Write(VaryingAxes(request.axes).empty()
                               ? GrowthChart(request, result.rows.front(), *plugin)
                               : PredictedClusterMap(request, result.rows, *plugin));
        } catch (const OutputFileError&) {
            // An output file's own error goes on to the caller, while a failure to draw becomes a
            // note and ExitWriteFailed.
            throw;
        } catch (const std::runtime_error& error) {
            // Returning here skips Commit, so the CSV is given up along with the picture; the rows
            // are still in the result.
            host.Note("modes " + request.plot + ": " + error.what());
            result.status = ExitWriteFailed;
            return result;
        }
    }
    Json grid = Json::object();
    for (std::size_t axis = 0; axis < ParamCount; ++axis) {
        // Recorded as requested, with the order and any repeats kept, since these decide the order
        // and number of the rows.
        grid[std::string(ParamTable[axis].Key)] = request.axes[axis];
    }
    output.Record()["modes"] = {{"grid", grid}};
    output.Commit();
    result.status = ExitOk;
    return result;
}

}  // namespace orlimar
