// orlimar-sim: the headless runner. Each command lives in its own file; this file only wires them
// to the command line and maps what escapes them to exit statuses (see command_support.h).

#include <CLI/CLI.hpp>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "cli/analyze_command.h"
#include "cli/command_support.h"
#include "cli/design_command.h"
#include "cli/map_command.h"
#include "cli/merge_command.h"
#include "cli/run_command.h"
#include "cli/scan_command.h"
#include "cli/sweep_command.h"
#include "cli/verify_command.h"
#include "runner/workers.h"
#include "store/host_facts.h"

namespace orlimar::cli {
namespace {

struct Command {
    const char* name;
    const char* summary;
    CommandEntry (*declare)(CLI::App& command);
};

// In the order --help lists them.
constexpr Command kCommands[] = {
    {"run", "one run; a CSV row every --every steps", DeclareRunCommand},
    {"sweep", "a grid of parameters and seeds; one CSV row per run", DeclareSweepCommand},
    {"scan", "one parameter's values, each run's cycle or tail as CSV rows; an orbit diagram",
     DeclareScanCommand},
    {"design", "a sampling design (lhs, sobol, random, morris, saltelli) as CSV for sweep --design",
     DeclareDesignCommand},
    {"map", "a regime map of a sweep: one column over two parameters, as PNG or SVG",
     DeclareMapCommand},
    {"analyze", "sensitivity indices (Sobol, Morris) from the sweep of a saltelli or morris design",
     DeclareAnalyzeCommand},
    {"merge", "the shards of one sweep joined into the whole, checked", DeclareMergeCommand},
    {"verify", "re-run rows of a CSV from its sidecar and check them bit for bit",
     DeclareVerifyCommand},
};

int Main(int argc, char** argv) {
    CLI::App app{"Headless runs and parameter sweeps of Orlimar's Model, as exact CSV.",
                 "orlimar-sim"};
    app.set_version_flag("--version", "orlimar-sim " + ProgramVersion());
    app.require_subcommand(1);

    std::vector<std::pair<CLI::App*, CommandEntry>> commands;
    for (const Command& command : kCommands) {
        CLI::App* sub = app.add_subcommand(command.name, command.summary);
        commands.emplace_back(sub, command.declare(*sub));
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        Report(std::string(e.what()) + " (see orlimar-sim --help)");
        return ExitUsage;
    }

    try {
        const std::vector<std::string> commandLine(argv, argv + argc);
        for (const auto& [sub, entry] : commands) {
            if (sub->parsed()) {
                return entry(commandLine);
            }
        }
        return ExitUsage;  // require_subcommand(1) makes this unreachable
    } catch (const UsageError& error) {
        Report(error.what());
        return ExitUsage;
    } catch (const WorkersUnavailable& error) {
        Report(error.what());  // raised before any row is made: nothing to keep, ask differently
        return ExitUsage;
    } catch (const std::bad_alloc&) {
        Report("out of memory");
        return ExitWriteFailed;
    } catch (const std::exception& error) {
        Report(error.what());
        return ExitWriteFailed;
    }
}

}  // namespace
}  // namespace orlimar::cli

int main(int argc, char** argv) {
    orlimar::ShareOneMallocArena();
    return orlimar::cli::Main(argc, argv);
}
