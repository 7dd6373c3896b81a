#include <cmath>
#include <numbers>
#include <numeric>
#include <utility>

#include "model/correct_maths.h"
#include "model/number_text.h"
#include "model/uniform_source.h"
#include "sensitivity/estimator.h"

namespace orlimar {

std::vector<double> SpreadOf(const std::vector<double>& resampled, std::size_t count,
                             std::vector<double>* means) {
    const std::size_t resamples = resampled.size() / count;
    std::vector<double> spread(count);
    for (std::size_t e = 0; e < count; ++e) {
        double sum = 0.0;
        for (std::size_t r = 0; r < resamples; ++r) {
            sum = sum + resampled[r * count + e];
        }
        const double mean = sum / static_cast<double>(resamples);
        if (means != nullptr) {
            means->push_back(mean);
        }
        double squares = 0.0;
        for (std::size_t r = 0; r < resamples; ++r) {
            const double d = resampled[r * count + e] - mean;
            squares = squares + d * d;
        }
        spread[e] = std::sqrt(squares / static_cast<double>(resamples - 1));
    }
    return spread;
}

double ConfidenceFactor(const SensitivityOptions& options) {
    const double z = NormalQuantile(0.5 + options.confidence / 2.0);
    if (!std::isfinite(z)) {
        // The largest double below 1: half of it past 0.5 rounds to 1, whose quantile is infinite.
        Refuse(options, "a confidence level of " + ShortestRoundTrip(options.confidence) +
                            " is too close to 1: its intervals would be infinite");
    }
    return z;
}

std::optional<StepIndices> Bootstrap(std::size_t blocks, std::size_t count,
                                     const BlockEstimator& estimate,
                                     const SensitivityOptions& options,
                                     const std::atomic<bool>& stop, std::vector<double>* draws,
                                     std::size_t drawn) {
    std::vector<std::size_t> pick(blocks);
    std::iota(pick.begin(), pick.end(), std::size_t{0});
    StepIndices step;
    step.estimates.resize(count);
    estimate(pick, step.estimates.data());
    pick.resize(drawn > 0 ? drawn : blocks);
    SeededSource source(options.seed);
    std::vector<double> resampled(options.resamples * count);
    for (std::uint64_t r = 0; r < options.resamples; ++r) {
        if (stop.load()) {
            return std::nullopt;
        }
        for (std::size_t& chosen : pick) {
            chosen = static_cast<std::size_t>(Below(source, blocks));
        }
        estimate(pick, resampled.data() + r * count);
    }
    const std::vector<double> spread = SpreadOf(resampled, count, nullptr);
    const double z = ConfidenceFactor(options);
    if (draws != nullptr) {
        *draws = std::move(resampled);
    }
    for (const double s : spread) {
        step.halfWidths.emplace_back(z * s);
    }
    return step;
}

double NormalQuantile(double p) {
    // The upper half by symmetry: 1 - p is exact there, and the lower tail's probabilities are
    // small numbers that erfc gives to full precision.
    if (p > 0.5) {
        return -NormalQuantile(1.0 - p);
    }
    // Acklam's rational approximation (relative error below 1.2e-9), then one step of Halley's
    // method on the exact normal distribution, which brings it to the precision of erfc.
    constexpr double a[] = {-3.969683028665376e+01, 2.209460984245205e+02,  -2.759285104469687e+02,
                            1.383577518672690e+02,  -3.066479806614716e+01, 2.506628277459239e+00};
    constexpr double b[] = {-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02,
                            6.680131188771972e+01, -1.328068155288572e+01};
    constexpr double c[] = {-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
                            -2.549732539343734e+00, 4.374664141464968e+00,  2.938163982698783e+00};
    constexpr double d[] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                            3.754408661907416e+00};
    constexpr double low = 0.02425;
    double x = 0.0;
    if (p < low) {
        const double q = std::sqrt(-2.0 * cr::Log(p));
        x = (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
            ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1.0);
    } else {
        const double q = p - 0.5;
        const double r = q * q;
        x = (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
            (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1.0);
    }
    const double e = 0.5 * cr::Erfc(-x / std::sqrt(2.0)) - p;
    const double u = e * std::sqrt(2.0 * std::numbers::pi) * cr::Exp(x * x / 2.0);
    return x - u / (1.0 + x * u / 2.0);
}

}  // namespace orlimar
