// RBD-FAST first-order indices of any sample (Tarantola, Gatelli and Mara 2006; for given data
// Plischke 2010), as the standard library computes them.
//
// Of N points and a parameter: the points sorted by the parameter (equal values in their order),
// then reordered as the sorted ones at even places followed by those at odd places backwards, so
// that the parameter rises and falls once along the sample, as a search curve would move it. Of
// the output y in that order, with its mean taken off, F_k = sum_t y_t e^(-2 pi i k t / N); its
// one-sided periodogram P_k = c_k |F_k|^2 (c_k = 2, 1 at k = N/2), whose sum over k = 1 .. N/2 is
// N sum_t y_t^2 (Parseval). Then
//   S1 = sum_{k=1..M} P_k / (N sum_t y_t^2),   corrected  S1 - l / (1 - l) (1 - S1),  l = 2M / N
// with M the harmonics (--harmonics). A resample draws N/2 points (rounded down) with
// replacement and is corrected for its own size; z sd(S1_r) is the half-width. A resample whose
// output does not vary has S1 0 before the correction. The correction needs l < 1 for the
// resamples too, so N/2 > 2M: at least 4M + 2 points.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

#include "model/correct_maths.h"
#include "model/number_text.h"
#include "sensitivity/estimator.h"

namespace orlimar {

namespace {

// The fewest points the estimate and its resamples of half the points can correct for M harmonics.
std::uint64_t LeastPoints(std::uint64_t harmonics) {
    return 4 * harmonics + 2;
}

// cos and sin of 2 pi r / n for r = 0 .. n - 1.
struct Twiddles {
    std::vector<double> cos;
    std::vector<double> sin;
};

Twiddles TwiddlesOf(std::size_t n) {
    Twiddles t;
    for (std::size_t r = 0; r < n; ++r) {
        const double angle =
            2.0 * std::numbers::pi * static_cast<double>(r) / static_cast<double>(n);
        t.cos.push_back(cr::Cos(angle));
        t.sin.push_back(cr::Sin(angle));
    }
    return t;
}

// The corrected first-order index of the output `y` taken in the search-curve order of `x`.
double FirstOrder(const std::vector<double>& x, const std::vector<double>& y, std::size_t harmonics,
                  const Twiddles& twiddles) {
    const std::size_t n = y.size();
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return x[a] < x[b]; });
    std::vector<double> curve;
    for (std::size_t i = 0; i < n; i += 2) {
        curve.push_back(y[order[i]]);
    }
    for (std::size_t i = n - 1 - n % 2; i < n; i -= 2) {
        curve.push_back(y[order[i]]);
    }
    double sum = 0.0;
    for (const double v : curve) {
        sum = sum + v;
    }
    const double mean = sum / static_cast<double>(n);
    double squares = 0.0;
    for (double& v : curve) {
        v = v - mean;
        squares = squares + v * v;
    }
    const double lambda = 2.0 * static_cast<double>(harmonics) / static_cast<double>(n);
    double s1 = 0.0;
    if (squares > 0.0) {
        double part = 0.0;
        for (std::size_t k = 1; k <= harmonics && k <= n / 2; ++k) {
            double re = 0.0;
            double im = 0.0;
            for (std::size_t t = 0; t < n; ++t) {
                const std::size_t r = k * t % n;
                re = re + curve[t] * twiddles.cos[r];
                im = im - curve[t] * twiddles.sin[r];
            }
            const double weight = 2 * k == n ? 1.0 : 2.0;
            part = part + weight * (re * re + im * im);
        }
        s1 = part / (static_cast<double>(n) * squares);
    }
    return s1 - lambda / (1.0 - lambda) * (1.0 - s1);
}

class RbdFastEstimator : public AnySampleEstimator {
  public:
    explicit RbdFastEstimator(const KeptSample& sample)
        : AnySampleEstimator(sample, {SensitivityIndex::S1}) {}

    // So that the correction's l stays below 1, in the resamples too.
    std::uint64_t LeastBlocks() const override { return LeastPoints(sample_.design.harmonics); }

    // Nothing when the first `count` points' output does not vary.
    std::optional<StepIndices> Estimate(std::size_t count, const SensitivityOptions& options,
                                        const std::atomic<bool>& stop) const override;
};

std::optional<StepIndices> RbdFastEstimator::Estimate(std::size_t count,
                                                      const SensitivityOptions& options,
                                                      const std::atomic<bool>& stop) const {
    if (ConstantUpTo(sample_, count)) {
        return std::nullopt;
    }
    const std::size_t k = columns_.size();
    const std::size_t harmonics = sample_.design.harmonics;
    const Twiddles whole = TwiddlesOf(count);
    const Twiddles half = TwiddlesOf(count / 2);
    const BlockEstimator estimate = [&](const std::vector<std::size_t>& pick, double* out) {
        std::vector<double> x(pick.size());
        std::vector<double> y(pick.size());
        for (std::size_t i = 0; i < pick.size(); ++i) {
            y[i] = sample_.values[pick[i]];
        }
        for (std::size_t c = 0; c < k; ++c) {
            for (std::size_t i = 0; i < pick.size(); ++i) {
                x[i] = columns_[c][pick[i]];
            }
            out[c] = FirstOrder(x, y, harmonics, pick.size() == count ? whole : half);
        }
    };
    return Bootstrap(count, k, estimate, options, stop, nullptr, count / 2);
}

void CheckHarmonics(const SensitivityDesign& design, const SensitivityOptions& options) {
    if (design.harmonics < 1) {
        Refuse(options, "RBD-FAST needs at least one harmonic");
    }
}

std::unique_ptr<SensitivityEstimator> MakeRbdFast(const KeptSample& sample,
                                                  const SensitivityOptions& options) {
    const std::uint64_t least = LeastPoints(sample.design.harmonics);
    if (sample.kept.size() < least) {
        Refuse(options, std::to_string(sample.kept.size()) + " of " +
                            std::to_string(sample.blocks) + " points kept: RBD-FAST with " +
                            std::to_string(sample.design.harmonics) + " harmonics needs at least " +
                            std::to_string(least) + " points (its resamples take half of them)");
    }
    RefuseConstant(sample, options, "there is no variance to apportion");
    return std::make_unique<RbdFastEstimator>(sample);
}

SensitivityReport RbdFastReport(const SensitivityDesign& design) {
    using I = SensitivityIndex;
    SensitivityReport report;
    report.estimated =
        "RBD-FAST first-order indices (" + std::to_string(design.harmonics) + " harmonics)";
    report.title = "RBD-FAST indices of ";
    report.columns = {{I::S1}, {I::S1, true}};
    report.convergence = {I::S1};
    report.chart = SensitivityChart::FirstOrderBars;
    report.settings["harmonics"] = design.harmonics;
    return report;
}

}  // namespace

const SensitivityMethodEntry RbdFastMethod{.name = "rbd-fast",
                                           .layout = "rbd-fast",
                                           .blocks = "points",
                                           .setting = "harmonics",
                                           .blockRows = OnePointPerBlock,
                                           .checkSettings = CheckHarmonics,
                                           .make = MakeRbdFast,
                                           .report = RbdFastReport};

}  // namespace orlimar
