/*
 * Passes the shard paths as typed, the output name and the command line to MergeShards, whose
 * status becomes the exit status.
 */
#include "cli/merge_command.h"

#include <string>
#include <vector>

#include "cli/terminal_host.h"
#include "commands/merge.h"

namespace orlimar::cli {

namespace {

struct MergeArguments {
    std::vector<std::string> parts;
    std::string out;
};

int Merge(const MergeArguments& args, const std::vector<std::string>& commandLine) {
    TerminalHost host;
    // An --out not given becomes "-", standard output; it cannot have been typed empty, because
    // AddGivenOption refuses that.
    return MergeShards({args.parts, args.out.empty() ? "-" : args.out, commandLine}, host).status;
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
