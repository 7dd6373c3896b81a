// PAWN (Pianosi and Wagener 2018): each parameter's sampled values are cut into S slices at their
// quantiles s / S (linear interpolation between the order statistics at (n - 1) s / S),
// [q_s, q_s+1) and the last [q_S-1, q_S] with the largest value in it; the Kolmogorov-Smirnov
// distance between the empirical distribution of the output in a slice and that of all points is
// taken for every slice that holds a point, and PAWN_min, _mean, _median, _max and _cv (standard
// deviation, ddof 0, over mean; 0 when every distance is 0) summarise them.

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

#include "sensitivity/estimator.h"

namespace orlimar {

namespace {

// The five PAWN statistics of the Kolmogorov-Smirnov distances of the slices that hold a point,
// in the order min, mean, median, max, cv.
std::array<double, 5> PawnStatistics(std::vector<double> distances) {
    const auto m = static_cast<double>(distances.size());
    double sum = 0.0;
    for (const double d : distances) {
        sum = sum + d;
    }
    const double mean = sum / m;
    double squares = 0.0;
    for (const double d : distances) {
        const double e = d - mean;
        squares = squares + e * e;
    }
    const double spread = std::sqrt(squares / m);
    std::sort(distances.begin(), distances.end());
    const std::size_t half = distances.size() / 2;
    const double median =
        distances.size() % 2 == 1 ? distances[half] : (distances[half - 1] + distances[half]) / 2.0;
    // Every distance 0 (an output that does not vary among the points drawn) has no spread.
    const double cv = mean > 0.0 ? spread / mean : 0.0;
    return {distances.front(), mean, median, distances.back(), cv};
}

constexpr std::array PawnIndices{SensitivityIndex::PawnMin, SensitivityIndex::PawnMean,
                                 SensitivityIndex::PawnMedian, SensitivityIndex::PawnMax,
                                 SensitivityIndex::PawnCv};

class PawnEstimator : public AnySampleEstimator {
  public:
    explicit PawnEstimator(const KeptSample& sample)
        : AnySampleEstimator(sample, {PawnIndices.begin(), PawnIndices.end()}) {}

    std::uint64_t LeastBlocks() const override {
        return std::max<std::uint64_t>(2, sample_.design.slices);
    }

    // Nothing when the first `count` points' output does not vary: no distributions to compare.
    std::optional<StepIndices> Estimate(std::size_t count, const SensitivityOptions& options,
                                        const std::atomic<bool>& stop) const override;
};

std::optional<StepIndices> PawnEstimator::Estimate(std::size_t count,
                                                   const SensitivityOptions& options,
                                                   const std::atomic<bool>& stop) const {
    if (ConstantUpTo(sample_, count)) {
        return std::nullopt;
    }
    const std::size_t k = columns_.size();
    const std::size_t slices = sample_.design.slices;
    const std::vector<double>& values = sample_.values;
    const std::vector<std::vector<double>>& columns = columns_;
    const BlockEstimator estimate = [&](const std::vector<std::size_t>& pick, double* out) {
        const std::size_t n = pick.size();
        // The picked points by their output, so that both distributions are read in one pass.
        std::vector<std::size_t> byValue(n);
        std::iota(byValue.begin(), byValue.end(), std::size_t{0});
        std::sort(byValue.begin(), byValue.end(),
                  [&](std::size_t a, std::size_t b) { return values[pick[a]] < values[pick[b]]; });
        std::vector<double> sorted(n);
        std::vector<std::size_t> slice(n);
        std::vector<std::size_t> inSlice(slices);
        std::vector<std::size_t> below(slices);
        std::vector<double> distance(slices);
        for (std::size_t c = 0; c < k; ++c) {
            for (std::size_t i = 0; i < n; ++i) {
                sorted[i] = columns[c][pick[i]];
            }
            std::sort(sorted.begin(), sorted.end());
            const std::vector<double> edges = QuantileEdges(sorted, slices);
            // Slice s holds q_s <= x < q_s+1; the last one q_S-1 <= x <= q_S, the largest value
            // included. Equal edges (ties in the sample) leave a slice empty.
            std::fill(inSlice.begin(), inSlice.end(), 0);
            for (std::size_t i = 0; i < n; ++i) {
                const double x = columns[c][pick[i]];
                slice[i] = static_cast<std::size_t>(
                    std::upper_bound(edges.begin() + 1, edges.end() - 1, x) - (edges.begin() + 1));
                ++inSlice[slice[i]];
            }
            // The largest gap between the slice's empirical distribution of the output and that
            // of all points, taken where both step: after the last of each run of equal values.
            std::fill(below.begin(), below.end(), 0);
            std::fill(distance.begin(), distance.end(), 0.0);
            for (std::size_t r = 0; r < n; ++r) {
                ++below[slice[byValue[r]]];
                if (r + 1 < n && values[pick[byValue[r + 1]]] == values[pick[byValue[r]]]) {
                    continue;
                }
                const double all = static_cast<double>(r + 1) / static_cast<double>(n);
                for (std::size_t s = 0; s < slices; ++s) {
                    if (inSlice[s] > 0) {
                        const double gap = std::fabs(
                            static_cast<double>(below[s]) / static_cast<double>(inSlice[s]) - all);
                        distance[s] = std::max(distance[s], gap);
                    }
                }
            }
            std::vector<double> held;
            for (std::size_t s = 0; s < slices; ++s) {
                if (inSlice[s] > 0) {
                    held.push_back(distance[s]);
                }
            }
            const std::array<double, 5> statistics = PawnStatistics(std::move(held));
            for (std::size_t i = 0; i < statistics.size(); ++i) {
                out[i * k + c] = statistics[i];
            }
        }
    };
    return Bootstrap(count, 5 * k, estimate, options, stop);
}

void CheckSlices(const SensitivityDesign& design, const SensitivityOptions& options) {
    if (design.slices < 1) {
        Refuse(options, "PAWN needs at least one slice");
    }
}

std::unique_ptr<SensitivityEstimator> MakePawn(const KeptSample& sample,
                                               const SensitivityOptions& options) {
    const std::uint64_t least = std::max<std::uint64_t>(2, sample.design.slices);
    if (sample.kept.size() < least) {
        Refuse(options, std::to_string(sample.kept.size()) + " of " +
                            std::to_string(sample.blocks) + " points kept: PAWN with " +
                            std::to_string(sample.design.slices) + " slices needs at least " +
                            std::to_string(least) + " points");
    }
    RefuseConstant(sample, options, "there is no distribution to compare");
    return std::make_unique<PawnEstimator>(sample);
}

SensitivityReport PawnReport(const SensitivityDesign& design) {
    using I = SensitivityIndex;
    SensitivityReport report;
    report.estimated = "PAWN indices (" + std::to_string(design.slices) + " slices)";
    report.title = "PAWN indices of ";
    report.columns = {{I::PawnMin},          {I::PawnMean}, {I::PawnMedian},
                      {I::PawnMedian, true}, {I::PawnMax},  {I::PawnCv}};
    report.convergence = {I::PawnMedian, I::PawnMax};
    report.chart = SensitivityChart::PawnBars;
    report.settings["slices"] = design.slices;
    return report;
}

}  // namespace

const SensitivityMethodEntry PawnMethod{.name = "pawn",
                                        .layout = "pawn",
                                        .blocks = "points",
                                        .setting = "slices",
                                        .blockRows = OnePointPerBlock,
                                        .checkSettings = CheckSlices,
                                        .make = MakePawn,
                                        .report = PawnReport};

}  // namespace orlimar
