/*
 * Builds a ScanRequest from the typed options and hands it to MakeScan. ReadParameters picks the
 * scanned parameter by the form of its text alone and leaves the others as single values; Scan
 * then parses the remaining options. For --y and --colour, which have default texts, Scan asks the
 * CLI::App whether they were typed, so it needs the command as well as the arguments.
 */
#include "cli/scan_command.h"

#include <optional>

#include "cli/terminal_host.h"
#include "commands/scan.h"
#include "store/input_text.h"

namespace orlimar::cli {

namespace {

// The options as typed, checked only once the whole line has been parsed.
struct ScanArguments {
    ParamTexts params;
    std::string seed;
    std::string init;
    std::string steps = std::to_string(DefaultSteps);
    std::string tail = std::to_string(DefaultScanTail);
    std::string periodTol = PeriodToleranceText();
    std::string lyapunov = std::to_string(DefaultScanLyapunovSteps);
    // Checked in each scan, but it reaches the request only as exactPeriods, and only when typed.
    std::string colour = "visible_period";
    bool continuation = false;
    bool down = false;
    std::string refine;
    std::string y = DefaultScanY;
    std::string out;
    std::string plot;
    std::string jobs;
    bool resume = false;
};

void AddOptions(CLI::App& command, ScanArguments& args) {
    args.params.AddTo(command, ": the one scanned START:STOP:STEP or V1,V2,..., the others V");
    auto* seed = AddGivenOption(command, "--seed", args.seed, "seed of every run (default 1)");
    auto* init = AddGivenOption(command, "--init", args.init,
                                "24 starting shares instead of a seed: FILE, - or uniform");
    seed->excludes(init);
    command.add_option("--steps", args.steps, "steps per value")->capture_default_str();
    command.add_option("--tail", args.tail, "states kept of a run that does not settle")
        ->capture_default_str();
    AddPeriodToleranceOption(command, args.periodTol);
    command
        .add_option("--lyapunov", args.lyapunov,
                    "each value's lyapunov column: N steps from its last state turn the tangent "
                    "vector, N more are averaged")
        ->capture_default_str();
    auto* continuation = command.add_flag(
        "--continue", args.continuation,
        "start each value from the previous one's final state (one value after another)");
    // --down without --continue is refused while the line is parsed, so Scan can copy both flags
    // without comparing them.
    command.add_flag("--down", args.down, "with --continue: walk the values from last to first")
        ->needs(continuation);
    AddGivenOption(command, "--refine", args.refine,
                   "bisect between values whose period or clusters differ, to this relative "
                   "width; boundaries to FILE.boundaries.csv");
    AddGivenOption(command, "--y", args.y, "the column --plot draws up: max, sum, p7, ...")
        ->capture_default_str();
    AddGivenOption(command, "--out", args.out, "CSV file; - or none: standard output");
    AddGivenOption(command, "--plot", args.plot, "orbit diagram as FILE.png or FILE.svg");
    AddGivenOption(command, "--colour", args.colour,
                   "the period --plot colours settled runs by: visible_period or period")
        ->capture_default_str();
    AddGivenOption(
        command, "--jobs", args.jobs,
        "worker threads (default: the CPUs this process may use, within any cgroup CPU quota)");
    command.add_flag("--resume", args.resume,
                     "continue the interrupted scan in FILE.partial, keeping its rows");
}

// The one parameter given a range or a list, and the single values of the others.
void ReadParameters(const ScanArguments& args, ScanSettings& settings) {
    std::optional<std::size_t> scanned;
    for (std::size_t i = 0; i < ParamCount; ++i) {
        const std::string& text = args.params.texts[i];
        const std::string option = OptionName(ParamTable[i]);
        // A colon or a comma marks the scanned parameter: 0.05:1:0.01 and 0.1,0.2 are grids, while
        // 0.1 is a single value and goes straight into its field.
        if (text.find_first_of(":,") == std::string::npos) {
            settings.params.*ParamTable[i].Member = ParseReal(option, text);
            continue;
        }
        // The index of the first scanned parameter is kept so that both options can be named here.
        if (scanned) {
            RefuseSecondScanned(OptionName(ParamTable[*scanned]), option);
        }
        scanned = i;
        // The field of the scanned parameter in settings.params is not set in this loop; its
        // values go here and its index into settings.param.
        settings.values = ParseGrid(option, text);
    }
    if (!scanned) {
        throw UsageError(
            "scan: give the parameter to scan a range or a list, for example --k1 "
            "0.05:1:0.01");
    }
    settings.param = *scanned;
}

int Scan(const ScanArguments& args, const CLI::App& command,
         const std::vector<std::string>& commandLine) {
    ScanRequest request;
    ScanSettings& settings = request.settings;
    ReadParameters(args, settings);
    settings.steps = ParseInteger("--steps", args.steps, StepsRule);
    settings.tail = ParseInteger("--tail", args.tail, ScanTailRule);
    settings.periodTolerance = ParseReal("--period-tol", args.periodTol, PeriodToleranceRule);
    settings.lyapunovSteps = ParseInteger("--lyapunov", args.lyapunov, LyapunovStepsRule);
    // The seed becomes 1 even when --init is given; the text of --init travels separately in
    // request.init.
    settings.start.seed = args.seed.empty() ? 1 : ParseSeed("--seed", args.seed);
    settings.continuation = args.continuation;
    settings.down = args.down;
    settings.jobs = ParseJobs("--jobs", args.jobs);
    request.init = args.init;
    // settings.jobs holds a number either way, so this flag keeps whether the user chose it.
    request.jobsGiven = !args.jobs.empty();
    request.out = args.out.empty() ? "-" : args.out;
    request.resume = args.resume;
    if (!args.refine.empty()) {
        request.refine = ParseReal("--refine", args.refine, RefineRule);
    }
    request.plot = args.plot;
    // args.y holds DefaultScanY when --y is absent, so only the count shows that it was typed.
    // Typing the default column still sets request.y.
    if (command.get_option("--y")->count() > 0) {
        request.y = args.y;
    }
    // This comes before the count and does not depend on --plot, so a wrong word is refused even
    // when no diagram is drawn. The default passes.
    if (args.colour != "visible_period" && args.colour != "period") {
        throw UsageError("--colour: '" + OneLine(args.colour) +
                         "' is neither visible_period nor period");
    }
    // A typed period gives true and a typed visible_period gives false; without --colour,
    // request.exactPeriods keeps its own default.
    if (command.get_option("--colour")->count() > 0) {
        request.exactPeriods = args.colour == "period";
    }
    request.commandLine = commandLine;
    TerminalHost host;
    return MakeScan(request, host).status;
}

}  // namespace

CommandEntry DeclareScanCommand(CLI::App& command) {
    // The lambda adds the App whose option counts Scan reads. It is held by reference, so command
    // must still exist when the returned entry runs.
    return DeclareCommand(
        command, AddOptions,
        [&command](const ScanArguments& args, const std::vector<std::string>& commandLine) {
            return Scan(args, command, commandLine);
        });
}

}  // namespace orlimar::cli
