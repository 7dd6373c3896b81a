// Where a run goes after a change, found ahead of it, against the run itself: the runner's own
// settle watch, restarted by the perturbation, must find the same cycle at the same step.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>

#include "runner/run.h"
#include "runner/simulation.h"
#include "ui/perturbation_outcome.h"

namespace orlimar {
namespace {

class NoRows final : public RunRowSink {
  public:
    bool Row(const RunRow&) override { return true; }
};

// One large cluster: seed 7 settles on it at step 19227.
ModelParams OneCluster() {
    ModelParams params = DesignParams();
    params.K1 = 0.4;
    params.Alpha = 0.35;
    return params;
}

// The model of seed 7 after `steps` steps.
RingModel ModelAfter(std::int64_t steps) {
    RingModel model;
    EXPECT_FALSE(PrepareModel(model, OneCluster(), StartFrom{std::nullopt, 7}));
    const std::atomic<bool> never{false};
    RunSteps(model, steps, false, never, [](std::int64_t) { return true; });
    return model;
}

struct Case {
    const char* name;
    int cell;
    double value;  // NaN: the cell's own value
};

class AfterAChange : public ::testing::TestWithParam<Case> {};

TEST_P(AfterAChange, FindsTheCycleTheRunSettlesOnAtTheStepItEntersIt) {
    constexpr std::int64_t changeStep = 30000;  // settled by then
    RingModel model = ModelAfter(changeStep);
    const PopulationArray before = model.Populations();
    const double value = std::isnan(GetParam().value)
                             ? before[static_cast<std::size_t>(GetParam().cell)]
                             : GetParam().value;
    const Perturbation change{changeStep, GetParam().cell, value};
    ApplyPerturbation(model, change);
    const PerturbationOutcome outcome = FollowPerturbation(model, before, DefaultPeriodTolerance);
    EXPECT_TRUE(outcome.wasSettled);
    ASSERT_NE(outcome.kind, PerturbationOutcome::Kind::NotSettled);

    RunSettings settings;
    settings.params = OneCluster();
    settings.start.seed = 7;
    settings.steps = changeStep + PerturbationLookAhead;
    settings.every = settings.steps;
    settings.perturbations = {change};
    NoRows rows;
    const RunOutcome run = RunSimulation(settings, rows, std::atomic<bool>{false});
    ASSERT_TRUE(run.settled);
    EXPECT_EQ(outcome.steps, run.settled->CycleStart() - changeStep);
    EXPECT_EQ(outcome.period, run.settled->period);
    EXPECT_EQ(outcome.visiblePeriod, run.visiblePeriod);
    EXPECT_GT(outcome.clusters, 0);
}

INSTANTIATE_TEST_SUITE_P(Changes, AfterAChange,
                         ::testing::Values(Case{"itsOwnValue", 4, NAN}, Case{"small", 4, 0.03},
                                           Case{"large", 11, 0.5}, Case{"emptied", 0, 0.0}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(AfterAChange, TheOwnValueIsTheSameCycleAtOnceAndTheTextsSaySo) {
    RingModel model = ModelAfter(30000);
    const PerturbationOutcome same = FollowPerturbation(model, model.Populations(), 0.01);
    EXPECT_EQ(same.kind, PerturbationOutcome::Kind::SameCycle);
    EXPECT_EQ(same.steps, 0);
    EXPECT_EQ(PerturbationOutcomeText(30000, 4, "0.04", same),
              "Step 30000: p4 is 0.04 now; it is back on its cycle after 0 steps");

    // A run looked at for too few steps to settle.
    RingModel early = ModelAfter(0);
    const PerturbationOutcome unsettled = FollowPerturbation(early, early.Populations(), 0.01, 5);
    EXPECT_FALSE(unsettled.wasSettled);
    EXPECT_EQ(unsettled.kind, PerturbationOutcome::Kind::NotSettled);
    EXPECT_EQ(PerturbationOutcomeText(0, 1, "0.5", unsettled),
              "Step 0: p1 is 0.5 now; it has not settled within 100000 steps");
}

}  // namespace
}  // namespace orlimar
