#include "cli/analyze_command.h"

#include <array>
#include <charconv>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/chart_plugin.h"
#include "cli/stop_signals.h"
#include "files/command_output.h"
#include "model/number_text.h"
#include "model/uniform_source.h"
#include "readback/sweep_analysis.h"
#include "runner/sensitivity.h"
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
    std::string method;
    std::string levels;
    std::array<std::string, ParamCount> ranges;
};

void AddOptions(CLI::App& command, AnalyzeArguments& args) {
    command.add_option("SWEEP", args.sweep, "the sweep of a saltelli or morris design")->required();
    AddGivenOption(command, "--value", args.value, "the column to analyse: clusters, max, ...")
        ->capture_default_str();
    AddGivenOption(command, "--reduce", args.reduce, "the rows of one point: mean or median")
        ->capture_default_str();
    AddGivenOption(command, "--resamples", args.resamples, "bootstrap resamples")
        ->capture_default_str();
    AddGivenOption(command, "--conf", args.conf, "confidence level of the intervals")
        ->capture_default_str();
    AddGivenOption(command, "--seed", args.seed, "seed of the resamples (default: the clock's)");
    AddGivenOption(command, "--faulted", args.faulted,
                   "refuse, or drop the base points and trajectories holding a faulted run")
        ->capture_default_str();
    AddGivenOption(command, "--out", args.out, "the indices as CSV; - for standard output");
    AddGivenOption(command, "--plot", args.plot, "the indices as FILE.png or FILE.svg");
    AddGivenOption(command, "--method", args.method,
                   "sobol or morris, for a design without a record");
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
    text += "\nconvergence: from the first n " +
            std::string(sobol ? "base points" : "trajectories") + "\n" + TableText(rows);
    return text;
}

OrlimarSensitivity ChartOf(const SensitivityDesign& design, const SensitivityResult& result,
                           const std::string& title, const std::string& caption,
                           std::vector<std::string>& names,
                           std::vector<OrlimarSensitivityParameter>& parameters) {
    const FullEstimates full{result};
    for (const std::size_t p : design.parameters) {
        names.push_back(Key(p));
    }
    for (std::size_t i = 0; i < design.parameters.size(); ++i) {
        const std::size_t p = design.parameters[i];
        const auto value = [&](SensitivityIndex index) {
            const auto* e = full.Find(index, p);
            return e != nullptr ? e->estimate : 0.0;
        };
        const auto conf = [&](SensitivityIndex index) {
            const auto* e = full.Find(index, p);
            return e != nullptr && e->conf ? *e->conf : 0.0;
        };
        parameters.push_back({names[i].c_str(), value(SensitivityIndex::S1),
                              conf(SensitivityIndex::S1), value(SensitivityIndex::ST),
                              conf(SensitivityIndex::ST), value(SensitivityIndex::MuStar),
                              conf(SensitivityIndex::MuStar), value(SensitivityIndex::Sigma)});
    }
    return {title.c_str(),
            caption.c_str(),
            design.method == SensitivityMethod::Sobol ? OrlimarSobolBars : OrlimarMorrisPlane,
            parameters.data(),
            parameters.size(),
            800,
            600};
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
    for (std::size_t i = 0; i < ParamCount; ++i) {
        if (!args.ranges[i].empty()) {
            request.ranges[i] = ParseRange(OptionName(ParamTable[i]), args.ranges[i]);
        }
    }
    std::optional<std::uint64_t> seed;
    if (!args.seed.empty()) {
        seed = ParseSeed("--seed", args.seed);
    }
    if (!args.plot.empty()) {
        CheckChartFileName("--plot", args.plot);
    }
    const NamedFile outSidecar = SidecarOf("--out", args.out);
    for (const auto& [option, path] : {std::pair{"--out", &args.out},
                                       {"--plot", &args.plot},
                                       {outSidecar.what.c_str(), &outSidecar.path}}) {
        if (!path->empty() && *path != "-" && SameFile(*path, args.sweep)) {
            throw UsageError(std::string(option) + ": '" + *path + "' is the sweep itself");
        }
    }
    if (!args.out.empty() && !args.plot.empty() && SameFile(args.out, args.plot)) {
        throw UsageError("--plot: '" + args.plot + "' is also --out");
    }
    CommandOutput output("analysis", commandLine, args.out);
    output.RefuseInputs({SidecarOf("the sweep", args.sweep)}, {{"--plot", args.plot}});

    // Ctrl-C is ours from here on, before any file exists; the outputs are checked before the
    // sweep is read.
    const StopSignals signals;
    CommandOutput::File* picture = output.AddFile("--plot", args.plot);
    output.Open();
    std::optional<ChartPlugin> plugin;
    if (picture) {
        plugin.emplace("--plot");
    }

    const std::optional<SweepDesignRecord> record = ReadSweepDesignRecord(args.sweep);
    std::ifstream in(args.sweep, std::ios::binary);
    if (!in) {
        throw UsageError(args.sweep + ": cannot be read");
    }
    const SweepPointValues sweep =
        ReadSweepPoints(in, args.sweep, ParseSweepValue("--value", args.value), reduction);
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
        Report("seed " + std::to_string(options.seed) + " (repeat with --seed " +
               std::to_string(options.seed) + ")");
    }

    const bool sobol = design.method == SensitivityMethod::Sobol;
    const std::string blocks = sobol ? "base points" : "trajectories";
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
            analysis["method"] = sobol ? "sobol" : "morris";
            analysis["parameters"] = Json::array();
            for (const std::size_t p : design.parameters) {
                analysis["parameters"].push_back(Key(p));
            }
            if (sobol) {
                analysis["second_order"] = design.secondOrder;
            } else {
                analysis["levels"] = design.levels;
            }
            analysis["rows_per_point"] = {{"min", sweep.minRowsPerPoint},
                                          {"max", sweep.maxRowsPerPoint}};
            analysis[sobol ? "base_points" : "trajectories"] = {{"kept", result->keptBlocks},
                                                                {"total", result->blocks}};
            analysis["faulted"] = args.faulted;
            analysis["resamples"] = options.resamples;
            analysis["conf"] = options.confidence;
            analysis["seed"] = options.seed;
            output.Record()["analysis"] = analysis;
        }
    }
    if (picture) {
        const std::string title =
            (sobol ? "Sobol indices of " : "Morris elementary effects of ") + args.value;
        const std::string caption = args.sweep + ": " + std::to_string(result->keptBlocks) + " " +
                                    blocks + ", " + rowsPerPoint + "; error bars: " + percent +
                                    " intervals";
        std::vector<std::string> names;
        std::vector<OrlimarSensitivityParameter> chartParameters;
        const OrlimarSensitivity chart =
            ChartOf(design, *result, title, caption, names, chartParameters);
        try {
            picture->Write(plugin->RenderSensitivity(chart, args.plot));
        } catch (const std::runtime_error& error) {
            Report("analyze " + args.plot + ": " + error.what());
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
