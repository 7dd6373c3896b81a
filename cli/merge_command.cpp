#include "cli/merge_command.h"

#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "cli/stop_signals.h"
#include "files/basins_rows.h"
#include "files/command_output.h"
#include "files/settings_json.h"
#include "files/shard_files.h"
#include "store/json.h"
#include "store/open_output.h"

namespace orlimar::cli {

namespace {

struct MergeArguments {
    std::vector<std::string> parts;
    std::string out;
};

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
                if (SameFile(target.path, input)) {
                    const std::string alias = target.path == input ? "" : " ('" + input + "')";
                    throw UsageError("--out: " + target.shown + " is one of the files merged" +
                                     alias + "; write the merge elsewhere");
                }
            }
        }
    }
}

int Merge(const MergeArguments& args, const std::vector<std::string>& commandLine) {
    std::vector<ShardFile> parts;
    try {
        parts = CheckShardFiles(args.parts);
    } catch (const UsageError&) {
        throw;
    } catch (const std::runtime_error& error) {
        throw UsageError(error.what());  // a part that cannot be read is bad input
    }
    CheckOutIsNoPart(args.out, parts);
    const ShardFile& first = parts.front();
    CommandOutput output(first.kind, commandLine, args.out.empty() ? "-" : args.out);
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

    const StopSignals signals;  // Ctrl-C leaves no half-merged file
    output.Open();
    std::ostream& rows = output.Csv();
    rows << record["header"].get<std::string>() << '\n';
    if (first.kind == "basins") {
        // Each shard numbers its attractors from 1; the rows are named again as one census.
        const BasinsSettings settings =
            BasinsFromDescription(record["basins"], SidecarPath(first.path));
        const BasinsGrid grid(settings);
        BasinsRows census(settings, grid, 0, false);
        census.complete = [&](const BasinPoint& point) { rows << BasinsRowsText(point); };
        for (const ShardFile& part : parts) {
            if (signals.StopRequested().load()) {
                Report("stopped");
                return InterruptedStatus;
            }
            std::uint64_t line = 1;
            ForEachShardRow(part, [&](std::string_view row) {
                ++line;
                const std::string problem = census.Take(row);
                if (!problem.empty()) {
                    throw UsageError("'" + part.path + "' line " + std::to_string(line) + ": " +
                                     problem);
                }
            });
        }
        if (census.Points() != grid.Points()) {
            throw UsageError("the parts hold " + std::to_string(census.Points()) + " of " +
                             std::to_string(grid.Points()) + " points");
        }
        output.Commit();
        return ExitOk;
    }
    for (const ShardFile& part : parts) {
        if (signals.StopRequested().load()) {
            Report("stopped");
            return InterruptedStatus;
        }
        CopyShardRows(part, rows);
    }
    output.Commit();
    return ExitOk;
}

void AddOptions(CLI::App& command, MergeArguments& args) {
    command.add_option("parts", args.parts, "the shards' CSV files, in any order")->required();
    AddGivenOption(command, "--out", args.out, "CSV file; - or none: standard output");
}

}  // namespace

CommandEntry DeclareMergeCommand(CLI::App& command) {
    return DeclareCommand(command, AddOptions, Merge);
}

}  // namespace orlimar::cli
