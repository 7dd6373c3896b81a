#include "merge_command.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "provenance.h"
#include "sha256.h"
#include "stop_signals.h"

namespace orlimar::cli {

namespace {

struct MergeArguments {
    std::vector<std::string> parts;
    std::string out;
};

struct Part {
    std::string path;
    Json sidecar;
    Shard shard;
};

Part ReadPart(const std::string& path) {
    Part part{path, ReadSidecar(path), {}};
    const std::string source = SidecarPath(path);
    if (Field(part.sidecar, "kind", source) != "sweep") {
        throw UsageError("'" + path + "' is not a sweep's CSV");
    }
    part.shard = ShardFromDescription(Field(part.sidecar, "shard", source), source);
    return part;
}

// The parts in shard order, once each and all of one sweep; otherwise UsageError naming the
// culprit.
std::vector<Part> CheckParts(const std::vector<std::string>& paths) {
    std::map<std::uint64_t, Part> byShard;
    std::optional<Part> first;
    for (const std::string& path : paths) {
        Part part = ReadPart(path);
        if (!first) {
            first = part;
        }
        const std::string difference =
            FirstDifference(first->sidecar, part.sidecar, {"version", "header", "sweep"});
        if (!difference.empty()) {
            throw UsageError("'" + path + "' is from another sweep than '" + first->path + "' (" +
                             difference + ")");
        }
        if (part.shard.count != first->shard.count) {
            throw UsageError("'" + path + "' is a shard of " + std::to_string(part.shard.count) +
                             ", '" + first->path + "' of " + std::to_string(first->shard.count));
        }
        const auto [at, added] = byShard.emplace(part.shard.index, part);
        if (!added) {
            throw UsageError("'" + path + "' repeats shard " + std::to_string(part.shard.index) +
                             " of " + std::to_string(part.shard.count) + " (also '" +
                             at->second.path + "')");
        }
    }
    const std::uint64_t count = first->shard.count;
    std::vector<Part> parts;
    for (std::uint64_t index = 1; index <= count; ++index) {
        const auto found = byShard.find(index);
        if (found == byShard.end()) {
            throw UsageError("shard " + std::to_string(index) + " of " + std::to_string(count) +
                             " is missing");
        }
        parts.push_back(found->second);
    }
    for (const Part& part : parts) {
        const FileDigest digest = DigestFile(part.path);
        if (digest.sha256 != Field(part.sidecar, "csv_sha256", SidecarPath(part.path))) {
            throw UsageError("'" + part.path + "' does not match the SHA-256 in '" +
                             SidecarPath(part.path) + "'");
        }
    }
    return parts;
}

// Replacing a part (or its sidecar) with the merged sweep would lose that shard's own record, and
// the merge could no longer be checked or repeated: refused, whatever path names it.
void CheckOutIsNoPart(const std::string& out, const std::vector<Part>& parts) {
    if (!IsPlainFilePath(out)) {
        return;
    }
    for (const Part& part : parts) {
        for (const std::string& input : {part.path, SidecarPath(part.path)}) {
            std::error_code error;
            if (std::filesystem::equivalent(out, input, error)) {
                const std::string alias = out == input ? "" : " ('" + input + "')";
                throw UsageError("--out: '" + out + "' is one of the files merged" + alias +
                                 "; write the merge elsewhere");
            }
        }
    }
}

// Copies the rows of a shard: everything after its first line.
void CopyRows(const Part& part, std::ostream& out) {
    std::ifstream in(part.path, std::ios::binary);
    std::string header;
    std::getline(in, header);
    out << in.rdbuf();
    if (in.bad()) {
        throw std::runtime_error("cannot read '" + part.path + "'");
    }
}

int Merge(const MergeArguments& args, const std::vector<std::string>& commandLine) {
    std::vector<Part> parts;
    try {
        parts = CheckParts(args.parts);
    } catch (const UsageError&) {
        throw;
    } catch (const std::runtime_error& error) {
        throw UsageError(error.what());  // a part that cannot be read is bad input
    }
    CheckOutIsNoPart(args.out, parts);
    const Part& first = parts.front();
    Json record = SidecarHead("sweep", commandLine);
    for (const char* key : {"sweep", "header"}) {
        record[key] = first.sidecar.at(key);
    }
    record["shard"] = DescribeShard(Shard{});
    Json from = Json::array();
    for (const Part& part : parts) {
        from.push_back({{"file", part.path},
                        {"shard", DescribeShard(part.shard)},
                        {"csv_sha256", part.sidecar.at("csv_sha256")}});
    }
    record["merged_from"] = from;

    const StopSignals signals;  // Ctrl-C leaves no half-merged file
    CsvSink sink(args.out);
    Sidecar sidecar(args.out);
    DigestingStream csv(sink.Stream());  // only what gets a sidecar needs its digest
    std::ostream& rows = sidecar ? csv.Stream() : sink.Stream();
    rows << record["header"].get<std::string>() << '\n';
    for (const Part& part : parts) {
        if (signals.StopRequested().load()) {
            Report("stopped");
            return InterruptedStatus;
        }
        CopyRows(part, rows);
    }
    if (sidecar) {
        sidecar.Fill(std::move(record), csv.Digest());
    }
    CommitTogether({&sink.File(), sidecar.File()});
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
