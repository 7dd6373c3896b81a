#include "commands/merge.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string_view>

#include "commands/command_end.h"
#include "files/basins_rows.h"
#include "files/command_output.h"
#include "files/csv_format.h"
#include "files/older_versions.h"
#include "files/settings_json.h"
#include "files/shard_files.h"
#include "runner/sweep.h"
#include "store/csv_lines.h"
#include "store/input_text.h"
#include "store/json.h"
#include "store/open_output.h"

namespace orlimar {

namespace {

// Replacing a part (or its sidecar) with the merged sweep would lose that shard's own record, and
// the merge could no longer be checked or repeated: refused, whatever names the same file (a
// link, a hard link, standard output redirected to it).
void CheckOutIsNoPart(const std::string& out, const std::vector<ShardFile>& parts) {
    const bool toStdout = out.empty() || out == "-";
    struct Written {
        std::string path;
        std::string shown;
    };
    std::vector<Written> written{
        {toStdout ? "/dev/stdout" : out, toStdout ? "standard output" : "'" + out + "'"}};
    if (IsPlainFilePath(out)) {
        written.push_back({SidecarPath(out), "its sidecar '" + SidecarPath(out) + "'"});
    }
    for (const Written& target : written) {
        for (const ShardFile& part : parts) {
            for (const std::string& input : {part.path, SidecarPath(part.path)}) {
                const std::string alias = target.path == input ? "" : " ('" + input + "')";
                RefuseSameFile(target.path, input,
                               "--out: " + target.shown + " is one of the files merged" + alias +
                                   "; write the merge elsewhere");
            }
        }
    }
}

// Hands each part's rows, in shard order, to `take`, which gives what is wrong with a row or "";
// a problem is refused naming the part and the line. False when stopped first.
bool TakeRows(const std::vector<ShardFile>& parts, const std::atomic<bool>& stop,
              const std::function<std::string(std::string_view)>& take) {
    for (const ShardFile& part : parts) {
        if (stop.load()) {
            return false;
        }
        std::uint64_t line = 1;
        ForEachShardRow(part, [&](std::string_view row) {
            ++line;
            const std::string problem = take(row);
            if (!problem.empty()) {
                throw UsageError("'" + part.path + "' line " + std::to_string(line) + ": " +
                                 problem);
            }
        });
    }
    return true;
}

// A census's rows: each shard numbers its attractors from 1; the rows are named again as one.
bool MergeCensus(const std::vector<ShardFile>& parts, const Json& record, std::ostream& rows,
                 const std::atomic<bool>& stop) {
    const BasinsSettings settings =
        BasinsFromDescription(record["basins"], SidecarPath(parts.front().path));
    for (const ShardFile& part : parts) {
        const std::string lacks = OlderVersionLacks(
            ResultsFormat::Census, CsvFileLines(part.path).Line(0).value_or(std::string()));
        if (!lacks.empty()) {
            throw UsageError("'" + part.path +
                             "' was written by an older version of the program, " + lacks +
                             ", so this version cannot merge it");
        }
    }
    const BasinsGrid grid(settings);
    BasinsRows census(settings, grid, 0, false);
    census.complete = [&](const BasinPoint& point) { rows << BasinsRowsText(point); };
    if (!TakeRows(parts, stop, [&](std::string_view row) { return census.Take(row); })) {
        return false;
    }
    if (census.Points() != grid.Points()) {
        throw UsageError("the parts hold " + std::to_string(census.Points()) + " of " +
                         std::to_string(grid.Points()) + " points");
    }
    return true;
}

// A sweep's rows, copied as they are once each is found to be the next row of the grid.
bool MergeSweep(const std::vector<ShardFile>& parts, const Json& record, std::ostream& rows,
                const std::atomic<bool>& stop) {
    const SweepSettings settings =
        SweepFromDescription(record["sweep"], SidecarPath(parts.front().path));
    const SweepGrid grid(settings);
    const bool designPoints = settings.design.has_value();
    std::uint64_t next = 0;
    const bool complete = TakeRows(parts, stop, [&](std::string_view row) {
        if (next == grid.Rows()) {
            return "a row past the sweep's " + std::to_string(grid.Rows());
        }
        const std::string problem = SweepRowProblem(grid, designPoints, next, row);
        if (problem.empty()) {
            rows << row << '\n';
            ++next;
        }
        return problem;
    });
    if (complete && next != grid.Rows()) {
        throw UsageError("the parts hold " + std::to_string(next) + " of " +
                         std::to_string(grid.Rows()) + " rows");
    }
    return complete;
}

}  // namespace

MergeResult MergeShards(const MergeRequest& request, CommandHost& host) {
    std::vector<ShardFile> parts;
    try {
        parts = CheckShardFiles(request.parts);
    } catch (const UsageError&) {
        throw;
    } catch (const std::runtime_error& error) {
        throw UsageError(error.what());  // a part that cannot be read is bad input
    }
    CheckOutIsNoPart(request.out, parts);
    const ShardFile& first = parts.front();
    CommandOutput output(first.kind, request.commandLine, request.out);
    Json& record = output.Record();
    for (const std::string& key : {first.kind, std::string("header")}) {
        record[key] = first.sidecar.at(key);
    }
    record["shard"] = DescribeShard(Shard{});
    Json from = Json::array();
    for (const ShardFile& part : parts) {
        from.push_back({{"file", JsonText(part.path)},
                        {"shard", DescribeShard(part.shard)},
                        {"csv_sha256", part.sidecar.at("csv_sha256")}});
    }
    record["merged_from"] = from;

    const std::atomic<bool>& stop = host.WatchStops();  // a stop leaves no half-merged file
    output.Open();
    std::ostream& rows = output.Csv();
    rows << record["header"].get<std::string>() << '\n';
    const bool complete = first.kind == "basins" ? MergeCensus(parts, record, rows, stop)
                                                 : MergeSweep(parts, record, rows, stop);
    return {StopOrCommit(complete, output, host)};
}

}  // namespace orlimar
