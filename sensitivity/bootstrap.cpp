/*
 * Turns an estimator that works on any list of block indices into point estimates with confidence
 * half-widths. Bootstrap runs it once on all blocks and then on random draws of them, storing one
 * row of estimates per resample. SpreadOf reduces those rows to a standard deviation per estimate,
 * and ConfidenceFactor supplies the multiplier that makes it a half-width.
 */
#include <cmath>
#include <numbers>
#include <numeric>
#include <utility>

#include "model/correct_maths.h"
#include "model/normal_quantile.h"
#include "model/number_text.h"
#include "model/uniform_source.h"
#include "sensitivity/estimator.h"

namespace orlimar {

std::vector<double> SpreadOf(const std::vector<double>& resampled, std::size_t count,
                             std::vector<double>* means) {
    // Six numbers with count 2 are three resamples; estimate 1 then sits at positions 1, 3 and 5.
    const std::size_t resamples = resampled.size() / count;
    std::vector<double> spread(count);
    for (std::size_t e = 0; e < count; ++e) {
        double sum = 0.0;
        for (std::size_t r = 0; r < resamples; ++r) {
            sum = sum + resampled[r * count + e];
        }
        const double mean = sum / static_cast<double>(resamples);
        if (means != nullptr) {
            // Appends, so the caller passes an empty vector to have means[e] belong to estimate e.
            means->push_back(mean);
        }
        double squares = 0.0;
        for (std::size_t r = 0; r < resamples; ++r) {
            const double d = resampled[r * count + e] - mean;
            squares = squares + d * d;
        }
        // The divisor needs at least two resamples.
        spread[e] = std::sqrt(squares / static_cast<double>(resamples - 1));
    }
    return spread;
}

double ConfidenceFactor(const SensitivityOptions& options) {
    // The interval is two-sided: a level of 0.95 leaves 0.025 in each tail, so the quantile is
    // taken at 0.975, about 1.96.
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
    // The identity pick, each block once in order, gives the point estimates, whatever `drawn` is.
    std::vector<std::size_t> pick(blocks);
    std::iota(pick.begin(), pick.end(), std::size_t{0});
    StepIndices step;
    step.estimates.resize(count);
    estimate(pick, step.estimates.data());
    pick.resize(drawn > 0 ? drawn : blocks);
    // One source runs through all resamples, so their order decides which draws each gets.
    SeededSource source(options.seed);
    std::vector<double> resampled(options.resamples * count);
    for (std::uint64_t r = 0; r < options.resamples; ++r) {
        if (stop.load()) {
            return std::nullopt;
        }
        // Every entry is overwritten, so blocks may repeat within a resample and nothing carries
        // over from the previous one.
        for (std::size_t& chosen : pick) {
            chosen = static_cast<std::size_t>(Below(source, blocks));
        }
        estimate(pick, resampled.data() + r * count);
    }
    // Must come before the move below, which empties `resampled`.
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

}  // namespace orlimar
