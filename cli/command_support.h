#pragma once
// What every orlimar-sim command shares: the one-line message and the five parameters' options.
// What a command writes goes through CommandOutput (files/command_output.h).
//
// A command declares its options on its own CLI11 subcommand and hands back the function that
// runs it once the command line is parsed; main.cpp only wires the commands together.

#include <CLI/CLI.hpp>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "cli/cli_grammar.h"
#include "commands/exit_status.h"
#include "files/command_output.h"
#include "model/ring_model.h"

namespace orlimar::cli {

// Runs a parsed command and returns its exit status; gets the whole command line, for the record
// that output files carry. Throws UsageError for bad input.
using CommandEntry = std::function<int(const std::vector<std::string>& commandLine)>;

// The entry of a command whose options are gathered in an `Arguments` by `addOptions` and which
// `run` executes once the line is parsed: run(args), or run(args, commandLine) for a command that
// records its command line.
template <class Arguments, class Run>
CommandEntry DeclareCommand(CLI::App& command, void (*addOptions)(CLI::App&, Arguments&), Run run) {
    auto args = std::make_shared<Arguments>();
    addOptions(command, *args);
    return [args, run](const std::vector<std::string>& commandLine) {
        if constexpr (std::is_invocable_v<Run, Arguments&, const std::vector<std::string>&>) {
            return run(*args, commandLine);
        } else {
            return run(*args);
        }
    };
}

// Writes "orlimar-sim: <message>" to standard error, on one line.
void Report(const std::string& message);

// "cannot write '/dev/stdout': " and the system's reason for the last failed write (errno), or
// "the write failed" when it gave none.
std::string StandardOutputFailure();

// Writes `text` to standard output and flushes it; throws std::runtime_error saying why
// (StandardOutputFailure) when it could not be written.
void PrintOut(const std::string& text);

// Adds an option whose empty value is refused: an empty value is a mistake (an unset shell
// variable, say), not the same as leaving the option out.
CLI::Option* AddGivenOption(CLI::App& command, const std::string& name, std::string& value,
                            const std::string& description);

// "--k1" and so on: the option that sets a parameter.
std::string OptionName(const ParamInfo& param);

// The five parameters as typed, in ParamTable's order, their design values unless given; run
// takes single values, sweep grids.
struct ParamTexts {
    ParamTexts();

    // Declares --k1 ... --growth; `what` ends each description.
    void AddTo(CLI::App& command, const std::string& what);

    std::array<std::string, ParamCount> texts;
};

// --period-tol, the visible period's tolerance, as typed; its default as text.
std::string PeriodToleranceText();
void AddPeriodToleranceOption(CLI::App& command, std::string& text);

}  // namespace orlimar::cli
