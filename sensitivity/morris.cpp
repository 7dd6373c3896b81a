// Morris elementary effects: the effect of parameter i in a trajectory is
// (y(x + delta e_i) - y(x)) / delta with delta = P / (2 (P - 1)) in units of the range; mu and
// mu_star are the mean of the effects and of their absolute values, sigma their standard deviation
// (ddof 1); only mu_star has a bootstrap interval.

#include <cmath>

#include "model/number_text.h"
#include "runner/designs.h"
#include "sensitivity/estimator.h"

namespace orlimar {

namespace {

// The design column in which point `to` differs from point `from`; fails unless it is exactly one.
std::size_t MovedColumn(const SensitivityDesign& design,
                        const std::vector<SensitivityPoint>& points, std::size_t from,
                        std::size_t to, const SensitivityOptions& options) {
    // Empty until a difference is found, which keeps "none yet" apart from column 0.
    std::optional<std::size_t> moved;
    for (std::size_t column = 0; column < design.parameters.size(); ++column) {
        // Two index spaces: column counts the design's parameters, param is that parameter's place
        // in a point's params. The result is a column.
        const std::size_t param = design.parameters[column];
        // The comparison is exact, so even a difference in the last bit counts as a move.
        if (points[to].params[param] == points[from].params[param]) {
            continue;
        }
        if (moved) {
            Refuse(options, PointName(to) + " moves " + ParameterKey(design.parameters[*moved]) +
                                " and " + ParameterKey(param) + " from " + PointName(from) +
                                ": a morris trajectory moves one parameter per step");
        }
        moved = column;
    }
    // The dereference below relies on Refuse not returning.
    if (!moved) {
        Refuse(options, PointName(to) + " is " + PointName(from) +
                            " again: a morris trajectory moves one parameter per step");
    }
    return *moved;
}

// Each trajectory moves every parameter once, by delta of its range when the ranges are known.
void CheckMorrisLayout(const SensitivityDesign& design, const std::vector<SensitivityPoint>& points,
                       const SensitivityOptions& options) {
    const std::size_t k = design.parameters.size();
    const double delta = MorrisDelta(design.levels);
    // A trajectory is k + 1 consecutive points: with k = 3, points 0 to 3, then 4 to 7. The number
    // of points must be a multiple of k + 1, or the last trajectory would read past the end.
    for (std::size_t first = 0; first < points.size(); first += k + 1) {
        std::vector<bool> moved(k, false);
        for (std::size_t step = 0; step < k; ++step) {
            const std::size_t from = first + step;
            const std::size_t column = MovedColumn(design, points, from, from + 1, options);
            const std::size_t param = design.parameters[column];
            // k steps that move k different columns cover every column, so refusing a repeat is
            // enough to show that none is left out.
            if (moved[column]) {
                Refuse(options, PointName(from + 1) + " moves " + ParameterKey(param) +
                                    " a second time in its trajectory: a morris trajectory moves "
                                    "every parameter once");
            }
            moved[column] = true;
            // Without ranges there is no width to measure the step against; the checks on which
            // parameter moves have still been made.
            if (design.ranges.empty()) {
                continue;
            }
            const auto [low, high] = design.ranges[column];
            const double width = high - low;
            const double distance =
                std::fabs(points[from + 1].params[param] - points[from].params[param]);
            // The tolerance is relative to the width. With 4 levels delta is 4 / 6, so over the
            // range 0:10 a step must be 6.667 up or down, to within 1e-8. Written as a negated <=
            // so that a NaN distance is refused too.
            if (!(std::fabs(distance - delta * width) <= 1e-9 * width)) {
                Refuse(options, PointName(from + 1) + " moves " + ParameterKey(param) + " by " +
                                    ShortestRoundTrip(distance) + ", not delta (B - A) = " +
                                    ShortestRoundTrip(delta * width) + " for " +
                                    std::to_string(design.levels) + " levels and the range " +
                                    ShortestRoundTrip(low) + ":" + ShortestRoundTrip(high));
            }
        }
    }
}

// The effects (y(x + delta e_i) - y(x)) / delta of the kept trajectories, k per trajectory in
// design column order.
std::vector<double> ElementaryEffects(const KeptSample& sample, const SensitivityOptions& options) {
    const SensitivityDesign& design = sample.design;
    const std::size_t k = design.parameters.size();
    const double delta = MorrisDelta(design.levels);
    std::vector<double> effects(sample.kept.size() * k);
    for (std::size_t t = 0; t < sample.kept.size(); ++t) {
        // points holds all trajectories but values only the kept ones, so points are indexed
        // through kept[t] and values by t. With k = 2 and kept = {0, 2}, t = 1 reads points from 6
        // and values from 3.
        const std::size_t first = sample.kept[t] * (k + 1);
        for (std::size_t step = 0; step < k; ++step) {
            const std::size_t from = first + step;
            const std::size_t column = MovedColumn(design, sample.points, from, from + 1, options);
            const std::size_t param = design.parameters[column];
            // On a downward step the later point is the lower one, so the difference is turned
            // round to keep the effect that of an increase. With delta 2/3, an output going from 5
            // to 2 on a step down gives (5 - 2) / (2/3) = 4.5.
            const bool up =
                sample.points[from + 1].params[param] > sample.points[from].params[param];
            const double before = sample.values[t * (k + 1) + step];
            const double after = sample.values[t * (k + 1) + step + 1];
            // Stored by column, not by step, since trajectories may move their parameters in
            // different orders. Each cell is filled once provided that the layout passes
            // CheckMorrisLayout; a column that never moved would keep the 0 it started with.
            effects[t * k + column] = (up ? after - before : before - after) / delta;
        }
    }
    return effects;
}

// Works out the effects once, on construction, so that Estimate can be called for growing numbers
// of trajectories and only reads them.
class MorrisEstimator : public SensitivityEstimator {
  public:
    MorrisEstimator(const KeptSample& sample, const SensitivityOptions& options)
        : k_(sample.design.parameters.size()),
          exponent_(sample.exponent),
          effects_(ElementaryEffects(sample, options)) {}

    // The order is that of the estimates in Estimate: k of mu, k of mu_star, k of sigma. With k =
    // 2, slot 3 is mu_star of column 1. Change both together.
    std::vector<IndexSlot> Slots() const override {
        std::vector<IndexSlot> slots;
        for (const SensitivityIndex index :
             {SensitivityIndex::Mu, SensitivityIndex::MuStar, SensitivityIndex::Sigma}) {
            for (std::size_t c = 0; c < k_; ++c) {
                slots.push_back({index, c, std::nullopt, std::nullopt});
            }
        }
        return slots;
    }

    // mu, mu_star and sigma of each parameter from the first `blocks` trajectories' effects;
    // mu_star's half-width by bootstrap.
    std::optional<StepIndices> Estimate(std::size_t blocks, const SensitivityOptions& options,
                                        const std::atomic<bool>& stop) const override;

  private:
    std::size_t k_;
    // The power of two by which the sample's values were scaled; Estimate takes it off again.
    int exponent_;
    std::vector<double> effects_;  // one row of k per trajectory
};

// Needs blocks to be at least 2, since sigma divides by blocks - 1, and no more than the number of
// kept trajectories, since effects_ has one row for each.
std::optional<StepIndices> MorrisEstimator::Estimate(std::size_t blocks,
                                                     const SensitivityOptions& options,
                                                     const std::atomic<bool>& stop) const {
    const std::size_t k = k_;
    const std::vector<double>& effects = effects_;
    const auto nd = static_cast<double>(blocks);
    std::vector<double> estimates(3 * k);
    for (std::size_t c = 0; c < k; ++c) {
        double sum = 0.0;
        double absolute = 0.0;
        for (std::size_t t = 0; t < blocks; ++t) {
            // Signed effects can cancel where absolute ones cannot: 3 and -3 give mu 0, mu_star 3
            // and sigma sqrt(18 / 1) = 4.243.
            sum = sum + effects[t * k + c];
            absolute = absolute + std::fabs(effects[t * k + c]);
        }
        const double mu = sum / nd;
        double squares = 0.0;
        for (std::size_t t = 0; t < blocks; ++t) {
            const double d = effects[t * k + c] - mu;
            squares = squares + d * d;
        }
        estimates[c] = mu;
        estimates[k + c] = absolute / nd;
        estimates[2 * k + c] = std::sqrt(squares / (nd - 1.0));
    }
    // Resamples whole trajectories: pick lists rows of effects, and a row listed twice counts
    // twice. Writes k values, one a column.
    const BlockEstimator muStar = [&](const std::vector<std::size_t>& pick, double* out) {
        for (std::size_t c = 0; c < k; ++c) {
            double absolute = 0.0;
            for (const std::size_t t : pick) {
                absolute = absolute + std::fabs(effects[t * k + c]);
            }
            out[c] = absolute / static_cast<double>(pick.size());
        }
    };
    const std::optional<StepIndices> conf = Bootstrap(blocks, k, muStar, options, stop);
    // With no bootstrap result, the estimates above are dropped as well, so a caller never gets
    // them without their interval.
    if (!conf) {
        return std::nullopt;
    }
    // Effects were scaled with the values; mu, mu_star and sigma scale back exactly.
    const auto back = [&](double x) { return std::ldexp(x, -exponent_); };
    StepIndices step;
    // conf covers mu_star alone, so its index starts at 0 where the estimates' starts at k: with k
    // = 2, estimates 2 and 3 take half-widths 0 and 1. A half-width is in the units of the output,
    // so it scales back by the same factor as its estimate.
    for (std::size_t i = 0; i < estimates.size(); ++i) {
        step.estimates.push_back(back(estimates[i]));
        const bool muStarSlot = i >= k && i < 2 * k;
        step.halfWidths.push_back(muStarSlot ? std::optional(back(*conf->halfWidths[i - k]))
                                             : std::nullopt);
    }
    return step;
}

// The block of this method is a trajectory, the same unit that kept and Estimate's blocks count.
std::uint64_t TrajectoryRows(const SensitivityDesign& design) {
    return RowsPerUnit(DesignMethod::Morris, design.parameters.size(), design.secondOrder);
}

std::unique_ptr<SensitivityEstimator> MakeMorris(const KeptSample& sample,
                                                 const SensitivityOptions& options) {
    // Effects of values that never vary are simply 0.
    return std::make_unique<MorrisEstimator>(sample, options);
}

SensitivityReport MorrisReport(const SensitivityDesign& design) {
    using I = SensitivityIndex;
    SensitivityReport report;
    report.estimated = "Morris elementary effects (" + std::to_string(design.levels) + " levels)";
    report.title = "Morris elementary effects of ";
    // mu_star is listed a second time with the flag set; it is the one index here for which
    // Estimate gives a half-width.
    report.columns = {{I::MuStar}, {I::Mu}, {I::MuStar, true}, {I::Sigma}};
    report.convergence = {I::MuStar, I::Sigma};
    report.chart = SensitivityChart::MorrisPlane;
    report.settings["levels"] = design.levels;
    return report;
}

}  // namespace

// The functions above are local to this file and are reached from outside through this entry.
// CheckMorrisLayout sees the points before any effects are needed from them; MakeMorris computes
// those effects.
const SensitivityMethodEntry MorrisMethod{.name = "morris",
                                          .layout = "morris",
                                          .blocks = "trajectories",
                                          .setting = "levels",
                                          .blockRows = TrajectoryRows,
                                          .checkLayout = CheckMorrisLayout,
                                          .make = MakeMorris,
                                          .report = MorrisReport};

}  // namespace orlimar
