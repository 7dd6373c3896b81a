/*
 * Turns the estimates of a sensitivity analysis into a text heading and table, a JSON record and
 * the plain structures the chart exporter draws. The text, the record and the picture constructors
 * ask SensitivityReportOf what the method at hand shows, so columns, settings and titles follow
 * the design. Single indices are looked up through FullEstimates, which sees the last step, while
 * the convergence table and picture walk the estimates of all steps. Each picture fills its own
 * strings and vectors first and takes raw pointers into them last, so the chart is valid as long
 * as the picture lives.
 */
#include "commands/analyze_report.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <tuple>
#include <utility>

#include "model/number_text.h"
#include "sensitivity/method_report.h"

namespace orlimar {

namespace {

// Six significant digits, as a table for reading shows them.
std::string Short(double value) {
    // The longest six-digit result, such as -1.23457e-308, has 13 characters, so the buffer cannot
    // run out. std::to_chars writes no terminating zero, hence the string is built from the
    // returned end. 0.1234567 becomes "0.123457" and 1234567 becomes "1.23457e+06".
    char buffer[32];
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6).ptr;
    return std::string(buffer, end);
}

// Columns of text, the first left-aligned, the others right-aligned.
std::string TableText(const std::vector<std::vector<std::string>>& rows) {
    // A first pass finds each column's widest cell, a second one pads. Rows may differ in length:
    // the widths grow to the longest row and new ones start at zero.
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
            // The width is the maximum over all rows, so this subtraction cannot wrap. With widths
            // 9 and 5, the cells "k1" and "0.5" give "k1", seven spaces, the two-space gap, two
            // spaces of padding and "0.5".
            const std::string pad(widths[i] - row[i].size(), ' ');
            line += i == 0 ? row[i] + pad : "  " + pad + row[i];
        }
        text += line + '\n';
    }
    return text;
}

// Takes an index into ParamTable, which is what design.parameters and the estimates hold, not a
// position within the design.
std::string Key(std::size_t param) {
    return std::string(ParamTable[param].Key);
}

// The estimates of the last step (all the blocks kept), by index and parameter.
struct FullEstimates {
    // A reference, so the result must outlive this helper and the pointers that Find returns.
    const SensitivityResult& result;
    const SensitivityEstimate* Find(SensitivityIndex index, std::size_t parameter,
                                    std::optional<std::size_t> parameter2 = std::nullopt,
                                    std::optional<std::size_t> bin = std::nullopt) const {
        // A linear search that compares all four parts of the identity. Leaving out parameter2 or
        // bin matches estimates that have none, so asking for a parameter's own index cannot
        // return one of its pairs or bins. The order of a pair matters too. steps must not be
        // empty when there are estimates.
        for (const SensitivityEstimate& e : result.estimates) {
            if (e.n == result.steps.back() && e.index == index && e.parameter == parameter &&
                e.parameter2 == parameter2 && e.bin == bin) {
                return &e;
            }
        }
        return nullptr;
    }
};

// Blank both when the estimate is missing and when it carries no interval, so a table cell stays
// empty instead of showing a zero.
std::string Conf(const SensitivityEstimate* e) {
    return e != nullptr && e->conf ? Short(*e->conf) : "";
}

std::string Estimate(const SensitivityEstimate* e) {
    return e != nullptr ? Short(e->estimate) : "";
}

// "332 of 512 base points".
std::string KeptOf(const SensitivityDesign& design, const SensitivityResult& result) {
    return std::to_string(result.keptBlocks) + " of " + std::to_string(result.blocks) + " " +
           AnalysisBlockNames(design);
}

// The header of a table: the first column's, then each column's index, "_conf" for its interval.
std::vector<std::string> Headings(const std::string& first,
                                  const std::vector<SensitivityColumn>& columns) {
    // The caller's rows must follow this order: the name first, then one cell per column.
    std::vector<std::string> headings{first};
    for (const SensitivityColumn& column : columns) {
        headings.push_back(std::string(SensitivityIndexName(column.index)) +
                           (column.conf ? "_conf" : ""));
    }
    return headings;
}

// The exporter's kind of a picture of indices (the regions have a picture of their own).
int ChartKind(SensitivityChart chart) {
    // SobolBars and Regions leave the switch for the common return at the end, so a design charted
    // as regions still gets a valid kind here.
    switch (chart) {
        case SensitivityChart::SobolBars:
        case SensitivityChart::Regions:
            break;
        case SensitivityChart::PawnBars:
            return OrlimarPawnBars;
        case SensitivityChart::DeltaBars:
            return OrlimarDeltaBars;
        case SensitivityChart::FirstOrderBars:
            return OrlimarFirstOrderBars;
        case SensitivityChart::MorrisPlane:
            return OrlimarMorrisPlane;
    }
    return OrlimarSobolBars;
}

std::string Percent(const AnalysisFacts& facts) {
    return Short(facts.confidence * 100.0) + "%";
}

}  // namespace

std::string AnalysisBlockNames(const SensitivityDesign& design) {
    return std::string(design.method.Blocks());
}

std::string AnalysisMethodName(const SensitivityDesign& design) {
    return std::string(design.method.Name());
}

std::string RowsPerPoint(const SweepPointValues& sweep, Reduction reduction) {
    // A maximum of one row means nothing was reduced, so the reduction goes unnamed.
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
    // Empty when every block was kept. With 332 of 512 kept the text starts " (180 left out".
    const std::string dropped =
        result.keptBlocks < result.blocks
            ? " (" + std::to_string(result.blocks - result.keptBlocks) +
                  " left out: they hold a faulted run or a value that is not finite)"
            : "";
    // The heading is three lines joined by "\n" without a final one; AnalysisTable adds that
    // itself. The third line names the confidence, resamples and seed when the method has
    // intervals, and says there are none otherwise.
    const SensitivityReport report = SensitivityReportOf(design);
    return facts.value + " of " + facts.source + ": " + report.estimated + " of " + parameters +
           "\n" + RowsPerPoint(sweep, facts.reduction) + "; " + KeptOf(design, result) + " kept" +
           dropped + "\n" +
           (report.intervals
                ? Percent(facts) + " intervals from " + std::to_string(facts.resamples) +
                      " bootstrap resamples (seed " + std::to_string(facts.seed) + ")"
                : std::string("no intervals: the statistics are those of the sample"));
}

std::string AnalysisTable(const std::string& heading, const SensitivityDesign& design,
                          const SensitivityResult& result) {
    const FullEstimates full{result};
    const SensitivityReport report = SensitivityReportOf(design);
    // One lookup serves both kinds of column: the same estimate gives its interval half for a
    // "_conf" column and its value otherwise.
    const auto cell = [&](const SensitivityColumn& column, std::size_t p,
                          std::optional<std::size_t> p2 = std::nullopt) {
        const SensitivityEstimate* e = full.Find(column.index, p, p2);
        return column.conf ? Conf(e) : Estimate(e);
    };
    std::string text = heading + "\n";
    // Reused for each table below; every section assigns a fresh heading row, which drops the rows
    // of the section before.
    std::vector<std::vector<std::string>> rows;
    if (!report.columns.empty()) {
        rows = {Headings("parameter", report.columns)};
        for (const std::size_t p : design.parameters) {
            rows.push_back({Key(p)});
            for (const SensitivityColumn& column : report.columns) {
                rows.back().push_back(cell(column, p));
            }
        }
        text += "\n" + TableText(rows);
    }
    if (!report.pairColumns.empty()) {
        rows = {Headings("parameters", report.pairColumns)};
        // Visits each unordered pair once, the earlier parameter of the design first: three
        // parameters give (0,1), (0,2) and (1,2). Find compares the pair in this order, so an
        // estimate stored the other way round would show as a blank.
        for (std::size_t j = 0; j < design.parameters.size(); ++j) {
            for (std::size_t l = j + 1; l < design.parameters.size(); ++l) {
                rows.push_back({Key(design.parameters[j]) + ", " + Key(design.parameters[l])});
                for (const SensitivityColumn& column : report.pairColumns) {
                    rows.back().push_back(cell(column, design.parameters[j], design.parameters[l]));
                }
            }
        }
        text += "\n" + TableText(rows);
    }
    // Here the layout turns: bins are the rows and parameters the columns. Bins count from 1, as
    // do the numbers passed to Find.
    if (report.perBin) {
        rows = {{std::string(SensitivityIndexName(*report.perBin)) + " of bin"}};
        for (const std::size_t p : design.parameters) {
            rows[0].push_back(Key(p));
        }
        for (std::size_t bin = 1; bin <= design.bins; ++bin) {
            rows.push_back({std::to_string(bin)});
            for (const std::size_t p : design.parameters) {
                rows.back().push_back(Estimate(full.Find(*report.perBin, p, std::nullopt, bin)));
            }
        }
        text += "\n" + TableText(rows);
    }

    // Convergence: the main indices from the first n blocks.
    const std::vector<SensitivityIndex>& shown = report.convergence;
    // One column per index and parameter, all parameters of the first index before those of the
    // second. The row loops below nest in the same order, which keeps the cells under their
    // headings.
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
                    // A pair's estimate also carries this parameter as its first, so the
                    // parameter2 test keeps it out. A cell is added per match, so the columns line
                    // up when each step has one estimate per index and parameter.
                    if (e.n == n && e.index == index && e.parameter == p && !e.parameter2) {
                        row.push_back(Short(e.estimate));
                    }
                }
            }
        }
        rows.push_back(std::move(row));
    }
    // Without convergence indices the rows hold just the "n" column, and the section is left out.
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
    // Set explicitly so that a design without parameters is recorded as an empty array, not as
    // null.
    analysis["parameters"] = Json::array();
    for (const std::size_t p : design.parameters) {
        analysis["parameters"].push_back(Key(p));
    }
    const SensitivityReport report = SensitivityReportOf(design);
    // The method's settings become keys beside the common ones. Assigning an existing key replaces
    // it, so a setting must not share a name with the other keys here.
    for (const auto& [key, setting] : report.settings.items()) {
        analysis[key] = setting;
    }
    analysis["rows_per_point"] = {{"min", sweep.minRowsPerPoint}, {"max", sweep.maxRowsPerPoint}};
    // The key depends on the method: "base points" becomes "base_points", holding for example kept
    // 332 and total 512.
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
    : title_(SensitivityReportOf(design).title + facts.value),
      caption_(facts.source + ": " + KeptOf(design, result) + ", " +
               RowsPerPoint(sweep, facts.reduction) + "; error bars: " + Percent(facts) +
               " intervals") {
    const FullEstimates full{result};
    // All names are in place before the first c_str() is taken below. A push_back afterwards could
    // reallocate the vector and leave the chart with dangling pointers.
    for (const std::size_t p : design.parameters) {
        names_.push_back(Key(p));
    }
    // The chart's parameter entry has fields for the indices of several methods. Those this
    // analysis did not estimate become 0.0, as does a missing interval.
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
        // A positional initializer: the order must match the fields of
        // OrlimarSensitivityParameter, since swapped doubles would still compile.
        parameters_.push_back({names_[i].c_str(), value(I::S1, p), conf(I::S1, p), value(I::ST, p),
                               conf(I::ST, p), value(I::MuStar, p), conf(I::MuStar, p),
                               value(I::Sigma, p), value(I::Mu, p), value(I::PawnMedian, p),
                               conf(I::PawnMedian, p), value(I::PawnMax, p), conf(I::PawnMax, p),
                               value(I::Delta, p), conf(I::Delta, p)});
    }
    const SensitivityReport report = SensitivityReportOf(design);
    const bool withPairs = !report.pairColumns.empty();
    for (std::size_t j = 0; withPairs && j < design.parameters.size(); ++j) {
        for (std::size_t l = j + 1; l < design.parameters.size(); ++l) {
            const std::size_t pj = design.parameters[j];
            const std::size_t pl = design.parameters[l];
            // The picture takes the first pair column's index; its interval comes from the same
            // estimate. Each pair is stored by the positions j and l within parameters_, not by
            // ParamTable index.
            const SensitivityIndex pair = report.pairColumns.front().index;
            pairs_.push_back({j, l, value(pair, pj, pl), conf(pair, pj, pl)});
        }
    }
    const int kind = ChartKind(report.chart.value_or(SensitivityChart::SobolBars));
    // Filled last, once names_, parameters_ and pairs_ have stopped growing. Pairs widen the
    // picture from 800 to 1200.
    chart_ = {title_.c_str(),     caption_.c_str(),       kind, parameters_.data(),
              parameters_.size(), withPairs ? 1200 : 800, 600,  pairs_.data(),
              pairs_.size()};
}

RegionPicture::RegionPicture(const AnalysisFacts& facts, const SensitivityDesign& design,
                             const SweepPointValues& sweep, const SensitivityResult& result)
    : title_(SensitivityReportOf(design).title + facts.value), holdsName_(facts.value + " holds") {
    const FullEstimates full{result};
    for (const std::size_t p : design.parameters) {
        names_.push_back(Key(p));
        // These references hold until the next emplace_back on the outer vectors, that is, for
        // this pass of the loop.
        std::vector<double>& holds = holds_.emplace_back();
        std::vector<double>& others = others_.emplace_back();
        for (const SensitivityPoint& point : sweep.points) {
            // A point without a value belongs to neither side. The indicator holds at exactly 1.0;
            // any other value goes to the others.
            if (point.value) {
                (*point.value == 1.0 ? holds : others).push_back(point.params[p]);
            }
        }
        // Ascending order lets a cumulative distribution be read off by position: the third of
        // four values stands at 0.75.
        std::sort(holds.begin(), holds.end());
        std::sort(others.begin(), others.end());
    }
    // The same points are split for every parameter, so the first one's counts speak for all.
    // front() needs a design with at least one parameter.
    caption_ = facts.source + ": cumulative distributions of each parameter over " +
               std::to_string(holds_.front().size()) + " points where it holds and " +
               std::to_string(others_.front().size()) + " where not";
    for (std::size_t i = 0; i < names_.size(); ++i) {
        // Pointers are taken in this second loop, after holds_ and others_ are complete.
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
    : title_("Convergence of the " + SensitivityReportOf(design).title + facts.value),
      caption_(facts.source + ": each index from the first n of " + KeptOf(design, result) +
               "; error bars: " + Percent(facts) + " intervals") {
    // What makes a series: everything that identifies an estimate except its step n.
    std::vector<std::tuple<SensitivityIndex, std::size_t, std::optional<std::size_t>,
                           std::optional<std::size_t>>>
        keys;
    // Series appear in the order their first estimate does, and points keep the order of the
    // estimates within a series. An index of one parameter estimated at four steps gives one
    // series of four points.
    for (const SensitivityEstimate& e : result.estimates) {
        const auto key = std::tuple{e.index, e.parameter, e.parameter2, e.bin};
        auto at = std::find(keys.begin(), keys.end(), key);
        if (at == keys.end()) {
            keys.push_back(key);
            indices_.push_back(SensitivityEstimateName(e));
            labels_.push_back(Key(e.parameter) + (e.parameter2 ? ", " + Key(*e.parameter2) : ""));
            points_.emplace_back();
            // push_back may have invalidated the iterator, so it is set again to the new last key.
            // keys, indices_, labels_ and points_ grow together and share this position.
            at = keys.end() - 1;
        }
        // -1.0 marks a point without an interval, which a real interval of zero width must not be
        // confused with.
        points_[static_cast<std::size_t>(at - keys.begin())].push_back(
            {static_cast<double>(e.n), e.estimate, e.conf ? *e.conf : -1.0});
    }
    // The series point into strings and vectors, so they are built after the grouping has ended.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        series_.push_back(
            {indices_[i].c_str(), labels_[i].c_str(), points_[i].data(), points_[i].size()});
    }
    // Counts the distinct index names: S1 and ST over ten parameters are twenty series but two
    // panels. More than three panels raise the height from 560 to 900.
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
