#include "cli/analyze_command.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "cli/stop_signals.h"
#include "commands/chart_plugin.h"
#include "commands/command_host.h"
#include "files/command_output.h"
#include "model/number_text.h"
#include "model/uniform_source.h"
#include "readback/sweep_analysis.h"
#include "sensitivity/sensitivity.h"
#include "store/input_file.h"
#include "store/json.h"
#include "store/open_output.h"
#include "store/sha256.h"

namespace orlimar::cli {

namespace {

struct AnalyzeArguments {
    std::string sweep;
    std::string value = "clusters";
    std::string reduce = "mean";
    std::string resamples = std::to_string(DefaultResamples);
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
    std::array<std::string, ParamCount> ranges;
};

void AddOptions(CLI::App& command, AnalyzeArguments& args) {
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
    AddGivenOption(command, "--method", args.method,
                   "sobol, morris or pawn (default: the design's; pawn for a grid sweep)");
    AddGivenOption(command, "--order", args.order,
                   "sobol, for a design without a record: 1 (no second-order rows) or 2");
    AddGivenOption(command, "--slices", args.slices,
                   "pawn: conditioning intervals per parameter (default 10)");
    AddGivenOption(command, "--levels", args.levels,
                   "morris, for a design without a record: grid levels (default 4)");
    for (std::size_t i = 0; i < ParamCount; ++i) {
        AddGivenOption(
            command, OptionName(ParamTable[i]), args.ranges[i],
            "for a design without a record: the range A:B of " + std::string(ParamTable[i].Key));
    }
}

// Six significant digits, as a table for reading shows them.
std::string Short(double value) {
    char buffer[32];
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6).ptr;
    return std::string(buffer, end);
}

// Columns of text, the first left-aligned, the others right-aligned.
std::string TableText(const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::size_t> widths;
    for (const auto& row : rows) {
        widths.resize(std::max(widths.size(), row.size()));
        for (std::size_t i = 0; i < row.size(); ++i) {
            widths[i] = std::max(widths[i], row[i].size());
        }
    }
    std::string text;
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            const std::string pad(widths[i] - row[i].size(), ' ');
            line += i == 0 ? row[i] + pad : "  " + pad + row[i];
        }
        text += line + '\n';
    }
    return text;
}

std::string Key(std::size_t param) {
    return std::string(ParamTable[param].Key);
}

// "1 row per point", "mean of 3 rows per point", "median of 2 to 3 rows per point".
std::string RowsPerPoint(const SweepPointValues& sweep, const std::string& reduction) {
    if (sweep.maxRowsPerPoint == 1) {
        return "1 row per point";
    }
    return reduction + " of " +
           (sweep.minRowsPerPoint == sweep.maxRowsPerPoint
                ? std::to_string(sweep.maxRowsPerPoint)
                : std::to_string(sweep.minRowsPerPoint) + " to " +
                      std::to_string(sweep.maxRowsPerPoint)) +
           " rows per point";
}

// "base points", "trajectories" or "points": what the method resamples and leaves out.
std::string BlockNames(const SensitivityDesign& design) {
    switch (design.method) {
        case SensitivityMethod::Sobol:
            return "base points";
        case SensitivityMethod::Morris:
            return "trajectories";
        case SensitivityMethod::Pawn:
            break;
    }
    return "points";
}

std::string MethodName(const SensitivityDesign& design) {
    return std::string(SensitivityMethods[static_cast<std::size_t>(design.method)]);
}

// The estimates of the last step (all the blocks kept), by index and parameter.
struct FullEstimates {
    const SensitivityResult& result;
    const SensitivityEstimate* Find(SensitivityIndex index, std::size_t parameter,
                                    std::optional<std::size_t> parameter2 = std::nullopt) const {
        for (const SensitivityEstimate& e : result.estimates) {
            if (e.n == result.steps.back() && e.index == index && e.parameter == parameter &&
                e.parameter2 == parameter2) {
                return &e;
            }
        }
        return nullptr;
    }
};

std::string Conf(const SensitivityEstimate* e) {
    return e != nullptr && e->conf ? Short(*e->conf) : "";
}

std::string Estimate(const SensitivityEstimate* e) {
    return e != nullptr ? Short(e->estimate) : "";
}

// The table on standard output, SALib's printout with the convergence below it.
std::string Printout(const SensitivityDesign& design, const SensitivityResult& result,
                     const std::string& heading) {
    const FullEstimates full{result};
    const bool sobol = design.method == SensitivityMethod::Sobol;
    std::string text = heading + "\n";
    std::vector<std::vector<std::string>> rows;
    if (sobol) {
        rows.push_back({"parameter", "S1", "S1_conf", "ST", "ST_conf"});
        for (const std::size_t p : design.parameters) {
            const auto* s1 = full.Find(SensitivityIndex::S1, p);
            const auto* st = full.Find(SensitivityIndex::ST, p);
            rows.push_back({Key(p), Estimate(s1), Conf(s1), Estimate(st), Conf(st)});
        }
        text += "\n" + TableText(rows);
        if (design.secondOrder && design.parameters.size() > 1) {
            rows = {{"parameters", "S2", "S2_conf"}};
            for (std::size_t j = 0; j < design.parameters.size(); ++j) {
                for (std::size_t l = j + 1; l < design.parameters.size(); ++l) {
                    const auto* s2 =
                        full.Find(SensitivityIndex::S2, design.parameters[j], design.parameters[l]);
                    rows.push_back({Key(design.parameters[j]) + ", " + Key(design.parameters[l]),
                                    Estimate(s2), Conf(s2)});
                }
            }
            text += "\n" + TableText(rows);
        }
    } else if (design.method == SensitivityMethod::Pawn) {
        rows.push_back({"parameter", "PAWN_min", "PAWN_mean", "PAWN_median", "PAWN_median_conf",
                        "PAWN_max", "PAWN_cv"});
        for (const std::size_t p : design.parameters) {
            const auto* median = full.Find(SensitivityIndex::PawnMedian, p);
            rows.push_back({Key(p), Estimate(full.Find(SensitivityIndex::PawnMin, p)),
                            Estimate(full.Find(SensitivityIndex::PawnMean, p)), Estimate(median),
                            Conf(median), Estimate(full.Find(SensitivityIndex::PawnMax, p)),
                            Estimate(full.Find(SensitivityIndex::PawnCv, p))});
        }
        text += "\n" + TableText(rows);
    } else {
        rows.push_back({"parameter", "mu_star", "mu", "mu_star_conf", "sigma"});
        for (const std::size_t p : design.parameters) {
            const auto* muStar = full.Find(SensitivityIndex::MuStar, p);
            rows.push_back({Key(p), Estimate(muStar), Estimate(full.Find(SensitivityIndex::Mu, p)),
                            Conf(muStar), Estimate(full.Find(SensitivityIndex::Sigma, p))});
        }
        text += "\n" + TableText(rows);
    }

    // Convergence: the main indices from the first n blocks.
    const std::array<SensitivityIndex, 2> shown =
        sobol ? std::array{SensitivityIndex::S1, SensitivityIndex::ST}
        : design.method == SensitivityMethod::Pawn
            ? std::array{SensitivityIndex::PawnMedian, SensitivityIndex::PawnMax}
            : std::array{SensitivityIndex::MuStar, SensitivityIndex::Sigma};
    rows = {{"n"}};
    for (const SensitivityIndex index : shown) {
        for (const std::size_t p : design.parameters) {
            rows[0].push_back(std::string(SensitivityIndexName(index)) + " " + Key(p));
        }
    }
    for (const std::uint64_t n : result.steps) {
        std::vector<std::string> row{std::to_string(n)};
        for (const SensitivityIndex index : shown) {
            for (const std::size_t p : design.parameters) {
                for (const SensitivityEstimate& e : result.estimates) {
                    if (e.n == n && e.index == index && e.parameter == p && !e.parameter2) {
                        row.push_back(Short(e.estimate));
                    }
                }
            }
        }
        rows.push_back(std::move(row));
    }
    text += "\nconvergence: from the first n " + BlockNames(design) + "\n" + TableText(rows);
    return text;
}

// The chart's numbers; `names`, `parameters` and `pairs` hold what it points to.
OrlimarSensitivity ChartOf(const SensitivityDesign& design, const SensitivityResult& result,
                           const std::string& title, const std::string& caption,
                           std::vector<std::string>& names,
                           std::vector<OrlimarSensitivityParameter>& parameters,
                           std::vector<OrlimarSensitivityPair>& pairs) {
    const FullEstimates full{result};
    for (const std::size_t p : design.parameters) {
        names.push_back(Key(p));
    }
    const auto value = [&](SensitivityIndex index, std::size_t p,
                           std::optional<std::size_t> p2 = std::nullopt) {
        const auto* e = full.Find(index, p, p2);
        return e != nullptr ? e->estimate : 0.0;
    };
    const auto conf = [&](SensitivityIndex index, std::size_t p,
                          std::optional<std::size_t> p2 = std::nullopt) {
        const auto* e = full.Find(index, p, p2);
        return e != nullptr && e->conf ? *e->conf : 0.0;
    };
    using I = SensitivityIndex;
    for (std::size_t i = 0; i < design.parameters.size(); ++i) {
        const std::size_t p = design.parameters[i];
        parameters.push_back({names[i].c_str(), value(I::S1, p), conf(I::S1, p), value(I::ST, p),
                              conf(I::ST, p), value(I::MuStar, p), conf(I::MuStar, p),
                              value(I::Sigma, p), value(I::Mu, p), value(I::PawnMedian, p),
                              conf(I::PawnMedian, p), value(I::PawnMax, p), conf(I::PawnMax, p)});
    }
    const bool withPairs = design.method == SensitivityMethod::Sobol && design.secondOrder &&
                           design.parameters.size() > 1;
    for (std::size_t j = 0; withPairs && j < design.parameters.size(); ++j) {
        for (std::size_t l = j + 1; l < design.parameters.size(); ++l) {
            const std::size_t pj = design.parameters[j];
            const std::size_t pl = design.parameters[l];
            pairs.push_back({j, l, value(I::S2, pj, pl), conf(I::S2, pj, pl)});
        }
    }
    const int kind = design.method == SensitivityMethod::Sobol  ? OrlimarSobolBars
                     : design.method == SensitivityMethod::Pawn ? OrlimarPawnBars
                                                                : OrlimarMorrisPlane;
    return {title.c_str(),     caption.c_str(),        kind, parameters.data(),
            parameters.size(), withPairs ? 1200 : 800, 600,  pairs.data(),
            pairs.size()};
}

// Every index over the steps, one series per index and parameter (or pair), in the table's order.
struct ConvergenceData {
    std::vector<std::string> indices;
    std::vector<std::string> labels;
    std::vector<std::vector<OrlimarConvergencePoint>> points;
    std::vector<OrlimarConvergenceSeries> series;
};

OrlimarConvergence ConvergenceOf(const SensitivityResult& result, const std::string& title,
                                 const std::string& caption, ConvergenceData& data) {
    std::vector<std::tuple<SensitivityIndex, std::size_t, std::optional<std::size_t>>> keys;
    for (const SensitivityEstimate& e : result.estimates) {
        const auto key = std::tuple{e.index, e.parameter, e.parameter2};
        auto at = std::find(keys.begin(), keys.end(), key);
        if (at == keys.end()) {
            keys.push_back(key);
            data.indices.emplace_back(SensitivityIndexName(e.index));
            data.labels.push_back(Key(e.parameter) +
                                  (e.parameter2 ? ", " + Key(*e.parameter2) : ""));
            data.points.emplace_back();
            at = keys.end() - 1;
        }
        data.points[static_cast<std::size_t>(at - keys.begin())].push_back(
            {static_cast<double>(e.n), e.estimate, e.conf ? *e.conf : -1.0});
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
        data.series.push_back({data.indices[i].c_str(), data.labels[i].c_str(),
                               data.points[i].data(), data.points[i].size()});
    }
    std::vector<std::string> panels;
    for (const std::string& index : data.indices) {
        if (std::find(panels.begin(), panels.end(), index) == panels.end()) {
            panels.push_back(index);
        }
    }
    return {title.c_str(),
            caption.c_str(),
            data.series.data(),
            data.series.size(),
            1200,
            panels.size() > 3 ? 900 : 560};
}

// Draws one picture into `file`; false, said on stderr, when the exporter could not draw it.
template <class Render>
bool DrawPicture(CommandOutput::File* file, const std::string& path, const Render& render) {
    try {
        file->Write(render());
        return true;
    } catch (const std::runtime_error& error) {
        Report("analyze " + path + ": " + error.what());
        return false;
    }
}

int Analyze(const AnalyzeArguments& args, const std::vector<std::string>& commandLine) {
    CheckArgument("--reduce", args.reduce, PointReductionRule);
    const Reduction reduction = ParseReduction("--reduce", args.reduce);
    CheckArgument("--faulted", args.faulted, FaultedRule);
    SensitivityOptions options;
    options.resamples =
        static_cast<std::uint64_t>(ParseInteger("--resamples", args.resamples, ResamplesRule));
    options.confidence = ParseReal("--conf", args.conf, ConfidenceRule);
    SensitivityRequest request;
    if (!args.method.empty()) {
        request.method = ParseSensitivityMethod("--method", args.method);
    }
    if (!args.levels.empty()) {
        request.levels = static_cast<int>(ParseInteger("--levels", args.levels, MorrisLevelsRule));
    }
    if (!args.order.empty()) {
        request.order = ParseInteger("--order", args.order, SaltelliOrderRule);
    }
    if (!args.slices.empty()) {
        request.slices = ParseInteger("--slices", args.slices, PawnSlicesRule);
    }
    const SweepValue value = ParseSweepValue("--value", args.value);
    for (std::size_t i = 0; i < ParamCount; ++i) {
        if (!args.ranges[i].empty()) {
            request.ranges[i] = ParseRange(OptionName(ParamTable[i]), args.ranges[i]);
        }
    }
    std::optional<std::uint64_t> seed;
    if (!args.seed.empty()) {
        seed = ParseSeed("--seed", args.seed);
    }
    for (const auto& [option, path] :
         {std::pair{"--plot", &args.plot}, {"--plot-convergence", &args.plotConvergence}}) {
        if (!path->empty()) {
            CheckChartFileName(option, *path);
        }
    }
    const NamedFile outSidecar = SidecarOf("--out", args.out);
    for (const auto& [option, path] : {std::pair{"--out", &args.out},
                                       {"--plot", &args.plot},
                                       {"--plot-convergence", &args.plotConvergence},
                                       {outSidecar.what.c_str(), &outSidecar.path}}) {
        if (!path->empty() && *path != "-" && SameFile(*path, args.sweep)) {
            throw UsageError(std::string(option) + ": '" + *path + "' is the sweep itself");
        }
    }
    if (!args.out.empty() && !args.plot.empty() && SameFile(args.out, args.plot)) {
        throw UsageError("--plot: '" + args.plot + "' is also --out");
    }
    if (!args.plotConvergence.empty()) {
        for (const auto& [option, path] : {std::pair{"--out", &args.out}, {"--plot", &args.plot}}) {
            if (!path->empty() && SameFile(*path, args.plotConvergence)) {
                throw UsageError("--plot-convergence: '" + args.plotConvergence + "' is also " +
                                 option);
            }
        }
    }
    CommandOutput output("analysis", commandLine, args.out);
    output.RefuseInputs({SidecarOf("the sweep", args.sweep)},
                        {{"--plot", args.plot}, {"--plot-convergence", args.plotConvergence}});

    // Ctrl-C is ours from here on, before any file exists; the outputs are checked before the
    // sweep is read.
    const StopSignals signals;
    CommandOutput::File* picture = output.AddFile("--plot", args.plot);
    CommandOutput::File* convergence = output.AddFile("--plot-convergence", args.plotConvergence);
    output.Open();
    std::optional<ChartPlugin> plugin;
    if (picture || convergence) {
        plugin.emplace(picture ? "--plot" : "--plot-convergence");
    }

    const std::optional<SweepDesignRecord> record = ReadSweepDesignRecord(args.sweep);
    std::ifstream in;
    if (const std::string problem = OpenRegularFile(args.sweep, in); !problem.empty()) {
        throw UsageError(args.sweep + ": cannot be read: " + problem);
    }
    const SweepPointValues sweep = ReadSweepPoints(in, args.sweep, value, reduction);
    const SensitivityDesign design = ResolveSensitivityDesign(record, request, sweep, args.sweep);
    if (args.faulted == "refuse") {
        RefuseFaulted(sweep, args.sweep, "--faulted drop");
    }
    options.seed = seed.value_or(ClockSeed());
    options.source = args.sweep;
    options.value = args.value;
    const std::optional<SensitivityResult> result =
        AnalyseSensitivity(design, sweep.points, options, signals.StopRequested());
    if (!result || signals.StopRequested()) {
        Report("stopped");
        return InterruptedStatus;
    }
    // Said only once the input has passed every check: bad input is one line.
    if (!seed) {
        Report(SeedNote(options.seed));
    }

    const bool sobol = design.method == SensitivityMethod::Sobol;
    const std::string blocks = BlockNames(design);
    std::string parameters;
    for (const std::size_t p : design.parameters) {
        parameters += (parameters.empty() ? "" : ", ") + Key(p);
    }
    const std::string rowsPerPoint = RowsPerPoint(sweep, args.reduce);
    const std::string kept = std::to_string(result->keptBlocks) + " of " +
                             std::to_string(result->blocks) + " " + blocks + " kept";
    const std::string dropped =
        result->keptBlocks < result->blocks
            ? " (" + std::to_string(result->blocks - result->keptBlocks) +
                  " left out: they hold a faulted run or a value that is not finite)"
            : "";
    const std::string percent = Short(options.confidence * 100.0) + "%";
    const std::string heading =
        args.value + " of " + args.sweep + ": " +
        (sobol ? std::string("Sobol indices") + (design.secondOrder ? " with second order" : "")
         : design.method == SensitivityMethod::Pawn
             ? "PAWN indices (" + std::to_string(design.slices) + " slices)"
             : "Morris elementary effects (" + std::to_string(design.levels) + " levels)") +
        " of " + parameters + "\n" + rowsPerPoint + "; " + kept + dropped + "\n" + percent +
        " intervals from " + std::to_string(options.resamples) + " bootstrap resamples (seed " +
        std::to_string(options.seed) + ")";

    if (!args.out.empty()) {
        output.Csv() << SensitivityCsv(*result);
        if (output.ToFile()) {
            Json analysis;
            analysis["sweep"] = args.sweep;
            analysis["sweep_sha256"] = DigestFile(args.sweep).sha256;
            analysis["value"] = args.value;
            analysis["reduce"] = args.reduce;
            analysis["method"] = MethodName(design);
            analysis["parameters"] = Json::array();
            for (const std::size_t p : design.parameters) {
                analysis["parameters"].push_back(Key(p));
            }
            if (sobol) {
                analysis["second_order"] = design.secondOrder;
            } else if (design.method == SensitivityMethod::Pawn) {
                analysis["slices"] = design.slices;
            } else {
                analysis["levels"] = design.levels;
            }
            analysis["rows_per_point"] = {{"min", sweep.minRowsPerPoint},
                                          {"max", sweep.maxRowsPerPoint}};
            std::string blocksKey = blocks;
            std::replace(blocksKey.begin(), blocksKey.end(), ' ', '_');
            analysis[blocksKey] = {{"kept", result->keptBlocks}, {"total", result->blocks}};
            analysis["faulted"] = args.faulted;
            analysis["resamples"] = options.resamples;
            analysis["conf"] = options.confidence;
            analysis["seed"] = options.seed;
            output.Record()["analysis"] = analysis;
        }
    }
    const std::string named = sobol ? "Sobol indices of "
                              : design.method == SensitivityMethod::Pawn
                                  ? "PAWN indices of "
                                  : "Morris elementary effects of ";
    const std::string keptOf =
        std::to_string(result->keptBlocks) + " of " + std::to_string(result->blocks) + " " + blocks;
    if (picture) {
        const std::string caption = args.sweep + ": " + keptOf + ", " + rowsPerPoint +
                                    "; error bars: " + percent + " intervals";
        std::vector<std::string> names;
        std::vector<OrlimarSensitivityParameter> chartParameters;
        std::vector<OrlimarSensitivityPair> pairs;
        const std::string title = named + args.value;
        const OrlimarSensitivity chart =
            ChartOf(design, *result, title, caption, names, chartParameters, pairs);
        if (!DrawPicture(picture, args.plot,
                         [&] { return plugin->RenderSensitivity(chart, args.plot); })) {
            return ExitWriteFailed;
        }
    }
    if (convergence) {
        const std::string caption = args.sweep + ": each index from the first n of " + keptOf +
                                    "; error bars: " + percent + " intervals";
        ConvergenceData data;
        const std::string title = "Convergence of the " + named + args.value;
        const OrlimarConvergence chart = ConvergenceOf(*result, title, caption, data);
        if (!DrawPicture(convergence, args.plotConvergence,
                         [&] { return plugin->RenderConvergence(chart, args.plotConvergence); })) {
            return ExitWriteFailed;
        }
    }
    if (signals.StopRequested()) {
        Report("stopped");
        return InterruptedStatus;
    }
    output.Commit();
    if (args.out != "-") {
        std::cout << Printout(design, *result, heading) << std::flush;
    }
    return ExitOk;
}

}  // namespace

CommandEntry DeclareAnalyzeCommand(CLI::App& command) {
    return DeclareCommand(command, AddOptions, Analyze);
}

}  // namespace orlimar::cli
