/*
 * Hands the file, the number of rows and the worker threads to RunVerify, prints its message and
 * returns its status.
 */
#include "cli/verify_command.h"

#include <iostream>

#include "cli/cli_grammar.h"
#include "cli/terminal_host.h"
#include "commands/verify.h"
#include "runner/argument_rules.h"

namespace orlimar::cli {

namespace {

struct VerifyArguments {
    // A required argument, so parsing fails without it; rows is empty when not given.
    std::string file;
    std::string rows;
    std::string jobs;
};

int Verify(const VerifyArguments& args) {
    VerifyRequest request;
    request.file = args.file;
    // Without --rows the request keeps its default, which the help text gives as all rows.
    if (!args.rows.empty()) {
        request.rows =
            static_cast<std::uint64_t>(ParseInteger("--rows", args.rows, VerifyRowsRule));
    }
    request.jobs = ParseJobs("--jobs", args.jobs);
    TerminalHost host;  // Ctrl-C and SIGTERM end it with the status of every command
    const VerifyResult result = RunVerify(request, host);
    // Only a match is printed to standard output. Any other verdict, a stop included, goes through
    // Report, so a script must go by the status and not by the text.
    if (result.verdict == VerifyVerdict::Match) {
        std::cout << result.message << '\n';
    } else {
        Report(result.message);
    }
    return result.Status();
}

void AddOptions(CLI::App& command, VerifyArguments& args) {
    command
        .add_option("file", args.file,
                    "a CSV written by run, sweep, scan or basins, beside its .json")
        ->required();
    AddGivenOption(command, "--rows", args.rows, "re-run K rows chosen at random (default: all)");
    AddGivenOption(
        command, "--jobs", args.jobs,
        "worker threads (default: the CPUs this process may use, within any cgroup CPU quota)");
}

}  // namespace

CommandEntry DeclareVerifyCommand(CLI::App& command) {
    return DeclareCommand(command, AddOptions, Verify);
}

}  // namespace orlimar::cli
