#include "design_command.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "csv_format.h"
#include "design_file.h"
#include "designs.h"
#include "uniform_source.h"

namespace orlimar::cli {

namespace {

enum class Method { Lhs, Sobol, Random, Morris, Saltelli };

constexpr std::array<std::pair<std::string_view, Method>, 5> kMethods{{
    {"lhs", Method::Lhs},
    {"sobol", Method::Sobol},
    {"random", Method::Random},
    {"morris", Method::Morris},
    {"saltelli", Method::Saltelli},
}};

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

Method ParseMethod(const std::string& text) {
    for (const auto& [name, method] : kMethods) {
        if (text == name) {
            return method;
        }
    }
    throw UsageError("design: " + Quoted(text) +
                     " is not a method (lhs, sobol, random, morris or saltelli)");
}

// Rows per --n unit: one point, a trajectory of k + 1, or the 2k + 2 rows of a base point.
std::uint64_t RowsPerUnit(Method method, std::size_t k) {
    switch (method) {
        case Method::Morris:
            return k + 1;
        case Method::Saltelli:
            return 2 * k + 2;
        default:
            return 1;
    }
}

int MakeDesign(const DesignArguments& args) {
    const Method method = ParseMethod(args.method);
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

    const bool sequence = method == Method::Sobol || method == Method::Saltelli;
    if (!args.levels.empty() && method != Method::Morris) {
        throw UsageError("--levels: only morris has levels");
    }
    if (!args.skip.empty() && !sequence) {
        throw UsageError("--skip: only sobol and saltelli skip points");
    }
    int levels = 4;
    if (!args.levels.empty()) {
        levels = static_cast<int>(ParseInteger("--levels", args.levels, 2, 1 << 20));
        if (levels % 2 != 0) {
            throw UsageError("--levels: " + Quoted(args.levels) +
                             " must be even, so that every step is half the grid");
        }
    }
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
    CsvSink sink(args.out);
    if (!seed && !sequence) {
        seed = ClockSeed();
        Report("seed " + std::to_string(*seed) + " (repeat with --seed " + std::to_string(*seed) +
               ")");
    }

    UnitPoints points;
    switch (method) {
        case Method::Lhs:
            points = LatinHypercube(k, n, *seed);
            break;
        case Method::Sobol:
            points = SobolPoints(k, skip, n, seed);
            break;
        case Method::Random:
            points = UniformPoints(k, n, *seed);
            break;
        case Method::Morris:
            points = MorrisTrajectories(k, n, levels, *seed);
            break;
        case Method::Saltelli:
            points = SaltelliPoints(k, skip, n, seed);
            break;
    }
    ScaleToRanges(points, ranges);
    design.values = std::move(points.values);
    WriteDesign(design, sink.Stream());
    sink.Commit();
    return ExitOk;
}

}  // namespace

CommandEntry DeclareDesignCommand(CLI::App& command) {
    return DeclareCommand(command, AddOptions, MakeDesign);
}

}  // namespace orlimar::cli
