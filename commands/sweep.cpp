#include "commands/sweep.h"

#include <atomic>
#include <cstdio>
#include <optional>
#include <string_view>

#include "commands/command_end.h"
#include "files/command_output.h"
#include "files/csv_format.h"
#include "files/design_file.h"
#include "files/settings_json.h"
#include "files/shares_file.h"
#include "store/input_file.h"
#include "store/input_text.h"
#include "store/json.h"

namespace orlimar {

namespace {

// Checks what no single argument says and gives the grid: a design's parameters not also given,
// the grid not too large (before any file is made).
SweepGrid CheckedGrid(const SweepRequest& request, const SweepSettings& settings) {
    if (settings.design) {
        CheckDesignAgainstAxes(
            settings, [&](std::size_t param) { return request.axesGiven.at(param); },
            [&](std::size_t param) {
                return (request.python ? "" : "--") + std::string(ParamTable[param].Key);
            });
    }
    return SweepGrid(settings);
}

// A sweep into a plain file: rows go to FILE.partial as they are made, FILE appears at the end,
// after its sidecar.
SweepResult SweepToFile(const SweepSettings& settings, const SweepRequest& request,
                        CommandOutput& output, CommandHost& host, const std::atomic<bool>& stop) {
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
                          .resume = request.resume,
                          .check = [&](std::uint64_t index, std::string_view line) {
                              return SweepRowProblem(grid, designPoints, firstRow + index, line);
                          }});
    const std::uint64_t kept = output.KeptRows();
    const std::string resumed =
        output.ResumeNote(std::to_string(kept) + " of " + std::to_string(end - first) + " rows");
    if (!resumed.empty()) {
        host.Note(resumed);
    }
    const bool complete = WriteSweepCsv(
        settings, output.Csv(), stop,
        [&](std::uint64_t done, std::uint64_t total) { host.Progress(done, total); },
        SweepPart{kept, false}, request.rowWritten);
    host.ProgressDone();
    output.Suspend();
    return {StopOrCommit(complete, output, host)};
}

}  // namespace

std::uint64_t SweepRows(const SweepRequest& request) {
    return CheckedGrid(request, request.settings).Rows();
}

SweepResult MakeSweep(const SweepRequest& request, CommandHost& host) {
    SweepSettings settings = request.settings;
    CommandOutput output("sweep", request.commandLine, request.out);
    output.RefuseInputs({{"the --init file", InitFilePath(request.init)},
                         {"the --design file", request.design},
                         SidecarOf("the --design file", request.design)});
    // Stop requests are ours from here on, before any file exists, so that none is left behind;
    // also while --init or --design waits for a FIFO's writer.
    const std::atomic<bool>& stop = host.WatchStops();
    try {
        if (!request.init.empty()) {
            settings.init = LoadInit(request.init, stdin, &stop);
        }
        if (!request.design.empty()) {
            settings.design = LoadDesign(request.design, &stop);
            settings.design->recipe =
                LoadDesignRecipe(request.design, *settings.design,
                                 [&host](const std::string& warning) { host.Note(warning); });
        }
    } catch (const InputStopped&) {
        return {ReportStop(output, host)};
    }
    CheckedGrid(request, settings);
    const auto progress = [&](std::uint64_t done, std::uint64_t total) {
        host.Progress(done, total);
    };
    if (request.records) {
        const bool complete = RunSweepRecords(settings, stop, progress, request.records);
        host.ProgressDone();
        return {complete ? ExitOk : InterruptedStatus};
    }
    if (output.ToFile()) {
        return SweepToFile(settings, request, output, host, stop);
    }
    if (request.resume) {
        throw UsageError("--resume needs --out to name a plain file");
    }
    output.Open();
    const bool complete =
        WriteSweepCsv(settings, output.Csv(), stop, progress, {}, request.rowWritten);
    host.ProgressDone();
    return {StopOrCommit(complete, output, host)};
}

}  // namespace orlimar
