/*
 * Computes the sensitivity indices of a sweep, taken from points in memory or from a file, and
 * writes them as CSV with up to two pictures. RunAnalyze works in a fixed order: it checks the
 * names, takes over stop requests, opens the outputs and sets up the chart plugin, and only then
 * reads and analyses the input. ReadInput brings the points and their design together for the
 * later steps. The outputs are committed by StopOrCommit at the end, which the earlier returns do
 * not reach.
 */
#include "commands/analyze.h"

#include <fstream>
#include <optional>
#include <stdexcept>
#include <utility>

#include "commands/analyze_report.h"
#include "commands/chart_plugin.h"
#include "commands/command_end.h"
#include "files/command_output.h"
#include "model/uniform_source.h"
#include "sensitivity/method_report.h"
#include "store/input_file.h"
#include "store/sha256.h"

namespace orlimar {

namespace {

// The rules between the outputs, before anything is opened: pictures by their names, and no two
// of the files one another or the sweep.
void CheckOutputs(const AnalyzeRequest& request) {
    for (const auto& [option, path] :
         {std::pair{"--plot", &request.plot}, {"--plot-convergence", &request.plotConvergence}}) {
        if (!path->empty()) {
            CheckChartFileName(option, *path);
        }
    }
    if (request.points) {
        return;  // nothing is read from a file
    }
    // --out a.csv also brings a.csv.json, so that path is held against the sweep as well. The
    // object must outlive the loop below, whose list points into its strings.
    const NamedFile outSidecar = SidecarOf("--out", request.out);
    for (const auto& [option, path] : {std::pair{"--out", &request.out},
                                       {"--plot", &request.plot},
                                       {"--plot-convergence", &request.plotConvergence},
                                       {outSidecar.what.c_str(), &outSidecar.path}}) {
        RefuseSameFile(*path, request.sweep,
                       std::string(option) + ": '" + *path + "' is the sweep itself");
    }
    // Three outputs make three pairs: --plot against --out here, then the convergence picture
    // against both in the loop.
    RefuseSameFile(request.out, request.plot, "--plot: '" + request.plot + "' is also --out");
    for (const auto& [option, path] :
         {std::pair{"--out", &request.out}, {"--plot", &request.plot}}) {
        RefuseSameFile(*path, request.plotConvergence,
                       "--plot-convergence: '" + request.plotConvergence + "' is also " + option);
    }
}

// The sweep's points and the design they are of.
struct AnalysisInput {
    SweepPointValues sweep;
    SensitivityDesign design;
    std::string sha256;    // of the sweep file, when there is one
    bool changed = false;  // it no longer has the SHA-256 its sidecar records
};

AnalysisInput ReadInput(const AnalyzeRequest& request) {
    AnalysisInput input;
    // Stays empty for points in memory, and for a file without a design record; the design is then
    // resolved from the method and the points.
    std::optional<SweepDesignRecord> record;
    if (request.points) {
        input.sweep = *request.points;
    } else {
        record = ReadSweepDesignRecord(request.sweep);
        std::ifstream in;
        if (const std::string problem = OpenRegularFile(request.sweep, in); !problem.empty()) {
            throw UsageError(request.sweep + ": cannot be read: " + problem);
        }
        input.sweep = ReadSweepPoints(in, request.sweep, request.value, request.reduction,
                                      request.method.python ? "value" : "--value");
        input.sha256 = DigestFile(request.sweep).sha256;
        if (record) {
            RefuseOutOfGridOrder(input.sweep, *record, request.sweep);
            // Without a record there is nothing to compare, and changed stays false. A difference
            // is not an error here: RunAnalyze turns it into a note.
            input.changed = input.sha256 != record->csvSha256;
        }
    }
    input.design = ResolveSensitivityDesign(record, request.method, input.sweep, request.sweep);
    // Unless faulted points are to be dropped, they end the analysis here. The text passed along
    // is the setting that would allow them, in the form the caller uses, Python or command line.
    if (!request.dropFaulted) {
        RefuseFaulted(input.sweep, request.sweep,
                      request.method.python ? "faulted='drop'" : "--faulted drop");
    }
    return input;
}

// Draws one picture into `file`; false, said through the host, when the exporter could not.
template <class Render>
bool DrawPicture(CommandOutput::File* file, const std::string& path, CommandHost& host,
                 const Render& render) {
    // render() is called inside the try, so a failure to draw and a failure to write both become a
    // note. Exceptions other than std::runtime_error pass through to the caller.
    try {
        file->Write(render());
        return true;
    } catch (const std::runtime_error& error) {
        host.Note("analyze " + path + ": " + error.what());
        return false;
    }
}

}  // namespace

AnalyzeResult RunAnalyze(const AnalyzeRequest& request, CommandHost& host) {
    CheckOutputs(request);
    CommandOutput output("analysis", request.commandLine, request.out);
    if (!request.points) {
        // CheckOutputs guards the sweep itself; its sidecar is an input too and is held against
        // the pictures here.
        output.RefuseInputs(
            {SidecarOf("the sweep", request.sweep)},
            {{"--plot", request.plot}, {"--plot-convergence", request.plotConvergence}});
    }

    // Stops are ours from here on, before any file exists; the outputs are opened before the
    // sweep is read.
    const std::atomic<bool>& stop = host.WatchStops();
    // The two pointers also serve as flags: null means that the picture was not asked for.
    CommandOutput::File* picture = output.AddFile("--plot", request.plot);
    CommandOutput::File* convergence =
        output.AddFile("--plot-convergence", request.plotConvergence);
    output.Open();
    std::optional<ChartPlugin> plugin;
    if (picture || convergence) {
        // One plugin serves both pictures; when both are asked for, it is set up under the name of
        // --plot.
        plugin.emplace(picture ? "--plot" : "--plot-convergence");
    }

    AnalysisInput input = ReadInput(request);
    const SensitivityReport report = SensitivityReportOf(input.design);
    // Whether there is a chart depends on the design, so this cannot be checked before the input
    // has been read.
    if (picture && !report.chart) {
        throw UsageError("--plot: " + report.noChart);
    }
    AnalyzeResult result;
    // The design is moved out, so later code must use result.design; the points and the changed
    // flag stay in input.
    result.design = std::move(input.design);
    // The seed is settled once here, so that the analysis, the note to the user and the record all
    // carry the same number.
    const AnalysisFacts facts{request.sweep,      request.value.text,
                              request.reduction,  request.resamples,
                              request.confidence, request.seed.value_or(ClockSeed())};
    SensitivityOptions options;
    options.resamples = facts.resamples;
    options.confidence = facts.confidence;
    options.seed = facts.seed;
    options.source = request.sweep;
    options.value = facts.value;
    std::optional<SensitivityResult> indices =
        AnalyseSensitivity(result.design, input.sweep.points, options, stop);
    // The flag is tested besides the result, as a stop may arrive after the analysis last looked
    // at it.
    if (!indices || stop) {
        result.status = ReportStop(output, host);
        return result;
    }
    result.indices = std::move(*indices);
    // Said only once the input has passed every check: bad input is one line. A sweep edited
    // since it was written is analysed as it is (its rows' order and the design's layout are
    // checked all the same), but not silently.
    if (input.changed) {
        host.Note(request.sweep +
                  " no longer has the SHA-256 its sidecar records: it was changed "
                  "after the sweep wrote it; analysed as it is now");
    }
    if (!request.seed && report.intervals) {  // without intervals nothing is drawn
        host.Note(SeedNote(facts.seed));
    }

    if (!request.out.empty()) {
        output.Csv() << SensitivityCsv(result.indices);
        // The record belongs to the sidecar, so it is filled only when the CSV goes to a file.
        if (output.ToFile()) {
            output.Record()["analysis"] = AnalysisRecord(
                facts, DigestFile(request.sweep).sha256, request.dropFaulted ? "drop" : "refuse",
                result.design, input.sweep, result.indices);
        }
    }
    // Regions have a picture class and a renderer of their own; the other charts share the branch
    // below. A picture without a chart was refused earlier.
    if (picture && report.chart == SensitivityChart::Regions) {
        const RegionPicture chart(facts, result.design, input.sweep, result.indices);
        if (!DrawPicture(picture, request.plot, host,
                         [&] { return plugin->RenderRsa(chart.Chart(), request.plot); })) {
            // Returning here skips StopOrCommit for the CSV as well as for the picture.
            result.status = ExitWriteFailed;
            return result;
        }
    } else if (picture) {
        const SensitivityPicture chart(facts, result.design, input.sweep, result.indices);
        if (!DrawPicture(picture, request.plot, host,
                         [&] { return plugin->RenderSensitivity(chart.Chart(), request.plot); })) {
            result.status = ExitWriteFailed;
            return result;
        }
    }
    // Independent of --plot: this picture may be asked for alone, and it needs the indices but not
    // the sweep's points.
    if (convergence) {
        const ConvergencePicture chart(facts, result.design, result.indices);
        if (!DrawPicture(convergence, request.plotConvergence, host, [&] {
                return plugin->RenderConvergence(chart.Chart(), request.plotConvergence);
            })) {
            result.status = ExitWriteFailed;
            return result;
        }
    }
    // The flag is read once more, so a stop that came while the pictures were drawn still ends the
    // command as stopped.
    result.status = StopOrCommit(!stop, output, host);
    if (result.status != ExitOk) {
        return result;
    }
    // Built only after a successful commit; on the earlier returns result.table keeps its default.
    result.table = AnalysisTable(AnalysisHeading(facts, result.design, input.sweep, result.indices),
                                 result.design, result.indices);
    return result;
}

}  // namespace orlimar
