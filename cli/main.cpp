// orlimar-sim: the headless runner. Each command lives in its own file; this file only wires them
// to the command line and maps what escapes them to exit statuses (see command_support.h).

#include <fcntl.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <iostream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "cli/analyze_command.h"
#include "cli/basins_command.h"
#include "cli/cli_grammar.h"
#include "cli/closest_name.h"
#include "cli/command_support.h"
#include "cli/design_command.h"
#include "cli/map_command.h"
#include "cli/merge_command.h"
#include "cli/modes_command.h"
#include "cli/run_command.h"
#include "cli/scan_command.h"
#include "cli/sweep_command.h"
#include "cli/verify_command.h"
#include "runner/workers.h"
#include "store/host_facts.h"
#include "store/memory_room.h"

#ifndef ORLIMAR_MANUAL_DIR
#define ORLIMAR_MANUAL_DIR "/usr/local/share/doc/orlimar"
#endif

namespace orlimar::cli {
namespace {

// One row of the command table: the name and summary are registered with CLI11, and declare adds
// the options and returns the entry to run after parsing.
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
    {"basins", "an attractor census: seeded starts at each grid point, classed by their cycle",
     DeclareBasinsCommand},
    {"design", "a sampling design (lhs, sobol, random, morris, saltelli) as CSV for sweep --design",
     DeclareDesignCommand},
    {"map", "a regime map of a sweep: one column over two parameters, as PNG or SVG",
     DeclareMapCommand},
    {"modes", "the homogeneous state's eigenvalues, growth per Fourier mode, predicted clusters",
     DeclareModesCommand},
    {"analyze",
     "sensitivity indices of a sweep: Sobol, Morris (of their designs), PAWN, delta, "
     "RBD-FAST or RSA (any sample)",
     DeclareAnalyzeCommand},
    {"merge", "the shards of one sweep or census joined into the whole, checked",
     DeclareMergeCommand},
    {"verify", "re-run rows of a CSV from its sidecar and check them bit for bit",
     DeclareVerifyCommand},
};

// The long option names `command` takes, for "did you mean".
std::vector<std::string> OptionNames(const CLI::App& command) {
    std::vector<std::string> names;
    for (const CLI::Option* option : command.get_options()) {
        for (const std::string& name : option->get_lnames()) {
            names.push_back("--" + name);
        }
    }
    return names;
}

// A first argument that names no command, said with the command it most likely misspells.
std::string UnknownCommand(const std::string& typed) {
    std::vector<std::string> names;
    std::string list;
    for (const Command& command : kCommands) {
        names.emplace_back(command.name);
        list += (list.empty() ? "" : ", ") + names.back();
    }
    const std::string closest = ClosestName(typed, names);
    return "'" + typed + "' is not a command" +
           (closest.empty() ? " (commands: " + list + ")" : "; did you mean '" + closest + "'?") +
           " (see orlimar-sim --help)";
}

// The first argument after the command that looks like an option the command does not have, said
// with the option it most likely misspells; "" when every option is known (the error is another).
std::string UnknownOption(const CLI::App& command, const std::vector<std::string>& args) {
    const std::vector<std::string> names = OptionNames(command);
    for (const std::string& arg : args) {
        if (arg == "--") {
            break;
        }
        if (arg.size() < 3 || arg.compare(0, 2, "--") != 0) {
            continue;
        }
        const std::string name = arg.substr(0, arg.find('='));
        if (std::find(names.begin(), names.end(), name) != names.end()) {
            continue;
        }
        const std::string closest = ClosestName(name, names);
        return command.get_name() + ": there is no option " + name +
               (closest.empty() ? "" : "; did you mean " + closest + "?") + " (see orlimar-sim " +
               command.get_name() + " --help)";
    }
    return "";
}

// A standard stream the shell closed (`>&-`) would otherwise be the next file opened, and what
// was meant for the terminal would go into it. Held open on /dev/null for reading, its writes
// fail and are reported; its reads end at once.
void HoldClosedStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            const int held = ::open("/dev/null", O_RDONLY | O_NOCTTY);
            if (held >= 0 && held != fd) {
                ::dup2(held, fd);
                ::close(held);
            }
        }
    }
}

// What a command printed on standard output must have got there: a full disk or a closed
// stream turns success into exit status 1 with the reason, as a file that cannot be written
// does.
int FinishStandardOutput(int status) {
    errno = 0;
    std::cout.flush();
    const bool failed = !std::cout || std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
    if (failed && status == ExitOk) {
        Report(StandardOutputFailure());
        return ExitWriteFailed;
    }
    return status;
}

int Main(int argc, char** argv) {
    CLI::App app{"Headless runs and parameter sweeps of Orlimar's Model, as exact CSV.",
                 "orlimar-sim"};
    app.set_version_flag("--version", "orlimar-sim " + ProgramVersion());
    app.require_subcommand(1);
    app.footer(
        "Every command writes exact CSV, with a record beside a file it writes (FILE.json);\n"
        "orlimar-sim COMMAND --help lists a command's options.\n\n"
        "Exit status: 0 done; 1 an output could not be written (verify: a row does not match);\n"
        "2 bad usage or input; 3 run: a floating-point fault; 130 stopped.\n\n"
        "The manual is installed in " ORLIMAR_MANUAL_DIR
        ": docs/reference.md there describes every command.");

    std::vector<std::pair<CLI::App*, CommandEntry>> commands;
    for (const Command& command : kCommands) {
        CLI::App* sub = app.add_subcommand(command.name, command.summary);
        commands.emplace_back(sub, command.declare(*sub));
    }

    const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
    if (args.empty()) {
        std::fputs(app.help().c_str(), stdout);
        return ExitOk;
    }
    const bool isCommand =
        std::any_of(std::begin(kCommands), std::end(kCommands),
                    [&](const Command& command) { return args[0] == command.name; });
    if (!isCommand && (args[0].empty() || args[0][0] != '-')) {
        Report(UnknownCommand(args[0]));
        return ExitUsage;
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // The help that answers the mistake: the command's own once one is named.
        std::string help = "orlimar-sim --help";
        for (const auto& [sub, entry] : commands) {
            if (sub->parsed() || (!args.empty() && args[0] == sub->get_name())) {
                if (const std::string message = UnknownOption(*sub, args); !message.empty()) {
                    Report(message);
                    return ExitUsage;
                }
                help = "orlimar-sim " + sub->get_name() + " --help";
            }
        }
        Report(std::string(e.what()) + " (see " + help + ")");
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
    } catch (const NotEnoughMemory& error) {
        Report(error.what());  // weighed before any file exists: ask for less, or find more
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
    orlimar::cli::HoldClosedStandardStreams();
    orlimar::ShareOneMallocArena();
    return orlimar::cli::FinishStandardOutput(orlimar::cli::Main(argc, argv));
}
