// The delta moment-independent index of any sample (Borgonovo 2007), by Plischke's estimator
// (Plischke, Borgonovo and Smith 2013), and the first-order index from the same classes.
//
// Of N points: the output's density f_Y is a Gaussian kernel density with Silverman's bandwidth
// h = (3N/4)^(-1/5) sd(Y) (ddof 1), evaluated on G = 100 points y_0 .. y_99 from min Y to max Y
// (y_g = min Y + g (max Y - min Y) / 99, the last max Y itself). A parameter's points are cut into
// M classes by their ranks (ties by their order): class j holds ranks r with m_j < r <= m_j+1,
// m_j = j N / M, M = min(ceil(N^(2 / (7 + tanh((1500 - N) / 500)))), 48). Then
//   delta = sum_j n_j / (2N) * trapz(|f_Y - f_Y|j|)
// with f_Y|j the class's kernel density on the same points and bandwidth rule (|f_Y| where the
// class's output does not vary), trapz the trapezoidal rule over y_0 .. y_99, and
//   S1 = sum_j n_j / N (mean(Y|j) - mean Y)^2 / var Y          (var with ddof 0).
// A resample draws N points with replacement and keeps the grid and the class edges; its delta
// d_r gives the bias-reduced value mean(2 delta - d_r) and delta's half-width z sd(2 delta - d_r);
// S1's half-width is z sd(S1_r). A resample whose output does not vary has delta and S1 0.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <utility>

#include "model/correct_maths.h"
#include "sensitivity/estimator.h"

namespace orlimar {

namespace {

constexpr std::size_t GridPoints = 100;

// From the correctly rounded exponential; only the class count depends on it.
double Tanh(double x) {
    if (x < 0.0) {
        return -Tanh(-x);
    }
    const double e = cr::Exp(-2.0 * x);
    return (1.0 - e) / (1.0 + e);
}

// The classes of a sample of n points.
std::size_t ClassCount(std::size_t n) {
    const auto nd = static_cast<double>(n);
    const double exponent = 2.0 / (7.0 + Tanh((1500.0 - nd) / 500.0));
    return static_cast<std::size_t>(std::min(std::ceil(cr::Pow(nd, exponent)), 48.0));
}

// The mean of `values` and the sum of their squared deviations from it, in their order.
std::pair<double, double> MeanAndSquares(const std::vector<double>& values) {
    double sum = 0.0;
    for (const double v : values) {
        sum = sum + v;
    }
    const double mean = sum / static_cast<double>(values.size());
    double squares = 0.0;
    for (const double v : values) {
        const double d = v - mean;
        squares = squares + d * d;
    }
    return {mean, squares};
}

// The Gaussian kernel density of `values` (which vary) on `grid`, into `out`.
void KernelDensity(const std::vector<double>& values, const std::vector<double>& grid,
                   std::vector<double>& out) {
    const auto n = static_cast<double>(values.size());
    const double squares = MeanAndSquares(values).second;
    const double h = cr::Pow(n * 3.0 / 4.0, -0.2) * std::sqrt(squares / (n - 1.0));
    const double norm = n * h * std::sqrt(2.0 * std::numbers::pi);
    for (std::size_t g = 0; g < grid.size(); ++g) {
        double density = 0.0;
        for (const double v : values) {
            const double u = (grid[g] - v) / h;
            density = density + cr::Exp(-0.5 * (u * u));
        }
        out[g] = density / norm;
    }
}

bool Varies(const std::vector<double>& values) {
    return std::any_of(values.begin(), values.end(), [&](double v) { return v != values.front(); });
}

double Trapezoid(const std::vector<double>& f, const std::vector<double>& grid) {
    double sum = 0.0;
    for (std::size_t g = 0; g + 1 < grid.size(); ++g) {
        sum = sum + (grid[g + 1] - grid[g]) * (f[g + 1] + f[g]) / 2.0;
    }
    return sum;
}

class DeltaEstimator : public AnySampleEstimator {
  public:
    explicit DeltaEstimator(const KeptSample& sample)
        : AnySampleEstimator(sample, {SensitivityIndex::Delta, SensitivityIndex::DeltaBiasReduced,
                                      SensitivityIndex::S1}) {}

    // Nothing when the first `count` points' output does not vary.
    std::optional<StepIndices> Estimate(std::size_t count, const SensitivityOptions& options,
                                        const std::atomic<bool>& stop) const override;
};

std::optional<StepIndices> DeltaEstimator::Estimate(std::size_t count,
                                                    const SensitivityOptions& options,
                                                    const std::atomic<bool>& stop) const {
    if (ConstantUpTo(sample_, count)) {
        return std::nullopt;
    }
    const std::size_t k = columns_.size();
    const std::vector<double>& values = sample_.values;
    const auto low = std::min_element(values.begin(), values.begin() + count);
    const auto high = std::max_element(values.begin(), values.begin() + count);
    std::vector<double> grid(GridPoints);
    const double spacing = (*high - *low) / static_cast<double>(GridPoints - 1);
    for (std::size_t g = 0; g < GridPoints; ++g) {
        grid[g] = *low + static_cast<double>(g) * spacing;
    }
    grid.back() = *high;
    const std::size_t classes = ClassCount(count);
    std::vector<double> edges(classes + 1);
    const double width = static_cast<double>(count) / static_cast<double>(classes);
    for (std::size_t j = 0; j < classes; ++j) {
        edges[j] = static_cast<double>(j) * width;
    }
    edges.back() = static_cast<double>(count);

    const BlockEstimator estimate = [&](const std::vector<std::size_t>& pick, double* out) {
        const std::size_t n = pick.size();
        const auto nd = static_cast<double>(n);
        std::vector<double> y(n);
        for (std::size_t i = 0; i < n; ++i) {
            y[i] = values[pick[i]];
        }
        if (!Varies(y)) {
            std::fill(out, out + 2 * k, 0.0);
            return;
        }
        std::vector<double> density(GridPoints);
        KernelDensity(y, grid, density);
        const auto [mean, squares] = MeanAndSquares(y);
        const double variance = squares / nd;
        std::vector<std::size_t> byValue(n);
        std::vector<std::size_t> classOf(n);
        std::vector<double> inClass;
        std::vector<double> classDensity(GridPoints);
        std::vector<double> gap(GridPoints);
        for (std::size_t c = 0; c < k; ++c) {
            // Ordinal ranks: equal values in the order they were drawn.
            std::iota(byValue.begin(), byValue.end(), std::size_t{0});
            std::stable_sort(byValue.begin(), byValue.end(), [&](std::size_t a, std::size_t b) {
                return columns_[c][pick[a]] < columns_[c][pick[b]];
            });
            std::size_t j = 0;
            for (std::size_t r = 0; r < n; ++r) {
                const auto rank = static_cast<double>(r + 1);
                while (!(rank <= edges[j + 1])) {
                    ++j;
                }
                classOf[byValue[r]] = j;
            }
            double delta = 0.0;
            double between = 0.0;
            for (std::size_t cls = 0; cls < classes; ++cls) {
                inClass.clear();
                for (std::size_t i = 0; i < n; ++i) {
                    if (classOf[i] == cls) {
                        inClass.push_back(y[i]);
                    }
                }
                if (inClass.empty()) {
                    continue;
                }
                const auto nm = static_cast<double>(inClass.size());
                if (Varies(inClass)) {
                    KernelDensity(inClass, grid, classDensity);
                    for (std::size_t g = 0; g < GridPoints; ++g) {
                        gap[g] = std::fabs(density[g] - classDensity[g]);
                    }
                } else {
                    for (std::size_t g = 0; g < GridPoints; ++g) {
                        gap[g] = std::fabs(density[g]);
                    }
                }
                delta = delta + nm / (2.0 * nd) * Trapezoid(gap, grid);
                double classSum = 0.0;
                for (const double v : inClass) {
                    classSum = classSum + v;
                }
                const double d = classSum / nm - mean;
                between = between + nm / nd * (d * d);
            }
            out[c] = delta;
            out[k + c] = between / variance;
        }
    };
    std::vector<double> draws;
    std::optional<StepIndices> both = Bootstrap(count, 2 * k, estimate, options, stop, &draws);
    if (!both) {
        return std::nullopt;
    }
    // The bias-reduced values 2 delta - d_r, resample after resample.
    for (std::size_t r = 0; r < options.resamples; ++r) {
        for (std::size_t c = 0; c < k; ++c) {
            draws[r * k + c] = 2.0 * both->estimates[c] - draws[r * 2 * k + c];
        }
    }
    draws.resize(options.resamples * k);
    std::vector<double> reduced;
    const std::vector<double> spread = SpreadOf(draws, k, &reduced);
    const double z = ConfidenceFactor(options);
    StepIndices step;
    for (std::size_t c = 0; c < k; ++c) {
        step.estimates.push_back(both->estimates[c]);
        step.halfWidths.emplace_back(z * spread[c]);
    }
    for (std::size_t c = 0; c < k; ++c) {
        step.estimates.push_back(reduced[c]);
        step.halfWidths.emplace_back(z * spread[c]);
    }
    for (std::size_t c = 0; c < k; ++c) {
        step.estimates.push_back(both->estimates[k + c]);
        step.halfWidths.push_back(both->halfWidths[k + c]);
    }
    return step;
}

std::unique_ptr<SensitivityEstimator> MakeDelta(const KeptSample& sample,
                                                const SensitivityOptions& options) {
    RefuseConstant(sample, options, "there is no distribution to compare");
    return std::make_unique<DeltaEstimator>(sample);
}

SensitivityReport DeltaReport(const SensitivityDesign&) {
    using I = SensitivityIndex;
    SensitivityReport report;
    report.estimated = "delta moment-independent and first-order indices";
    report.title = "Delta indices of ";
    report.columns = {{I::Delta}, {I::DeltaBiasReduced}, {I::Delta, true}, {I::S1}, {I::S1, true}};
    report.convergence = {I::Delta, I::S1};
    report.chart = SensitivityChart::DeltaBars;
    return report;
}

}  // namespace

const SensitivityMethodEntry DeltaMethod{.name = "delta",
                                         .layout = "delta",
                                         .blocks = "points",
                                         .blockRows = OnePointPerBlock,
                                         .make = MakeDelta,
                                         .report = DeltaReport};

}  // namespace orlimar
