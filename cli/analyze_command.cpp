/*
 * Turns the typed options of the analyze subcommand into an AnalyzeRequest, runs it and prints the
 * resulting table. AddOptions ties each option to a string in one AnalyzeArguments, and Analyze
 * receives those strings together with the command line. Translate is where they become numbers,
 * choices and ranges, so a default text passes the same rules as a typed one. An empty string
 * stands for an option left out, and the matching request field is then not touched.
 */
#include "cli/analyze_command.h"

#include <array>
#include <string>
#include <vector>

#include "cli/terminal_host.h"
#include "commands/analyze.h"
#include "model/number_text.h"

namespace orlimar::cli {

namespace {

// Fields that start with a text are parsed whether or not the user typed them, so these initial
// texts have to satisfy the rules used in Translate. Fields that start empty have no default here.
struct AnalyzeArguments {
    std::string sweep;
    std::string value = "clusters";
    std::string reduce = "mean";
    std::string resamples = std::to_string(DefaultResamples);
    // The default travels as text and is parsed back in Translate, so it must come back as the
    // same double; std::to_string would keep only six decimals.
    std::string conf = ShortestRoundTrip(DefaultConfidence);
    std::string seed;
    std::string faulted = "refuse";
    std::string out;
    std::string plot;
    std::string plotConvergence;
    std::string method;
    std::string levels;
    std::string order;
    std::string slices;
    std::string harmonics;
    std::string bins;
    // Indexed like ParamTable, both where the options are bound and where they are read.
    std::array<std::string, ParamCount> ranges;
};

// The options keep references to the strings in args, so args has to outlive the parsing of the
// line. capture_default_str copies the string's present value into the help text, which is why the
// defaults must already be in place when this runs.
void AddOptions(CLI::App& command, AnalyzeArguments& args) {
    // A name without leading dashes makes this a positional argument in CLI11.
    command.add_option("SWEEP", args.sweep, "the sweep of a design, or a grid sweep")->required();
    AddGivenOption(command, "--value", args.value,
                   "the column to analyse (clusters, max, ...), faulted (1 for a faulted run), "
                   "or a comparison such as 'clusters>1'")
        ->capture_default_str();
    AddGivenOption(command, "--reduce", args.reduce, "the rows of one point: mean or median")
        ->capture_default_str();
    AddGivenOption(command, "--resamples", args.resamples, "bootstrap resamples")
        ->capture_default_str();
    AddGivenOption(command, "--conf", args.conf, "confidence level of the intervals")
        ->capture_default_str();
    AddGivenOption(command, "--seed", args.seed, "seed of the resamples (default: the clock's)");
    AddGivenOption(command, "--faulted", args.faulted,
                   "refuse, or drop the base points, trajectories or points holding a faulted run")
        ->capture_default_str();
    AddGivenOption(command, "--out", args.out, "the indices as CSV; - for standard output");
    AddGivenOption(command, "--plot", args.plot, "the indices as FILE.png or FILE.svg");
    AddGivenOption(command, "--plot-convergence", args.plotConvergence,
                   "every index against n with its interval, as FILE.png or FILE.svg");
    AddGivenOption(
        command, "--method", args.method,
        ChoicesText(SensitivityMethodRule()) + " (default: the design's; pawn for a grid sweep)");
    AddGivenOption(command, "--order", args.order,
                   "sobol, for a design without a record: 1 (no second-order rows) or 2");
    AddGivenOption(command, "--slices", args.slices,
                   "pawn: conditioning intervals per parameter (default 10)");
    AddGivenOption(command, "--harmonics", args.harmonics,
                   "rbd-fast: the harmonics of the index (default 10)");
    AddGivenOption(command, "--bins", args.bins,
                   "rsa: bins of a continuous value (default: the value is an indicator)");
    AddGivenOption(command, "--levels", args.levels,
                   "morris, for a design without a record: grid levels (default 4)");
    for (std::size_t i = 0; i < ParamCount; ++i) {
        AddGivenOption(
            command, OptionName(ParamTable[i]), args.ranges[i],
            "for a design without a record: the range A:B of " + std::string(ParamTable[i].Key));
    }
}

// Checks run from top to bottom, so with several bad options the user hears of the first one in
// this order, not the first one typed.
AnalyzeRequest Translate(const AnalyzeArguments& args,
                         const std::vector<std::string>& commandLine) {
    AnalyzeRequest request;
    request.sweep = args.sweep;
    CheckArgument("--reduce", args.reduce, PointReductionRule);
    request.reduction = ParseReduction("--reduce", args.reduce);
    // Dropping depends on the single return value 1, so this line is tied to how FaultedRule
    // numbers its choices.
    request.dropFaulted = CheckArgument("--faulted", args.faulted, FaultedRule) == 1;
    // ParseInteger returns a signed number, so ResamplesRule has to exclude negatives before the
    // cast: -1 would become 18446744073709551615.
    request.resamples =
        static_cast<std::uint64_t>(ParseInteger("--resamples", args.resamples, ResamplesRule));
    request.confidence = ParseReal("--conf", args.conf, ConfidenceRule);
    // From here on, an empty text leaves the field as AnalyzeRequest initialises it, so RunAnalyze
    // receives no value invented by the command line.
    if (!args.method.empty()) {
        request.method.method = ParseSensitivityMethod("--method", args.method);
    }
    if (!args.levels.empty()) {
        request.method.levels =
            static_cast<int>(ParseInteger("--levels", args.levels, MorrisLevelsRule));
    }
    if (!args.order.empty()) {
        request.method.order = ParseInteger("--order", args.order, SaltelliOrderRule);
    }
    if (!args.slices.empty()) {
        request.method.slices = ParseInteger("--slices", args.slices, PawnSlicesRule);
    }
    if (!args.harmonics.empty()) {
        request.method.harmonics = ParseInteger("--harmonics", args.harmonics, RbdHarmonicsRule);
    }
    if (!args.bins.empty()) {
        request.method.bins = ParseInteger("--bins", args.bins, RsaBinsRule);
    }
    request.value = ParseSweepValue("--value", args.value);
    for (std::size_t i = 0; i < ParamCount; ++i) {
        if (!args.ranges[i].empty()) {
            // A text such as 0.1:0.5 is stored as the pair (0.1, 0.5) in the slot of the same
            // parameter. The name is built as in AddOptions, so an error quotes the option the
            // user typed.
            request.method.ranges[i] = ParseRange(OptionName(ParamTable[i]), args.ranges[i]);
        }
    }
    if (!args.seed.empty()) {
        request.seed = ParseSeed("--seed", args.seed);
    }
    request.out = args.out;
    request.plot = args.plot;
    request.plotConvergence = args.plotConvergence;
    request.commandLine = commandLine;
    return request;
}

int Analyze(const AnalyzeArguments& args, const std::vector<std::string>& commandLine) {
    TerminalHost host;
    const AnalyzeResult result = RunAnalyze(Translate(args, commandLine), host);
    // With --out - the CSV itself goes to standard output, and a table printed after it would
    // corrupt what a reader of that stream gets. With a file name, or no --out, the table is
    // printed; after a failed run it is not.
    if (result.status == ExitOk && args.out != "-") {
        PrintOut(result.table);
    }
    return result.status;
}

}  // namespace

CommandEntry DeclareAnalyzeCommand(CLI::App& command) {
    return DeclareCommand(command, AddOptions, Analyze);
}

}  // namespace orlimar::cli
