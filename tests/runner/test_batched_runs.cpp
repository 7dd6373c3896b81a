// Runs stepped eight at a time in a batch's lanes against the same runs stepped one by one: rows,
// points and classes bit for bit, whichever worker takes a row, however many workers there are
// and however few rows they may run ahead.
#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "files/csv_format.h"
#include "model/settle_detector.h"
#include "runner/basins.h"
#include "runner/scan.h"
#include "runner/sweep.h"

namespace orlimar {
namespace {

// More runs than lanes, ending at very different steps: fixed points and 2- and 40-cycles that
// settle, runs that overflow within 50 steps (k1 0.85 with alpha 0.5; growth 1e3), runs that sink
// into subnormal shares (k1 0.5, alpha 0.6) and runs that do not settle within the steps.
SweepSettings MixedGrid(bool uniform) {
    SweepSettings settings;
    settings.Axis(&ModelParams::K1) = {0.2, 0.5, 0.75, 0.8, 0.85};
    settings.Axis(&ModelParams::Alpha) = {0.3, 0.5, 0.6};
    settings.Axis(&ModelParams::Growth) = {2.0, 1e3};
    settings.seeds = {1, 2};
    if (uniform) {
        settings.init = UniformShares();
    }
    settings.steps = 8000;
    return settings;
}

bool Subnormal(double share) {
    return share != 0.0 && std::fabs(share) < DBL_MIN;
}

TEST(BatchedRuns, SweepRowsAreThoseOfEveryStepStepped) {
    const std::atomic<bool> stop{false};
    for (const bool uniform : {false, true}) {
        SCOPED_TRACE(uniform ? "uniform start" : "seeded starts");
        SweepSettings settings = MixedGrid(uniform);
        settings.everyStep = true;
        std::string reference;
        int faulted = 0;
        int settled = 0;
        int unsettled = 0;
        int subnormal = 0;
        ASSERT_TRUE(RunSweepRecords(settings, stop, nullptr, [&](SweepRecord&& record) {
            reference += SweepRowText(record) + '\n';
            faulted += record.status != "ok" ? 1 : 0;
            settled += record.settled ? 1 : 0;
            unsettled += record.status == "ok" && !record.settled ? 1 : 0;
            for (const double share : record.last) {
                subnormal += Subnormal(share) ? 1 : 0;
            }
        }));
        // The grid holds every way a run can end.
        EXPECT_GT(faulted, 0);
        EXPECT_GT(settled, 0);
        EXPECT_GT(unsettled, 0);
        EXPECT_GT(subnormal, 0);

        settings.everyStep = false;
        const SweepGrid grid(settings);
        // Rows ahead per job: as a sweep has them, and only one, so that workers holding rows
        // find the window closed while another finishes the row the consumer waits for.
        const struct {
            unsigned jobs;
            std::uint64_t ahead;
        } deliveries[] = {{1, RowsAheadPerJob}, {5, RowsAheadPerJob}, {3, 1}, {1, 1}};
        for (const auto& delivery : deliveries) {
            SCOPED_TRACE(testing::Message()
                         << delivery.jobs << " jobs, " << delivery.ahead << " ahead");
            std::string text;
            EXPECT_TRUE(DeliverRunsInOrder<std::string>(
                0, grid.Rows(), delivery.jobs, stop,
                SweepRunRows<std::string>(
                    grid, stop, [](SweepRecord&& record) { return SweepRowText(record); }),
                [&](std::string&& row) { text += row + '\n'; }, nullptr, delivery.ahead));
            EXPECT_EQ(text, reference);
        }
    }
}

TEST(BatchedRuns, ScanPointsAreThoseOfRunsAlone) {
    ScanSettings settings;
    settings.params.Alpha = 0.5;
    settings.values = {0.2, 0.5, 0.75, 0.8, 0.84, 0.85, 0.9, 0.3, 0.6, 0.7};
    settings.start.seed = 1;
    settings.steps = 8000;
    settings.tail = 5;
    const std::atomic<bool> stop{false};
    std::string reference = ScanHeader() + '\n';
    RingModel model;
    for (std::uint64_t i = 0; i < settings.Points(); ++i) {
        const std::optional<ScanPoint> point =
            RunScanPoint(settings, settings.ValueAt(i), settings.start, model, stop);
        ASSERT_TRUE(point);
        for (std::size_t s = 0; s < point->states.size(); ++s) {
            reference += ScanRowText(*point, s) + '\n';
        }
    }
    for (const unsigned jobs : {1u, 5u}) {
        settings.jobs = jobs;
        std::ostringstream out;
        EXPECT_TRUE(WriteScanCsv(settings, out, stop, nullptr, {}, nullptr));
        EXPECT_EQ(out.str(), reference) << jobs << " jobs";
    }
}

TEST(BatchedRuns, CensusClassesAreThoseOfRunsAlone) {
    BasinsSettings settings;
    settings.axes = DesignAxes();
    settings.axes[ParamIndex(&ModelParams::K1)] = {0.5, 0.75, 0.85};
    settings.axes[ParamIndex(&ModelParams::Alpha)] = {0.5};
    settings.starts = 6;
    settings.steps = 6000;
    const BasinsGrid grid(settings);
    const std::atomic<bool> stop{false};
    std::vector<std::vector<BasinClass>> reference;
    RingModel model;
    for (std::uint64_t point = 0; point < grid.Points(); ++point) {
        std::vector<BasinEnd> ends;
        for (std::uint64_t seed = 1; seed <= settings.starts; ++seed) {
            const std::optional<BasinEnd> end =
                RunBasinStart(ParamsFromValues(grid.ParamsAt(point)), seed, settings.steps,
                              settings.periodTolerance, model, stop);
            ASSERT_TRUE(end);
            ends.push_back(*end);
        }
        reference.push_back(ClassesOf(ends, 1));
    }
    for (const unsigned jobs : {1u, 5u}) {
        SCOPED_TRACE(testing::Message() << jobs << " jobs");
        settings.jobs = jobs;
        AttractorNames names(grid);
        std::size_t point = 0;
        EXPECT_TRUE(RunBasins(settings, grid, 0, names, stop, nullptr, [&](BasinPoint&& done) {
            ASSERT_LT(point, reference.size());
            const std::vector<BasinClass>& expected = reference[point++];
            ASSERT_EQ(done.classes.size(), expected.size());
            for (std::size_t c = 0; c < expected.size(); ++c) {
                const BasinEnd& got = done.classes[c].end;
                const BasinEnd& want = expected[c].end;
                EXPECT_EQ(got.kind, want.kind);
                EXPECT_EQ(got.status, want.status);
                EXPECT_EQ(got.period, want.period);
                EXPECT_EQ(got.visiblePeriod, want.visiblePeriod);
                EXPECT_EQ(got.clusters, want.clusters);
                EXPECT_TRUE(SameBits(got.state, want.state));
                EXPECT_EQ(done.classes[c].starts, expected[c].starts);
                EXPECT_EQ(done.classes[c].firstSeed, expected[c].firstSeed);
            }
        }));
        EXPECT_EQ(point, reference.size());
    }
}

}  // namespace
}  // namespace orlimar
