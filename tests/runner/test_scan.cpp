// Scans through the runner, checked against plain runs: every state a scan gives must be the state
// `run` has after the same step, bit for bit.

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "files/csv_format.h"
#include "runner/run.h"
#include "runner/scan.h"

namespace orlimar {
namespace {

// Keeps the states of a run at the steps asked for, and the last one.
class StatesAt : public RunRowSink {
  public:
    explicit StatesAt(std::vector<std::int64_t> steps) : wanted_(std::move(steps)) {}
    bool Row(const RunRow& row) override {
        if (std::find(wanted_.begin(), wanted_.end(), row.step) != wanted_.end()) {
            states[row.step] = row.populations;
        }
        last = row;
        return true;
    }
    std::map<std::int64_t, Shares> states;
    RunRow last;

  private:
    std::vector<std::int64_t> wanted_;
};

// The run `run --every 1` makes of a scan's value from `start`, keeping the states at `steps`.
RunOutcome RunOf(const ScanSettings& settings, double value, const StartFrom& start,
                 StatesAt& rows) {
    RunSettings run;
    run.params = settings.params;
    run.params.*ParamTable[settings.param].Member = value;
    run.start = start;
    run.steps = settings.steps;
    run.every = 1;
    const std::atomic<bool> stop{false};
    return RunSimulation(run, rows, stop);
}

// Checks `point` against the run of its value from `start`: its states, its settling, its end.
void ExpectPointIsTheRun(const ScanSettings& settings, const ScanPoint& point,
                         const StartFrom& start) {
    const double value = point.params[settings.param];
    SCOPED_TRACE(value);
    std::vector<std::int64_t> steps;
    for (std::size_t i = 0; i < point.states.size(); ++i) {
        const std::int64_t phase = point.firstPhase + static_cast<std::int64_t>(i);
        steps.push_back(point.settled ? point.settled->step - point.settled->period + 1 + phase
                                      : phase);
    }
    StatesAt rows(steps);
    const RunOutcome outcome = RunOf(settings, value, start, rows);
    EXPECT_EQ(point.seed.has_value(), !start.shares.has_value());
    EXPECT_EQ(point.settled, outcome.settled);
    if (outcome.steps.fault) {
        EXPECT_EQ(point.status, outcome.steps.fault->message);
        EXPECT_EQ(point.firstPhase, outcome.steps.fault->step - 1);
        ASSERT_EQ(point.states.size(), 1u);
        EXPECT_TRUE(SameBits(point.states[0], rows.last.populations));
        return;
    }
    EXPECT_EQ(point.status, "ok");
    ASSERT_EQ(rows.states.size(), steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_TRUE(SameBits(point.states[i], rows.states.at(steps[i]))) << "step " << steps[i];
    }
    EXPECT_TRUE(SameBits(FinalState(settings, point), rows.last.populations));
    EXPECT_EQ(rows.last.step, settings.steps);
}

std::vector<ScanPoint> Points(const ScanSettings& settings) {
    std::vector<ScanPoint> points;
    const std::atomic<bool> stop{false};
    EXPECT_TRUE(RunScanPoints(settings, {}, stop, {},
                              [&](ScanPoint&& point) { points.push_back(std::move(point)); }));
    return points;
}

ScanSettings K1Scan(std::vector<double> values, std::int64_t steps) {
    ScanSettings settings;
    settings.param = ParamIndex(&ModelParams::K1);
    settings.values = std::move(values);
    settings.start.seed = 1;
    settings.steps = steps;
    settings.tail = 5;
    return settings;
}

TEST(Scan, EachStateIsTheRunsStateAtItsStep) {
    // Values from a real scan along K1 (seed 1): a fixed point, a 2-cycle, a 2-cycle not yet
    // repeating bit for bit, a 48-cycle, a 264-cycle found by Brent's method well after it
    // closed, an overflow at step 28.
    const struct {
        double k1;
        std::int64_t period;  // 0: not settled, -1: faulted
    } cases[] = {{0.793, 1}, {0.805, 2}, {0.835, 0}, {0.85, 48}, {0.851, 264}, {0.9, -1}};
    std::vector<double> values;
    for (const auto& c : cases) {
        values.push_back(c.k1);
    }
    const ScanSettings settings = K1Scan(values, 9000);
    const std::vector<ScanPoint> points = Points(settings);
    ASSERT_EQ(points.size(), std::size(cases));
    for (std::size_t i = 0; i < points.size(); ++i) {
        const ScanPoint& point = points[i];
        const std::int64_t period = point.status != "ok" ? -1
                                    : point.settled      ? point.settled->period
                                                         : 0;
        EXPECT_EQ(period, cases[i].period) << cases[i].k1;
        EXPECT_EQ(point.states.size(), period > 0 ? period : period == 0 ? settings.tail : 1);
        ExpectPointIsTheRun(settings, point, settings.start);
    }
}

TEST(Scan, ATailLongerThanTheRunStartsAtStepZero) {
    ScanSettings settings = K1Scan({0.3}, 3);
    settings.start.shares = UniformShares();
    const std::vector<ScanPoint> points = Points(settings);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].firstPhase, 0);
    EXPECT_EQ(points[0].states.size(), 4u);
    ExpectPointIsTheRun(settings, points[0], settings.start);
}

TEST(Scan, AContinuedScanIsAChainOfRunsFromEachFinalState) {
    for (const bool down : {false, true}) {
        SCOPED_TRACE(down ? "down" : "up");
        // Each way the chain meets an overflow: the first value up, 0.855 from the seed down.
        ScanSettings settings = K1Scan({0.9, 0.8, 0.835, 0.85, 0.84, 0.855}, 9000);
        settings.continuation = true;
        settings.down = down;
        settings.jobs = 4;  // not used: the chain is one thread's
        const std::vector<ScanPoint> points = Points(settings);
        ASSERT_EQ(points.size(), settings.values.size());
        StartFrom start = settings.start;
        bool faulted = false;
        for (std::size_t i = 0; i < points.size(); ++i) {
            EXPECT_EQ(points[i].params[0], settings.ValueAt(i));
            ExpectPointIsTheRun(settings, points[i], start);
            faulted = faulted || points[i].status != "ok";
            // After a fault the chain starts afresh.
            start = points[i].status == "ok" ? StartOf(settings, FinalState(settings, points[i]))
                                             : settings.start;
        }
        EXPECT_TRUE(faulted);  // the chain went through a fault and on
    }
}

TEST(Scan, TheCsvIsTheSameForAnyNumberOfJobs) {
    ScanSettings settings = K1Scan({0.2, 0.3, 0.793, 0.805, 0.835, 0.85, 0.9, 1.0}, 6000);
    std::string first;
    for (const unsigned jobs : {1u, 2u, 3u, 8u}) {
        settings.jobs = jobs;
        std::ostringstream out;
        const std::atomic<bool> stop{false};
        ASSERT_TRUE(WriteScanCsv(settings, out, stop, {}));
        if (jobs == 1) {
            first = out.str();
        }
        EXPECT_EQ(out.str(), first) << jobs << " jobs";
    }
    EXPECT_EQ(first.substr(0, first.find('\n')), ScanHeader());
}

// The outline a scan's points make, as the CSV reader would give it.
std::vector<ScanOutline> OutlineOf(const ScanSettings& settings,
                                   const std::vector<ScanPoint>& points) {
    std::vector<ScanOutline> outline;
    std::optional<Shares> chainFrom;
    for (std::size_t i = 0; i < points.size(); ++i) {
        outline.push_back({settings.ValueAt(i), RegimeOf(points[i]), chainFrom});
        chainFrom = ContinueFrom(settings, points[i]);
    }
    return outline;
}

TEST(Scan, ARefinedBoundaryIsTheChangeOfClustersWithItsRegimesOnEitherSide) {
    // One cluster at 0.83, a 2-cycle of two clusters at 0.84, and on the way exact periods that
    // change with every few steps of k1: the bisection follows the clusters, which change where
    // the period doubles.
    for (const bool continuation : {false, true}) {
        SCOPED_TRACE(continuation ? "continued" : "independent");
        ScanSettings settings = K1Scan({0.83, 0.84}, 9000);
        settings.continuation = continuation;
        settings.down = continuation;
        settings.jobs = 2;
        const std::vector<ScanPoint> points = Points(settings);
        const std::vector<ScanOutline> outline = OutlineOf(settings, points);
        ASSERT_NE(outline[0].regime.clusters, outline[1].regime.clusters);
        const std::atomic<bool> stop{false};
        constexpr double kTolerance = 1e-4;
        const auto boundaries = RefineScan(settings, outline, kTolerance, stop, {});
        ASSERT_TRUE(boundaries.has_value());
        ASSERT_EQ(boundaries->size(), 1u);
        const ScanBoundary& boundary = boundaries->front();
        EXPECT_LT(0.834, boundary.lower);
        EXPECT_LT(boundary.lower, boundary.upper);
        EXPECT_LT(boundary.upper, 0.835);
        EXPECT_LT(boundary.upper - boundary.lower, kTolerance * boundary.upper);
        EXPECT_EQ(boundary.lowerRegime.clusters, 1);
        EXPECT_EQ(boundary.upperRegime.clusters, 2);
        // Both sides are ordinary runs from the start of the pair's later point.
        EXPECT_EQ(boundary.from.has_value(), continuation);
        if (continuation) {
            EXPECT_EQ(boundary.from, 0.84);
        }
        const StartFrom start = StartOf(settings, outline[1].startShares);
        RingModel model;
        for (const auto& [value, regime] : {std::pair{boundary.lower, boundary.lowerRegime},
                                            std::pair{boundary.upper, boundary.upperRegime}}) {
            const auto point = RunScanPoint(settings, value, start, model, stop);
            ASSERT_TRUE(point.has_value());
            EXPECT_EQ(RegimeOf(*point), regime) << value;
        }
    }
}

TEST(Scan, NeighboursOfOneRegimeNeedNoRefining) {
    const ScanSettings settings = K1Scan({0.855, 0.9}, 2000);  // both overflow
    const std::vector<ScanPoint> points = Points(settings);
    const std::atomic<bool> stop{false};
    const auto boundaries = RefineScan(settings, OutlineOf(settings, points), 1e-3, stop, {});
    ASSERT_TRUE(boundaries.has_value());
    EXPECT_TRUE(boundaries->empty());
}

}  // namespace
}  // namespace orlimar
