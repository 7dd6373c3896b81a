// Regional sensitivity analysis (Monte Carlo filtering; Hornberger and Spear 1981) of any
// sample: which parameter ranges produce a regime.
//
// For an indicator value (every kept value 0 or 1: a comparison such as 'clusters>1', or
// faulted), each parameter's values are split into the runs where it holds and the others; per
// parameter the two-sample Kolmogorov-Smirnov distance between their empirical distributions
// (the largest gap, taken after each run of equal values) and the two-sample Cramer-von Mises
// statistic (Anderson 1962)
//   T = U / (n m (n + m)) - (4 n m - 1) / (6 (n + m)),
//   U = n sum_i (r_i - i)^2 + m sum_j (s_j - j)^2
// with r_i and s_j the ranks (ties their average) of the two sorted groups in the pooled sample,
// and the two counts n_holds and n_others. For a continuous value with B bins (the output-space
// variant, as the standard library computes it): the value is cut at its quantiles s / B (as PAWN
// cuts a parameter), bin b holding q_b-1 < y <= q_b (so the least value lies in none), and per bin
// and parameter T between the parameter's values in the bin and outside it (0 where either side
// is empty). There are no intervals: the statistics are given for the sample as it is.

#include <algorithm>
#include <cmath>
#include <numeric>

#include "model/number_text.h"
#include "sensitivity/estimator.h"

namespace orlimar {

namespace {

// The Kolmogorov-Smirnov distance and the Cramer-von Mises statistic between `a` and `b` (both
// sorted ascending, neither empty).
std::pair<double, double> TwoSampleStatistics(const std::vector<double>& a,
                                              const std::vector<double>& b) {
    const std::size_t n = a.size();
    const std::size_t m = b.size();
    const auto nd = static_cast<double>(n);
    const auto md = static_cast<double>(m);
    double ks = 0.0;
    double ua = 0.0;
    double ub = 0.0;
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < n || j < m) {
        // The next run of equal values in the pooled sample, from both groups.
        const double v = j == m || (i < n && a[i] <= b[j]) ? a[i] : b[j];
        const std::size_t i0 = i;
        const std::size_t j0 = j;
        while (i < n && a[i] == v) {
            ++i;
        }
        while (j < m && b[j] == v) {
            ++j;
        }
        // The run holds pooled ranks i0 + j0 + 1 .. i + j: its average.
        const double rank = static_cast<double>(i0 + j0 + 1 + i + j) / 2.0;
        for (std::size_t r = i0; r < i; ++r) {
            const double d = rank - static_cast<double>(r + 1);
            ua = ua + d * d;
        }
        for (std::size_t r = j0; r < j; ++r) {
            const double d = rank - static_cast<double>(r + 1);
            ub = ub + d * d;
        }
        ks = std::max(ks, std::fabs(static_cast<double>(i) / nd - static_cast<double>(j) / md));
    }
    const double u = nd * ua + md * ub;
    const double k = nd * md;
    const double pooled = nd + md;
    return {ks, u / (k * pooled) - (4.0 * k - 1.0) / (6.0 * pooled)};
}

class RsaEstimator : public AnySampleEstimator {
  public:
    explicit RsaEstimator(const KeptSample& sample)
        : AnySampleEstimator(sample, {SensitivityIndex::RsaKs, SensitivityIndex::RsaCvm,
                                      SensitivityIndex::RsaHolds, SensitivityIndex::RsaOthers}) {}

    std::vector<IndexSlot> Slots() const override {
        if (sample_.design.bins == 0) {
            return AnySampleEstimator::Slots();
        }
        std::vector<IndexSlot> slots;
        for (std::size_t bin = 0; bin < sample_.design.bins; ++bin) {
            for (std::size_t c = 0; c < columns_.size(); ++c) {
                slots.push_back({SensitivityIndex::RsaCvm, c, std::nullopt, bin + 1});
            }
        }
        return slots;
    }

    // Nothing when among the first `count` points one group is empty (or, with bins, the value
    // does not vary).
    std::optional<StepIndices> Estimate(std::size_t count, const SensitivityOptions& options,
                                        const std::atomic<bool>& stop) const override;

  private:
    // Compares each column's values where `inside` holds with the others: the KS distance into
    // `ks` (unless null) and the CvM statistic into `cvm`, each 0 where a side is empty.
    void Compare(const std::vector<bool>& inside, std::size_t count, double* ks, double* cvm) const;
};

void RsaEstimator::Compare(const std::vector<bool>& inside, std::size_t count, double* ks,
                           double* cvm) const {
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        std::vector<double> in;
        std::vector<double> out;
        for (std::size_t i = 0; i < count; ++i) {
            (inside[i] ? in : out).push_back(columns_[c][i]);
        }
        std::sort(in.begin(), in.end());
        std::sort(out.begin(), out.end());
        const auto [distance, statistic] =
            in.empty() || out.empty() ? std::pair{0.0, 0.0} : TwoSampleStatistics(in, out);
        if (ks != nullptr) {
            ks[c] = distance;
        }
        cvm[c] = statistic;
    }
}

std::optional<StepIndices> RsaEstimator::Estimate(std::size_t count, const SensitivityOptions&,
                                                  const std::atomic<bool>& stop) const {
    if (stop.load()) {
        return std::nullopt;
    }
    const std::size_t k = columns_.size();
    const std::vector<double>& values = sample_.values;
    const std::size_t bins = sample_.design.bins;
    std::vector<double> estimates;
    std::vector<bool> inside(count);
    if (bins == 0) {
        std::size_t holds = 0;
        for (std::size_t i = 0; i < count; ++i) {
            inside[i] = values[i] == 1.0;
            holds += inside[i] ? 1 : 0;
        }
        if (holds == 0 || holds == count) {
            return std::nullopt;
        }
        estimates.resize(4 * k);
        Compare(inside, count, estimates.data(), estimates.data() + k);
        std::fill(estimates.begin() + 2 * k, estimates.begin() + 3 * k, static_cast<double>(holds));
        std::fill(estimates.begin() + 3 * k, estimates.end(), static_cast<double>(count - holds));
    } else {
        if (ConstantUpTo(sample_, count)) {
            return std::nullopt;
        }
        std::vector<double> sorted(values.begin(), values.begin() + count);
        std::sort(sorted.begin(), sorted.end());
        const std::vector<double> edges = QuantileEdges(sorted, bins);
        estimates.resize(bins * k);
        for (std::size_t bin = 0; bin < bins; ++bin) {
            for (std::size_t i = 0; i < count; ++i) {
                inside[i] = edges[bin] < values[i] && values[i] <= edges[bin + 1];
            }
            Compare(inside, count, nullptr, estimates.data() + bin * k);
        }
    }
    StepIndices step;
    step.estimates = std::move(estimates);
    step.halfWidths.assign(step.estimates.size(), std::nullopt);
    return step;
}

std::unique_ptr<SensitivityEstimator> MakeRsa(const KeptSample& sample,
                                              const SensitivityOptions& options) {
    if (sample.design.bins > 0) {
        RefuseConstant(sample, options, "there are no bins to compare");
        return std::make_unique<RsaEstimator>(sample);
    }
    std::size_t holds = 0;
    for (std::size_t i = 0; i < sample.values.size(); ++i) {
        const double v = sample.values[i];
        if (v != 0.0 && v != 1.0) {
            Refuse(options, options.value + " is " +
                                ShortestRoundTrip(std::ldexp(v, -sample.exponent)) + " at " +
                                PointName(sample.kept[i]) +
                                ": rsa compares the runs where an indicator (0 or 1) holds "
                                "with the others; give a comparison such as 'clusters>1' or "
                                "faulted, or bins for the output-space variant");
        }
        holds += v == 1.0 ? 1 : 0;
    }
    if (holds == 0 || holds == sample.values.size()) {
        Refuse(options, options.value + " is " + (holds == 0 ? "0" : "1") +
                            " at every point kept: there are no two groups to compare");
    }
    return std::make_unique<RsaEstimator>(sample);
}

SensitivityReport RsaReport(const SensitivityDesign& design) {
    using I = SensitivityIndex;
    SensitivityReport report;
    report.title = "Regional sensitivity of ";
    report.intervals = false;
    if (design.bins == 0) {
        report.estimated = "regional sensitivity (where it holds against the others)";
        report.columns = {{I::RsaKs}, {I::RsaCvm}, {I::RsaHolds}, {I::RsaOthers}};
        report.convergence = {I::RsaKs, I::RsaCvm};
        report.chart = SensitivityChart::Regions;
    } else {
        report.estimated =
            "regional sensitivity (" + std::to_string(design.bins) + " bins of the value)";
        report.perBin = I::RsaCvm;
        report.noChart =
            "rsa draws the regions of an indicator; a value cut into bins has no picture";
        report.settings["bins"] = design.bins;
    }
    return report;
}

}  // namespace

const SensitivityMethodEntry RsaMethod{.name = "rsa",
                                       .layout = "rsa",
                                       .blocks = "points",
                                       .setting = "bins",
                                       .blockRows = OnePointPerBlock,
                                       .make = MakeRsa,
                                       .report = RsaReport};

}  // namespace orlimar
