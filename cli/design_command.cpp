/*
 * Turns the design command line into a DesignCommandRequest and hands it to RunDesign, whose
 * status becomes the exit status. AddOptions binds each option to a string in DesignArguments;
 * once the line is parsed, MakeDesign converts them one after another. The first text that does
 * not parse throws UsageError, so RunDesign is reached only when all of them have been read. An
 * empty string stands for an option left out throughout, which works because AddGivenOption
 * refuses an empty value.
 */
#include "cli/design_command.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/terminal_host.h"
#include "commands/design.h"

namespace orlimar::cli {

namespace {

// The options as typed, checked only once the whole line has been parsed.
struct DesignArguments {
    std::string method;
    std::array<std::string, ParamCount> ranges;  // in ParamTable's order; empty: not varied
    std::string points;
    std::string seed;
    std::string levels;
    std::string skip;
    std::string order;
    std::vector<std::string> distributions;  // NAME=DIST, as typed
    std::string out;
};

void AddOptions(CLI::App& command, DesignArguments& args) {
    command.add_option("method", args.method, "lhs, sobol, random, morris or saltelli")->required();
    // ranges[i] belongs to ParamTable[i]; MakeDesign walks the same table again, so an error names
    // the option that was typed.
    for (std::size_t i = 0; i < ParamCount; ++i) {
        AddGivenOption(command, OptionName(ParamTable[i]), args.ranges[i],
                       "vary " + std::string(ParamTable[i].Key) + " over A:B");
    }
    AddGivenOption(command, "--n", args.points,
                   "points (lhs, sobol, random), trajectories (morris) or base points "
                   "(saltelli)")
        ->required();
    AddGivenOption(command, "--seed", args.seed,
                   "seed; scrambles sobol and saltelli (default: unscrambled; a clock seed "
                   "for the others)");
    AddGivenOption(command, "--levels", args.levels, "morris: grid levels, even (default 4)");
    AddGivenOption(command, "--skip", args.skip,
                   "sobol, saltelli: leave out the first S sequence points (default 0)");
    AddGivenOption(command, "--order", args.order,
                   "saltelli: 1 for first-order and total indices (k + 2 rows per base point), "
                   "2 for second-order ones too (2k + 2 rows; the default)");
    // Bound to a vector, so repeated --dist options add up, in the order typed, instead of
    // replacing one another.
    command.add_option("--dist", args.distributions,
                       "NAME=normal:MEAN:SD, truncnorm:LO:HI:MEAN:SD, lognormal:MEAN:SD (of the "
                       "logarithm) or triangular:LO:MODE:HI: vary NAME by that distribution "
                       "instead of a range (repeatable)");
    AddGivenOption(command, "--out", args.out, "CSV file; - or none: standard output");
}

// A whole number as typed; its rule is checked with the others by CheckDesignRequest.
std::optional<GivenWhole> WholeOption(std::string_view option, const std::string& text) {
    // Not given stays distinct from a typed 0: "--skip 0" yields a value, no --skip yields
    // nullopt.
    if (text.empty()) {
        return std::nullopt;
    }
    return ParseWhole(option, text);
}

DesignMethod ParseMethod(const std::string& text) {
    const std::optional<DesignMethod> method = DesignMethodNamed(text);
    if (!method) {
        throw UsageError("design: " + Quoted(text) +
                         " is not a method (lhs, sobol, random, morris or saltelli)");
    }
    return *method;
}

int MakeDesign(const DesignArguments& args, const std::vector<std::string>& commandLine) {
    DesignCommandRequest request;
    DesignRequest& design = request.design;
    design.method = ParseMethod(args.method);
    for (std::size_t i = 0; i < ParamCount; ++i) {
        if (!args.ranges[i].empty()) {
            design.ranges[i] = ParseRange(OptionName(ParamTable[i]), args.ranges[i]);
        }
    }
    for (const std::string& given : args.distributions) {
        // Split at the first '=': "k1=normal:0.5:0.1" gives the name "k1" and the distribution
        // "normal:0.5:0.1". Both are views into `given`, which lives until the end of this pass of
        // the loop.
        const std::size_t equals = given.find('=');
        if (equals == std::string::npos) {
            throw UsageError("design: --dist: expected NAME=DISTRIBUTION, got " + Quoted(given));
        }
        SetDistribution(design, std::string_view(given).substr(0, equals),
                        std::string_view(given).substr(equals + 1));
    }
    // The dereference relies on --n being declared required and non-empty: without either,
    // WholeOption could return nullopt here. The three options below may be absent and stay
    // optional.
    design.n = *WholeOption("--n", args.points);
    design.levels = WholeOption("--levels", args.levels);
    design.skip = WholeOption("--skip", args.skip);
    design.order = WholeOption("--order", args.order);
    // ParseSeed would be handed an empty text for a seed not given, so the request's seed is left
    // untouched instead; an explicit "--seed 0" still counts as given.
    if (!args.seed.empty()) {
        design.seed = ParseSeed("--seed", args.seed);
    }
    // "-" names standard output, so leaving --out out and typing "--out -" make the same request.
    request.out = args.out.empty() ? "-" : args.out;
    request.commandLine = commandLine;
    TerminalHost host;
    return RunDesign(request, host).status;
}

}  // namespace

CommandEntry DeclareDesignCommand(CLI::App& command) {
    return DeclareCommand(command, AddOptions, MakeDesign);
}

}  // namespace orlimar::cli
