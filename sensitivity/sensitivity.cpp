/*
 * Turns one value per design point into sensitivity indices, and holds the checks and helpers that
 * the estimators share. AnalyseSensitivity drives the work: it checks the points against the
 * design, keeps the blocks in which every point has a value, scales those values and hands them to
 * the estimator made by the method's table entry. That estimator is asked for growing prefixes of
 * the kept blocks, and its numbers are matched by position to the slots it lists. Bad input leaves
 * through Refuse as a UsageError, while a stop request gives an empty optional.
 */
#include "sensitivity/sensitivity.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "model/number_text.h"
#include "sensitivity/estimator.h"
#include "store/input_text.h"

namespace orlimar {

// Throws, so the code after a failed check in a caller is never reached.
void Refuse(const SensitivityOptions& options, const std::string& what) {
    throw UsageError(options.source + ": " + what);
}

std::string ParameterKey(std::size_t param) {
    return std::string(ParamTable[param].Key);
}

// Counts from 1 for messages: index 0 is "point 1".
std::string PointName(std::size_t index) {
    return "point " + std::to_string(index + 1);
}

// SensitivityTakesAnySample recognises a method by the address of this function, so a method that
// reads any sample must put this very function in its entry, not another that also returns 1.
std::uint64_t OnePointPerBlock(const SensitivityDesign&) {
    return 1;
}

// Compares exactly, without a tolerance. count must not exceed the number of values; a count of 0
// gives true.
bool ConstantUpTo(const KeptSample& sample, std::size_t count) {
    const std::vector<double>& values = sample.values;
    return std::all_of(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(count),
                       [&](double value) { return value == values.front(); });
}

void RefuseConstant(const KeptSample& sample, const SensitivityOptions& options,
                    const std::string& why) {
    // The stored values were multiplied by 2^exponent, so the message applies the opposite
    // exponent to show the value as it was given. At least one value must be present, which holds
    // once AnalyseSensitivity has found two kept blocks.
    if (ConstantUpTo(sample, sample.values.size())) {
        Refuse(options, options.value + " is " +
                            ShortestRoundTrip(std::ldexp(sample.values.front(), -sample.exponent)) +
                            " at every point kept: " + why);
    }
}

AnySampleEstimator::AnySampleEstimator(const KeptSample& sample,
                                       std::vector<SensitivityIndex> indices)
    : sample_(sample), indices_(std::move(indices)) {
    // Builds one column per design parameter, in the design's order, with one entry per kept
    // block. A kept block number is used directly as a point index, which is right only where a
    // block is a single point; then columns_[c][i] belongs to sample.values[i].
    for (const std::size_t param : sample.design.parameters) {
        std::vector<double>& column = columns_.emplace_back();
        for (const std::size_t point : sample.kept) {
            column.push_back(sample.points[point].params[param]);
        }
    }
}

// Lists all parameters for the first index, then all for the next. With 3 parameters, the second
// index for the first parameter is slot 3, and the estimates must come in this same order.
std::vector<IndexSlot> AnySampleEstimator::Slots() const {
    std::vector<IndexSlot> slots;
    for (const SensitivityIndex index : indices_) {
        for (std::size_t c = 0; c < columns_.size(); ++c) {
            slots.push_back({index, c, std::nullopt, std::nullopt});
        }
    }
    return slots;
}

// The equal-probability quantiles q_0 .. q_S of `sorted` (ascending): q_s by linear interpolation
// between the order statistics at h = (n - 1) s / S, so q_0 is the least value and q_S the largest.
std::vector<double> QuantileEdges(const std::vector<double>& sorted, std::size_t slices) {
    // Needs at least one value and one slice, since n - 1 would wrap at zero and h divides by
    // slices.
    const std::size_t n = sorted.size();
    std::vector<double> edges(slices + 1);
    for (std::size_t s = 0; s <= slices; ++s) {
        const double h =
            static_cast<double>((n - 1) * s) / static_cast<double>(slices);  // exact numerator
        const double below = std::floor(h);
        const auto lo = static_cast<std::size_t>(below);
        const double fraction = h - below;
        // With 4 values and 2 slices, s = 1 gives h = 1.5, halfway between sorted[1] and
        // sorted[2]. At s = slices, h is exactly n - 1 and the fraction 0, so the branch keeps
        // sorted[lo + 1] from being read past the end.
        edges[s] =
            fraction == 0.0 ? sorted[lo] : sorted[lo] + fraction * (sorted[lo + 1] - sorted[lo]);
    }
    return edges;
}

namespace {

// A parameter the design does not vary has one value throughout.
void CheckOthersFixed(const SensitivityDesign& design, const std::vector<SensitivityPoint>& points,
                      const SensitivityOptions& options) {
    for (std::size_t param = 0; param < ParamCount; ++param) {
        if (std::find(design.parameters.begin(), design.parameters.end(), param) !=
            design.parameters.end()) {
            continue;
        }
        for (std::size_t i = 1; i < points.size(); ++i) {
            // Every point is compared with the first one, exactly, so the smallest difference is
            // refused.
            if (points[i].params[param] != points[0].params[param]) {
                Refuse(options, ParameterKey(param) +
                                    " is not among the design's parameters but varies (" +
                                    ShortestRoundTrip(points[0].params[param]) + " at point 1, " +
                                    ShortestRoundTrip(points[i].params[param]) + " at " +
                                    PointName(i) + ")");
            }
        }
    }
}

// 2^e such that the values times it lie within 2^+-400 (1 when they already do), so that no sum
// of their squares overflows and no square underflows.
int ScaleExponent(const std::vector<double>& values) {
    double largest = 0.0;
    for (const double value : values) {
        largest = std::max(largest, std::fabs(value));
    }
    // ilogb of zero is a special value and not an exponent, so all-zero values are left unscaled.
    if (largest == 0.0) {
        return 0;
    }
    const int exponent = std::ilogb(largest);
    // Brings the largest magnitude into [1, 2): for 3 * 2^500, ilogb gives 501, and scaling by
    // 2^-501 leaves 1.5.
    return exponent > 400 || exponent < -400 ? -exponent : 0;
}

}  // namespace

std::string_view SensitivityIndexName(SensitivityIndex index) {
    switch (index) {
        case SensitivityIndex::S1:
            return "S1";
        case SensitivityIndex::ST:
            return "ST";
        case SensitivityIndex::S2:
            return "S2";
        case SensitivityIndex::Mu:
            return "mu";
        case SensitivityIndex::MuStar:
            return "mu_star";
        case SensitivityIndex::Sigma:
            return "sigma";
        case SensitivityIndex::PawnMin:
            return "PAWN_min";
        case SensitivityIndex::PawnMean:
            return "PAWN_mean";
        case SensitivityIndex::PawnMedian:
            return "PAWN_median";
        case SensitivityIndex::PawnMax:
            return "PAWN_max";
        case SensitivityIndex::PawnCv:
            return "PAWN_cv";
        case SensitivityIndex::Delta:
            return "delta";
        case SensitivityIndex::DeltaBiasReduced:
            return "delta_bias_reduced";
        case SensitivityIndex::RsaKs:
            return "KS";
        case SensitivityIndex::RsaCvm:
            return "CvM";
        case SensitivityIndex::RsaHolds:
            return "n_holds";
        case SensitivityIndex::RsaOthers:
            return "n_others";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new enumerator lacks a name.
    return "?";
}

bool SensitivityTakesAnySample(SensitivityMethod method) {
    return method.Entry().blockRows == OnePointPerBlock;
}

std::string SensitivityEstimateName(const SensitivityEstimate& estimate) {
    const std::string name(SensitivityIndexName(estimate.index));
    return estimate.bin ? name + "_bin" + std::to_string(*estimate.bin) : name;
}

std::uint64_t SensitivityBlockRows(const SensitivityDesign& design) {
    return design.method.Entry().blockRows(design);
}

std::optional<SensitivityResult> AnalyseSensitivity(const SensitivityDesign& design,
                                                    const std::vector<SensitivityPoint>& points,
                                                    const SensitivityOptions& options,
                                                    const std::atomic<bool>& stop) {
    const SensitivityMethodEntry& method = design.method.Entry();
    const std::size_t k = design.parameters.size();
    SensitivityResult result;
    result.blockRows = method.blockRows(design);
    // Optional hook, as is checkLayout below: an entry that leaves it empty has nothing to check.
    if (method.checkSettings) {
        method.checkSettings(design, options);
    }
    // Runs before the layout check, so that check sees whole blocks only. With 8 rows per block,
    // 20 points leave 4 over and are refused.
    if (k == 0 || points.empty() || points.size() % result.blockRows != 0) {
        Refuse(options, std::to_string(points.size()) + " design points do not divide into " +
                            std::string(method.blocks) + " of " + std::to_string(result.blockRows) +
                            " (" + std::string(method.layout) + ", " + std::to_string(k) +
                            (k == 1 ? " parameter)" : " parameters)"));
    }
    CheckOthersFixed(design, points, options);
    if (method.checkLayout) {
        method.checkLayout(design, points, options);
    }

    // The kept blocks' values, block after block.
    KeptSample sample{design, points, result.blockRows, 0, {}, {}, 0};
    sample.blocks = result.blocks = points.size() / result.blockRows;
    for (std::size_t block = 0; block < result.blocks; ++block) {
        const auto first = points.begin() + static_cast<std::ptrdiff_t>(block * result.blockRows);
        const auto last = first + static_cast<std::ptrdiff_t>(result.blockRows);
        // One missing value drops the whole block, which keeps values densely packed: row r of the
        // i-th kept block is values[i * blockRows + r], while kept[i] is its number in the design.
        if (std::all_of(first, last,
                        [](const SensitivityPoint& p) { return p.value.has_value(); })) {
            sample.kept.push_back(block);
            for (auto point = first; point != last; ++point) {
                sample.values.push_back(*point->value);
            }
        }
    }
    result.keptBlocks = sample.kept.size();
    if (sample.kept.size() < 2) {
        Refuse(options, std::to_string(sample.kept.size()) + " of " +
                            std::to_string(result.blocks) + " " + std::string(method.blocks) +
                            " kept: indices need at least two");
    }
    // The exponent is stored before the estimator is made, because RefuseConstant needs it to
    // report the unscaled value.
    sample.exponent = ScaleExponent(sample.values);
    for (double& value : sample.values) {
        value = std::ldexp(value, sample.exponent);
    }
    // The estimator may hold a reference to sample, as AnySampleEstimator's initialiser is given
    // it, so sample must be complete here and outlive it.
    const std::unique_ptr<SensitivityEstimator> estimator = method.make(sample, options);
    const std::vector<IndexSlot> slots = estimator->Slots();

    std::vector<std::uint64_t> sizes;
    // Falling divisors give rising sizes: 20 kept blocks give 2, 5, 10 and 20 where the estimator
    // needs two, and 5 give just 2 and 5. If even the full count is below LeastBlocks, the list
    // stays empty and the refusal after the loop applies.
    for (const std::uint64_t divisor : {8u, 4u, 2u, 1u}) {
        const std::uint64_t n = result.keptBlocks / divisor;
        if (n >= estimator->LeastBlocks() && (sizes.empty() || n > sizes.back())) {
            sizes.push_back(n);
        }
    }
    for (const std::uint64_t n : sizes) {
        const std::optional<StepIndices> step = estimator->Estimate(n, options, stop);
        // Must come before the test of step, since an empty step could otherwise be taken for a
        // sample that does not vary. Stopping also discards the steps already finished.
        if (stop.load()) {
            return std::nullopt;
        }
        if (!step) {
            continue;  // too few blocks that vary among the first ones
        }
        result.steps.push_back(n);
        for (std::size_t i = 0; i < slots.size(); ++i) {
            SensitivityEstimate entry;
            entry.n = n;
            entry.index = slots[i].index;
            // A slot's column is a position in the design's parameter list; the result stores the
            // index into ParamTable found there.
            entry.parameter = design.parameters[slots[i].column];
            if (slots[i].column2) {
                entry.parameter2 = design.parameters[*slots[i].column2];
            }
            entry.bin = slots[i].bin;
            entry.estimate = step->estimates[i];
            entry.conf = step->halfWidths[i];
            result.estimates.push_back(entry);
        }
    }
    if (result.steps.empty()) {
        // Every method refuses a sample it cannot estimate from before this; kept as the last
        // word, so that no result is ever empty.
        Refuse(options, options.value + " gives no estimate from the points kept");
    }
    // A single infinite or NaN number refuses the whole result, so a returned result holds finite
    // numbers only.
    for (const SensitivityEstimate& entry : result.estimates) {
        if (!std::isfinite(entry.estimate) || (entry.conf && !std::isfinite(*entry.conf))) {
            Refuse(options, "the indices of " + options.value + " are too large for a double");
        }
    }
    return result;
}

}  // namespace orlimar
