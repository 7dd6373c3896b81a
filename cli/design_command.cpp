#include "cli/design_command.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/command_output.h"
#include "files/csv_format.h"
#include "files/design_file.h"
#include "files/settings_json.h"
#include "model/uniform_source.h"
#include "runner/designs.h"
#include "store/json.h"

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
    std::string out;
};

void AddOptions(CLI::App& command, DesignArguments& args) {
    command.add_option("method", args.method, "lhs, sobol, random, morris or saltelli")->required();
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
    AddGivenOption(command, "--out", args.out, "CSV file; - or none: standard output");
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
    const DesignMethod method = ParseMethod(args.method);
    Design design;
    std::vector<std::pair<double, double>> ranges;
    for (std::size_t i = 0; i < ParamCount; ++i) {
        if (!args.ranges[i].empty()) {
            design.parameters.push_back(i);
            ranges.push_back(ParseRange(OptionName(ParamTable[i]), args.ranges[i]));
        }
    }
    const std::size_t k = ranges.size();
    if (k == 0) {
        throw UsageError(
            "design: give a range A:B to at least one of --k1, --k2, --alpha, "
            "--beta, --growth");
    }
    const std::uint64_t perUnit = RowsPerUnit(method, k);
    const auto n = static_cast<std::uint64_t>(
        ParseInteger("--n", args.points, 1, static_cast<std::int64_t>(MaxDesignRows / perUnit)));

    const bool sequence = method == DesignMethod::Sobol || method == DesignMethod::Saltelli;
    if (!args.levels.empty() && method != DesignMethod::Morris) {
        throw UsageError("--levels: only morris has levels");
    }
    if (!args.skip.empty() && !sequence) {
        throw UsageError("--skip: only sobol and saltelli skip points");
    }
    const int levels =
        args.levels.empty()
            ? DefaultMorrisLevels
            : static_cast<int>(ParseInteger("--levels", args.levels, MorrisLevelsRule));
    constexpr std::int64_t kSequenceLength = std::int64_t{1} << 32;
    const auto skip =
        args.skip.empty()
            ? std::uint64_t{0}
            : static_cast<std::uint64_t>(ParseInteger(
                  "--skip", args.skip, 0, kSequenceLength - static_cast<std::int64_t>(n)));

    std::optional<std::uint64_t> seed;
    if (!args.seed.empty()) {
        seed = ParseSeed("--seed", args.seed);
    }
    CommandOutput output("design", commandLine, args.out.empty() ? "-" : args.out);
    output.Open();
    if (!seed && !sequence) {
        seed = ClockSeed();
        Report("seed " + std::to_string(*seed) + " (repeat with --seed " + std::to_string(*seed) +
               ")");
    }

    UnitPoints points;
    switch (method) {
        case DesignMethod::Lhs:
            points = LatinHypercube(k, n, *seed);
            break;
        case DesignMethod::Sobol:
            points = SobolPoints(k, skip, n, seed);
            break;
        case DesignMethod::Random:
            points = UniformPoints(k, n, *seed);
            break;
        case DesignMethod::Morris:
            points = MorrisTrajectories(k, n, levels, *seed);
            break;
        case DesignMethod::Saltelli:
            points = SaltelliPoints(k, skip, n, seed);
            break;
    }
    ScaleToRanges(points, ranges);
    design.values = std::move(points.values);
    DesignRecipe recipe;
    recipe.method = method;
    recipe.ranges = ranges;
    recipe.n = n;
    recipe.levels = method == DesignMethod::Morris ? levels : 0;
    recipe.skip = skip;
    recipe.seed = seed;
    recipe.secondOrder = method == DesignMethod::Saltelli;

    WriteDesign(design, output.Csv());
    output.Record()["design"] = DescribeRecipe(recipe, design.parameters);
    output.Commit();
    return ExitOk;
}

}  // namespace

CommandEntry DeclareDesignCommand(CLI::App& command) {
    return DeclareCommand(command, AddOptions, MakeDesign);
}

}  // namespace orlimar::cli
