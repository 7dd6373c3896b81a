#include "commands/analyze_report.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <tuple>
#include <utility>

#include "model/number_text.h"

namespace orlimar {

namespace {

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

// The estimates of the last step (all the blocks kept), by index and parameter.
struct FullEstimates {
    const SensitivityResult& result;
    const SensitivityEstimate* Find(SensitivityIndex index, std::size_t parameter,
                                    std::optional<std::size_t> parameter2 = std::nullopt,
                                    std::optional<std::size_t> bin = std::nullopt) const {
        for (const SensitivityEstimate& e : result.estimates) {
            if (e.n == result.steps.back() && e.index == index && e.parameter == parameter &&
                e.parameter2 == parameter2 && e.bin == bin) {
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

// "Sobol indices of ", "PAWN indices of ", "Morris elementary effects of ": a picture's title
// before the value.
std::string IndicesOf(const SensitivityDesign& design) {
    switch (design.method) {
        case SensitivityMethod::Sobol:
            return "Sobol indices of ";
        case SensitivityMethod::Pawn:
            return "PAWN indices of ";
        case SensitivityMethod::Delta:
            return "Delta indices of ";
        case SensitivityMethod::RbdFast:
            return "RBD-FAST indices of ";
        case SensitivityMethod::Rsa:
            return "Regional sensitivity of ";
        case SensitivityMethod::Morris:
            break;
    }
    return "Morris elementary effects of ";
}

// "332 of 512 base points".
std::string KeptOf(const SensitivityDesign& design, const SensitivityResult& result) {
    return std::to_string(result.keptBlocks) + " of " + std::to_string(result.blocks) + " " +
           AnalysisBlockNames(design);
}

std::string Percent(const AnalysisFacts& facts) {
    return Short(facts.confidence * 100.0) + "%";
}

}  // namespace

std::string AnalysisBlockNames(const SensitivityDesign& design) {
    switch (design.method) {
        case SensitivityMethod::Sobol:
            return "base points";
        case SensitivityMethod::Morris:
            return "trajectories";
        case SensitivityMethod::Pawn:
        case SensitivityMethod::Delta:
        case SensitivityMethod::RbdFast:
        case SensitivityMethod::Rsa:
            break;
    }
    return "points";
}

std::string AnalysisMethodName(const SensitivityDesign& design) {
    return std::string(SensitivityMethods[static_cast<std::size_t>(design.method)]);
}

std::string RowsPerPoint(const SweepPointValues& sweep, Reduction reduction) {
    if (sweep.maxRowsPerPoint == 1) {
        return "1 row per point";
    }
    return ReductionName(reduction) + std::string(" of ") +
           (sweep.minRowsPerPoint == sweep.maxRowsPerPoint
                ? std::to_string(sweep.maxRowsPerPoint)
                : std::to_string(sweep.minRowsPerPoint) + " to " +
                      std::to_string(sweep.maxRowsPerPoint)) +
           " rows per point";
}

std::string AnalysisHeading(const AnalysisFacts& facts, const SensitivityDesign& design,
                            const SweepPointValues& sweep, const SensitivityResult& result) {
    std::string parameters;
    for (const std::size_t p : design.parameters) {
        parameters += (parameters.empty() ? "" : ", ") + Key(p);
    }
    const std::string dropped =
        result.keptBlocks < result.blocks
            ? " (" + std::to_string(result.blocks - result.keptBlocks) +
                  " left out: they hold a faulted run or a value that is not finite)"
            : "";
    std::string method;
    switch (design.method) {
        case SensitivityMethod::Sobol:
            method =
                std::string("Sobol indices") + (design.secondOrder ? " with second order" : "");
            break;
        case SensitivityMethod::Pawn:
            method = "PAWN indices (" + std::to_string(design.slices) + " slices)";
            break;
        case SensitivityMethod::Morris:
            method = "Morris elementary effects (" + std::to_string(design.levels) + " levels)";
            break;
        case SensitivityMethod::Delta:
            method = "delta moment-independent and first-order indices";
            break;
        case SensitivityMethod::RbdFast:
            method =
                "RBD-FAST first-order indices (" + std::to_string(design.harmonics) + " harmonics)";
            break;
        case SensitivityMethod::Rsa:
            method = design.bins == 0
                         ? std::string("regional sensitivity (where it holds against the others)")
                         : "regional sensitivity (" + std::to_string(design.bins) +
                               " bins of the value)";
            break;
    }
    return facts.value + " of " + facts.source + ": " + method + " of " + parameters + "\n" +
           RowsPerPoint(sweep, facts.reduction) + "; " + KeptOf(design, result) + " kept" +
           dropped + "\n" +
           (design.method == SensitivityMethod::Rsa
                ? std::string("no intervals: the statistics are those of the sample")
                : Percent(facts) + " intervals from " + std::to_string(facts.resamples) +
                      " bootstrap resamples (seed " + std::to_string(facts.seed) + ")");
}

std::string AnalysisTable(const std::string& heading, const SensitivityDesign& design,
                          const SensitivityResult& result) {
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
    } else if (design.method == SensitivityMethod::Delta) {
        rows.push_back({"parameter", "delta", "delta_bias_reduced", "delta_conf", "S1", "S1_conf"});
        for (const std::size_t p : design.parameters) {
            const auto* delta = full.Find(SensitivityIndex::Delta, p);
            const auto* s1 = full.Find(SensitivityIndex::S1, p);
            rows.push_back({Key(p), Estimate(delta),
                            Estimate(full.Find(SensitivityIndex::DeltaBiasReduced, p)), Conf(delta),
                            Estimate(s1), Conf(s1)});
        }
        text += "\n" + TableText(rows);
    } else if (design.method == SensitivityMethod::RbdFast) {
        rows.push_back({"parameter", "S1", "S1_conf"});
        for (const std::size_t p : design.parameters) {
            const auto* s1 = full.Find(SensitivityIndex::S1, p);
            rows.push_back({Key(p), Estimate(s1), Conf(s1)});
        }
        text += "\n" + TableText(rows);
    } else if (design.method == SensitivityMethod::Rsa && design.bins == 0) {
        rows.push_back({"parameter", "KS", "CvM", "n_holds", "n_others"});
        for (const std::size_t p : design.parameters) {
            rows.push_back({Key(p), Estimate(full.Find(SensitivityIndex::RsaKs, p)),
                            Estimate(full.Find(SensitivityIndex::RsaCvm, p)),
                            Estimate(full.Find(SensitivityIndex::RsaHolds, p)),
                            Estimate(full.Find(SensitivityIndex::RsaOthers, p))});
        }
        text += "\n" + TableText(rows);
    } else if (design.method == SensitivityMethod::Rsa) {
        rows.push_back({"CvM of bin"});
        for (const std::size_t p : design.parameters) {
            rows[0].push_back(Key(p));
        }
        for (std::size_t bin = 1; bin <= design.bins; ++bin) {
            rows.push_back({std::to_string(bin)});
            for (const std::size_t p : design.parameters) {
                rows.back().push_back(
                    Estimate(full.Find(SensitivityIndex::RsaCvm, p, std::nullopt, bin)));
            }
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
    std::vector<SensitivityIndex> shown;
    switch (design.method) {
        case SensitivityMethod::Sobol:
            shown = {SensitivityIndex::S1, SensitivityIndex::ST};
            break;
        case SensitivityMethod::Pawn:
            shown = {SensitivityIndex::PawnMedian, SensitivityIndex::PawnMax};
            break;
        case SensitivityMethod::Delta:
            shown = {SensitivityIndex::Delta, SensitivityIndex::S1};
            break;
        case SensitivityMethod::RbdFast:
            shown = {SensitivityIndex::S1};
            break;
        case SensitivityMethod::Rsa:
            if (design.bins == 0) {
                shown = {SensitivityIndex::RsaKs, SensitivityIndex::RsaCvm};
            }
            break;
        case SensitivityMethod::Morris:
            shown = {SensitivityIndex::MuStar, SensitivityIndex::Sigma};
            break;
    }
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
    if (!shown.empty()) {
        text += "\nconvergence: from the first n " + AnalysisBlockNames(design) + "\n" +
                TableText(rows);
    }
    return text;
}

Json AnalysisRecord(const AnalysisFacts& facts, const std::string& sweepSha256,
                    const std::string& faulted, const SensitivityDesign& design,
                    const SweepPointValues& sweep, const SensitivityResult& result) {
    Json analysis;
    analysis["sweep"] = facts.source;
    analysis["sweep_sha256"] = sweepSha256;
    analysis["value"] = facts.value;
    analysis["reduce"] = ReductionName(facts.reduction);
    analysis["method"] = AnalysisMethodName(design);
    analysis["parameters"] = Json::array();
    for (const std::size_t p : design.parameters) {
        analysis["parameters"].push_back(Key(p));
    }
    switch (design.method) {
        case SensitivityMethod::Sobol:
            analysis["second_order"] = design.secondOrder;
            break;
        case SensitivityMethod::Pawn:
            analysis["slices"] = design.slices;
            break;
        case SensitivityMethod::Morris:
            analysis["levels"] = design.levels;
            break;
        case SensitivityMethod::RbdFast:
            analysis["harmonics"] = design.harmonics;
            break;
        case SensitivityMethod::Rsa:
            if (design.bins > 0) {
                analysis["bins"] = design.bins;
            }
            break;
        case SensitivityMethod::Delta:
            break;
    }
    analysis["rows_per_point"] = {{"min", sweep.minRowsPerPoint}, {"max", sweep.maxRowsPerPoint}};
    std::string blocksKey = AnalysisBlockNames(design);
    std::replace(blocksKey.begin(), blocksKey.end(), ' ', '_');
    analysis[blocksKey] = {{"kept", result.keptBlocks}, {"total", result.blocks}};
    analysis["faulted"] = faulted;
    analysis["resamples"] = facts.resamples;
    analysis["conf"] = facts.confidence;
    analysis["seed"] = facts.seed;
    return analysis;
}

SensitivityPicture::SensitivityPicture(const AnalysisFacts& facts, const SensitivityDesign& design,
                                       const SweepPointValues& sweep,
                                       const SensitivityResult& result)
    : title_(IndicesOf(design) + facts.value),
      caption_(facts.source + ": " + KeptOf(design, result) + ", " +
               RowsPerPoint(sweep, facts.reduction) + "; error bars: " + Percent(facts) +
               " intervals") {
    const FullEstimates full{result};
    for (const std::size_t p : design.parameters) {
        names_.push_back(Key(p));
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
        parameters_.push_back({names_[i].c_str(), value(I::S1, p), conf(I::S1, p), value(I::ST, p),
                               conf(I::ST, p), value(I::MuStar, p), conf(I::MuStar, p),
                               value(I::Sigma, p), value(I::Mu, p), value(I::PawnMedian, p),
                               conf(I::PawnMedian, p), value(I::PawnMax, p), conf(I::PawnMax, p),
                               value(I::Delta, p), conf(I::Delta, p)});
    }
    const bool withPairs = design.method == SensitivityMethod::Sobol && design.secondOrder &&
                           design.parameters.size() > 1;
    for (std::size_t j = 0; withPairs && j < design.parameters.size(); ++j) {
        for (std::size_t l = j + 1; l < design.parameters.size(); ++l) {
            const std::size_t pj = design.parameters[j];
            const std::size_t pl = design.parameters[l];
            pairs_.push_back({j, l, value(I::S2, pj, pl), conf(I::S2, pj, pl)});
        }
    }
    const int kind = design.method == SensitivityMethod::Sobol     ? OrlimarSobolBars
                     : design.method == SensitivityMethod::Pawn    ? OrlimarPawnBars
                     : design.method == SensitivityMethod::Delta   ? OrlimarDeltaBars
                     : design.method == SensitivityMethod::RbdFast ? OrlimarFirstOrderBars
                                                                   : OrlimarMorrisPlane;
    chart_ = {title_.c_str(),     caption_.c_str(),       kind, parameters_.data(),
              parameters_.size(), withPairs ? 1200 : 800, 600,  pairs_.data(),
              pairs_.size()};
}

RegionPicture::RegionPicture(const AnalysisFacts& facts, const SensitivityDesign& design,
                             const SweepPointValues& sweep, const SensitivityResult& result)
    : title_("Regional sensitivity of " + facts.value), holdsName_(facts.value + " holds") {
    const FullEstimates full{result};
    for (const std::size_t p : design.parameters) {
        names_.push_back(Key(p));
        std::vector<double>& holds = holds_.emplace_back();
        std::vector<double>& others = others_.emplace_back();
        for (const SensitivityPoint& point : sweep.points) {
            if (point.value) {
                (*point.value == 1.0 ? holds : others).push_back(point.params[p]);
            }
        }
        std::sort(holds.begin(), holds.end());
        std::sort(others.begin(), others.end());
    }
    caption_ = facts.source + ": cumulative distributions of each parameter over " +
               std::to_string(holds_.front().size()) + " points where it holds and " +
               std::to_string(others_.front().size()) + " where not";
    for (std::size_t i = 0; i < names_.size(); ++i) {
        const auto* ks = full.Find(SensitivityIndex::RsaKs, design.parameters[i]);
        parameters_.push_back({names_[i].c_str(), holds_[i].data(), holds_[i].size(),
                               others_[i].data(), others_[i].size(),
                               ks != nullptr ? ks->estimate : 0.0});
    }
    chart_ = {title_.c_str(),
              caption_.c_str(),
              holdsName_.c_str(),
              "the others",
              parameters_.data(),
              parameters_.size(),
              1200,
              names_.size() > 3 ? 900 : 560};
}

ConvergencePicture::ConvergencePicture(const AnalysisFacts& facts, const SensitivityDesign& design,
                                       const SensitivityResult& result)
    : title_("Convergence of the " + IndicesOf(design) + facts.value),
      caption_(facts.source + ": each index from the first n of " + KeptOf(design, result) +
               "; error bars: " + Percent(facts) + " intervals") {
    std::vector<std::tuple<SensitivityIndex, std::size_t, std::optional<std::size_t>,
                           std::optional<std::size_t>>>
        keys;
    for (const SensitivityEstimate& e : result.estimates) {
        const auto key = std::tuple{e.index, e.parameter, e.parameter2, e.bin};
        auto at = std::find(keys.begin(), keys.end(), key);
        if (at == keys.end()) {
            keys.push_back(key);
            indices_.push_back(SensitivityEstimateName(e));
            labels_.push_back(Key(e.parameter) + (e.parameter2 ? ", " + Key(*e.parameter2) : ""));
            points_.emplace_back();
            at = keys.end() - 1;
        }
        points_[static_cast<std::size_t>(at - keys.begin())].push_back(
            {static_cast<double>(e.n), e.estimate, e.conf ? *e.conf : -1.0});
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
        series_.push_back(
            {indices_[i].c_str(), labels_[i].c_str(), points_[i].data(), points_[i].size()});
    }
    std::vector<std::string> panels;
    for (const std::string& index : indices_) {
        if (std::find(panels.begin(), panels.end(), index) == panels.end()) {
            panels.push_back(index);
        }
    }
    chart_ = {title_.c_str(), caption_.c_str(),
              series_.data(), series_.size(),
              1200,           panels.size() > 3 ? 900 : 560};
}

}  // namespace orlimar
