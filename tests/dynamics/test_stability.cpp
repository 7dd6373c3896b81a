// Multipliers of settled cycles, the largest Lyapunov exponent on them, and the classes of
// bifurcation read from multipliers.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>

#include "dynamics/stability.h"
#include "model/ring_model.h"
#include "model/settle_detector.h"
#include "model/uniform_source.h"

namespace orlimar {
namespace {

struct SettledRun {
    PopulationArray onCycle{};
    std::int64_t period = 0;
    std::int64_t visiblePeriod = 0;
};

// A seeded run stepped until it settles, as the runner watches it.
SettledRun Settle(const ModelParams& params, std::uint64_t seed) {
    RingModel model;
    SeededSource source(seed);
    model.DrawRandomPopulation(source);
    model.SetParams(params);
    SettleDetector detector(model.Populations());
    bool settled = false;
    for (int s = 0; s < 100000 && !settled; ++s) {
        model.SimStep();
        settled = detector.Observe(model.Populations());
    }
    EXPECT_TRUE(settled);
    const auto step = [&](PopulationArray& state) {
        RingModel other;
        other.SetupFromShares(state);
        other.SetParams(params);
        other.SimStep();
        state = other.Populations();
    };
    SettledRun run;
    run.onCycle = model.Populations();
    run.period = detector.Locate(step).period;
    run.visiblePeriod = VisiblePeriod(run.onCycle, run.period, 1e-9, step);
    return run;
}

const std::atomic<bool> never{false};

// A stop request ends both loops at their next step, however many they were asked for.
TEST(CycleStability, AStopGivesNeitherMultipliersNorAnExponent) {
    const std::atomic<bool> stop{true};
    const StepDerivative derivative({0.5, 1.0, 0.3, 0.05, 2.0});
    const PopulationArray start = Settle(derivative.Params(), 1).onCycle;
    EXPECT_FALSE(CycleMultipliers(derivative, start, INT64_MAX, stop));
    EXPECT_FALSE(LargestLyapunov(derivative, start, INT64_MAX, INT64_MAX, stop));
    // Not stopped, the largest counts are no overflow either: one step of a vanishing vector ends.
    const StepDerivative empty({0.0, 0.0, 0.3, 0.05, 0.0});
    const std::optional<LyapunovEstimate> vanished =
        LargestLyapunov(empty, PopulationArray{}, INT64_MAX, INT64_MAX, never);
    ASSERT_TRUE(vanished);
    EXPECT_EQ(vanished->exponent, -HUGE_VAL);
}

TEST(CycleStability, LyapunovExponentIsTheLeadingMultipliersLogarithmPerStep) {
    struct Case {
        const char* name;
        ModelParams params;
        std::uint64_t seed;
        std::int64_t visiblePeriod;
    };
    const Case cases[] = {
        {"fixed point", {0.5, 1.0, 0.3, 0.05, 2.0}, 1, 1},
        {"fixed point cycling in its last bits", {0.7, 1.0, 0.3, 0.05, 2.0}, 1, 1},
        {"two-cycle", {0.5, 1.0, 0.3, 0.05, 3.5}, 1, 2},
    };
    for (const Case& c : cases) {
        const SettledRun run = Settle(c.params, c.seed);
        EXPECT_EQ(run.visiblePeriod, c.visiblePeriod) << c.name;
        const StepDerivative derivative(c.params);
        const CycleStability stability =
            *CycleMultipliers(derivative, run.onCycle, run.visiblePeriod, never);
        EXPECT_TRUE(stability.stable) << c.name;
        EXPECT_LT(stability.multiplier, 1.0) << c.name;
        EXPECT_EQ(stability.logMultiplier, std::log(stability.multiplier)) << c.name;
        // The documented accuracy: 100000 steps to turn the tangent vector and as many to
        // average give 1e-6 even where the second multiplier is within 4e-4 of the first (the
        // fixed point here).
        const LyapunovEstimate lyapunov =
            *LargestLyapunov(derivative, run.onCycle, 100000, 100000, never);
        EXPECT_TRUE(lyapunov.finite) << c.name;
        EXPECT_NEAR(lyapunov.exponent,
                    stability.logMultiplier / static_cast<double>(run.visiblePeriod), 1e-6)
            << c.name;
    }
}

TEST(CycleStability, TakesTheFixedPointsMultipliersWhereItsLastBitsCycle) {
    const ModelParams params{0.7, 1.0, 0.3, 0.05, 2.0};
    const SettledRun run = Settle(params, 1);
    ASSERT_GT(run.period, 1);
    const StepDerivative derivative(params);
    const CycleStability visible = *CycleMultipliers(derivative, run.onCycle, 1, never);
    const CycleStability exact = *CycleMultipliers(derivative, run.onCycle, run.period, never);
    EXPECT_NEAR(std::pow(visible.multiplier, static_cast<double>(run.period)), exact.multiplier,
                1e-9);
}

TEST(CycleStability, LongProductsNeitherOverflowNorUnderflow) {
    // Without forces, at the empty ring, every step's Jacobian is g times the identity: over 300
    // steps g^300 leaves the doubles' range either way, its logarithm does not.
    for (double growth : {50.0, 0.01}) {
        const StepDerivative derivative({0.0, 0.0, 0.3, 0.05, growth});
        const CycleStability stability =
            *CycleMultipliers(derivative, PopulationArray{}, 300, never);
        EXPECT_NEAR(stability.logMultiplier, 300.0 * std::log(growth), 1e-12 * 300.0) << growth;
        EXPECT_EQ(stability.stable, growth < 1.0) << growth;
        EXPECT_EQ(stability.multiplier, growth < 1.0 ? 0.0 : HUGE_VAL) << growth;
    }
}

TEST(Bifurcations, ClassFromTheLeadingMultiplierNearestTheUnitCircle) {
    const auto side = [](Complex leading) {
        CycleStability s;
        s.multipliers = {leading, Complex(0.1, 0.0)};
        s.multiplier = Modulus(leading);
        s.logMultiplier = std::log(s.multiplier);
        s.stable = s.multiplier < 1.0 + StabilityTolerance;
        return s;
    };
    struct Case {
        Complex before;
        Complex after;
        Bifurcation expected;
    };
    const Case cases[] = {
        {Complex(-0.98, 0.0), Complex(0.5, 0.0), Bifurcation::PeriodDoubling},
        {Complex(0.3, 0.0), Complex(-1.01, 0.0), Bifurcation::PeriodDoubling},
        {Complex(0.99, 0.0), Complex(0.4, 0.0), Bifurcation::FoldOrPitchfork},
        {Complex(0.6, 0.79), Complex(0.5, 0.0), Bifurcation::Torus},
        {Complex(0.5, 0.0), Complex(0.4, 0.0), Bifurcation::AttractorLost},
        {Complex(0.5, 0.0), Complex(3.0, 0.0), Bifurcation::AttractorLost},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClassifyBoundary(side(c.before), side(c.after)), c.expected)
            << c.before << " | " << c.after;
    }
    EXPECT_EQ(ClassifyBoundary(CycleStability{}, CycleStability{}), Bifurcation::AttractorLost);
    EXPECT_EQ(BifurcationName(Bifurcation::PeriodDoubling), "period doubling");
    EXPECT_EQ(BifurcationName(Bifurcation::FoldOrPitchfork), "fold or pitchfork");
}

}  // namespace
}  // namespace orlimar
