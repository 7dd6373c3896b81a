// The attractor census: runs classed by their exact cycle whatever the phase they enter it at,
// classes named along the grid, and rows that depend only on the census asked for.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include "files/basins_rows.h"
#include "runner/basins.h"
#include "runner/simulation.h"
#include "store/csv_lines.h"
#include "tests/support/text_lines.h"

namespace orlimar {
namespace {

// A 2-cycle that settles at step 1849 from seed 1.
const ModelParams kTwoCycle{0.75, 1.0, 0.5, 0.05, 2.0};

// The end of the seed-1 run of kTwoCycle seen from the state after step `step` (on the cycle).
BasinEnd EndAfter(std::int64_t step) {
    RingModel model;
    StartFrom start;
    start.seed = 1;
    PrepareModel(model, kTwoCycle, start);
    for (std::int64_t i = 0; i < step; ++i) {
        model.SimStep();
    }
    const std::atomic<bool> stop{false};
    return *SettledEnd(model, 2, 2, stop);
}

BasinEnd Other(BasinEnd::Kind kind, const std::string& status) {
    BasinEnd end;
    end.kind = kind;
    end.status = status;
    return end;
}

TEST(BasinClasses, ACycleIsOneClassInAnyPhaseAndOneBitMakesAnother) {
    const BasinEnd phase0 = EndAfter(1849);
    const BasinEnd phase1 = EndAfter(1850);
    EXPECT_TRUE(SameAttractor(phase0, phase1));
    const std::atomic<bool> stop{false};
    RingModel model;
    const std::optional<BasinEnd> run = RunBasinStart(kTwoCycle, 1, 3000, 1e-9, model, stop);
    ASSERT_TRUE(run);
    EXPECT_TRUE(SameAttractor(*run, phase0));
    EXPECT_EQ(run->period, 2);

    BasinEnd oneBit = phase0;
    oneBit.state[7] = std::nextafter(oneBit.state[7], 1.0);
    EXPECT_FALSE(SameAttractor(oneBit, phase0));

    const auto unsettled = Other(BasinEnd::Kind::NotSettled, NotSettledStatus);
    const auto overflow = Other(BasinEnd::Kind::Faulted, "Gleitkommaüberlauf");
    const auto invalid = Other(BasinEnd::Kind::Faulted, "Ungültige Gleitkommaoperation");
    // Seeds 10, 11, ...
    const std::vector<BasinClass> classes = ClassesOf(
        {oneBit, phase0, unsettled, overflow, phase1, invalid, unsettled, overflow, phase0}, 10);
    const struct {
        std::uint64_t starts;
        std::uint64_t firstSeed;
    } expected[] = {{3, 11}, {2, 12}, {2, 13}, {1, 10}, {1, 15}};
    ASSERT_EQ(classes.size(), std::size(expected));
    for (std::size_t i = 0; i < classes.size(); ++i) {
        EXPECT_EQ(classes[i].starts, expected[i].starts) << i;
        EXPECT_EQ(classes[i].firstSeed, expected[i].firstSeed) << i;
    }
    EXPECT_TRUE(SameBits(classes[3].end.state, oneBit.state));
    EXPECT_EQ(classes[4].end.status, "Ungültige Gleitkommaoperation");
}

// A settled class whose state is one cluster of `height` at `cell`.
BasinClass Cluster(std::size_t cell, double height, std::uint64_t starts) {
    BasinClass basin;
    basin.end.state.fill(0.0);
    basin.end.state[cell] = height;
    basin.end.period = 1;
    basin.end.visiblePeriod = 1;
    basin.starts = starts;
    return basin;
}

BasinClass OtherClass(BasinEnd::Kind kind, const std::string& status, std::uint64_t starts) {
    BasinClass basin;
    basin.end = Other(kind, status);
    basin.starts = starts;
    return basin;
}

std::vector<std::int64_t> Named(AttractorNames& names, std::uint64_t index,
                                std::vector<BasinClass> classes) {
    BasinPoint point;
    point.index = index;
    point.classes = std::move(classes);
    names.Name(point);
    std::vector<std::int64_t> attractors;
    for (const BasinClass& basin : point.classes) {
        attractors.push_back(basin.attractor);
    }
    return attractors;
}

TEST(BasinNames, AnAttractorKeepsItsNumberFromPointToPoint) {
    BasinsSettings settings;
    settings.axes[0] = {0.1, 0.2, 0.3, 0.4, 0.5};
    settings.starts = 4;
    const BasinsGrid grid(settings);
    AttractorNames names(grid);
    EXPECT_EQ(Named(names, 0, {Cluster(3, 1.0, 3), Cluster(10, 1.0, 1)}),
              (std::vector<std::int64_t>{1, 2}));
    // Both clusters moved a little and the one at 10 grew; one at 17 is new.
    EXPECT_EQ(Named(names, 1, {Cluster(10, 1.1, 2), Cluster(17, 1.0, 1), Cluster(3, 0.9, 1)}),
              (std::vector<std::int64_t>{2, 3, 1}));
    // Two classes near the one at 3: the closer takes its number, the other is new.
    EXPECT_EQ(Named(names, 2,
                    {Cluster(3, 1.5, 2), Cluster(3, 0.95, 1),
                     OtherClass(BasinEnd::Kind::Faulted, "Gleitkommaüberlauf", 1)}),
              (std::vector<std::int64_t>{4, 1, 5}));
    EXPECT_EQ(Named(names, 3,
                    {OtherClass(BasinEnd::Kind::Faulted, "Gleitkommaüberlauf", 3),
                     OtherClass(BasinEnd::Kind::NotSettled, NotSettledStatus, 1)}),
              (std::vector<std::int64_t>{5, 6}));
    EXPECT_EQ(Named(names, 4,
                    {OtherClass(BasinEnd::Kind::NotSettled, NotSettledStatus, 2),
                     OtherClass(BasinEnd::Kind::Faulted, "Ungültige Gleitkommaoperation", 2)}),
              (std::vector<std::int64_t>{6, 7}));
}

TEST(BasinNames, ALineOfAGridContinuesFromTheFirstPointOfTheLineBefore) {
    BasinsSettings settings;
    settings.axes[0] = {0.1, 0.2};       // outer: k1
    settings.axes[2] = {0.3, 0.4, 0.5};  // inner: alpha
    settings.axes[4] = {2.0};            // growth stays
    settings.starts = 1;
    const BasinsGrid grid(settings);
    EXPECT_EQ(grid.Parent(0), std::nullopt);
    EXPECT_EQ(grid.Parent(2), 1u);
    EXPECT_EQ(grid.Parent(3), 0u);  // k1 0.2, alpha 0.3 continues k1 0.1, alpha 0.3
    EXPECT_EQ(grid.Parent(4), 3u);
    AttractorNames names(grid);
    EXPECT_EQ(Named(names, 0, {Cluster(3, 1.0, 1)}), std::vector<std::int64_t>{1});
    EXPECT_EQ(Named(names, 1, {Cluster(9, 1.0, 1)}), std::vector<std::int64_t>{2});
    EXPECT_EQ(Named(names, 2, {Cluster(15, 1.0, 1)}), std::vector<std::int64_t>{3});
    EXPECT_EQ(Named(names, 3, {Cluster(3, 1.0, 1)}), std::vector<std::int64_t>{1});
}

std::string Census(BasinsSettings settings, unsigned jobs, Shard shard = {}) {
    settings.jobs = jobs;
    settings.shard = shard;
    const BasinsGrid grid(settings);
    AttractorNames names(grid);
    const std::atomic<bool> stop{false};
    std::string text;
    EXPECT_TRUE(RunBasins(settings, grid, 0, names, stop, nullptr, [&](BasinPoint&& point) {
        std::uint64_t starts = 0;
        for (const BasinClass& basin : point.classes) {
            starts += basin.starts;
        }
        EXPECT_EQ(starts, point.starts);
        text += BasinsRowsText(point);
    }));
    return text;
}

TEST(BasinsCensus, RowsAreTheSameForAnyJobsAndForShardsNamedAgain) {
    BasinsSettings settings;
    settings.axes[0] = {0.75, 0.8, 0.9};  // a 2-cycle, a fixed point, overflows
    settings.starts = 6;
    settings.firstSeed = 3;
    settings.steps = 3000;
    const std::string whole = Census(settings, 1);
    EXPECT_EQ(Census(settings, 7), whole);

    // Shards number their own classes; read back together, the rows are named as one census.
    const BasinsGrid grid(settings);
    BasinsRows rows(settings, grid, 0, false);
    std::string merged;
    rows.complete = [&](const BasinPoint& point) { merged += BasinsRowsText(point); };
    for (std::uint64_t k = 1; k <= 3; ++k) {
        for (const std::string& line : Lines(Census(settings, 2, {k, 3}))) {
            EXPECT_EQ(rows.Take(line), "") << line;
        }
    }
    EXPECT_EQ(merged, whole);

    // The census's own rows read back with their names; a changed share or number is refused.
    const std::vector<std::string> lines = Lines(whole);
    BasinsRows checked(settings, grid, 0, true);
    for (const std::string& line : lines) {
        EXPECT_EQ(checked.Take(line), "") << line;
    }
    EXPECT_EQ(checked.Points(), 3u);
    // The sixth cell, after the five parameters, is the attractor.
    std::vector<std::string> cells = CsvCells(lines[0]);
    cells.at(5) = "9";
    std::string renamed;
    for (const std::string& cell : cells) {
        renamed += (renamed.empty() ? "" : ",") + cell;
    }
    BasinsRows again(settings, grid, 0, true);
    std::string problem;
    for (std::size_t i = 0; i < lines.size() && problem.empty(); ++i) {
        problem = again.Take(i == 0 ? renamed : lines[i]);
    }
    EXPECT_NE(problem, "");
}

}  // namespace
}  // namespace orlimar
