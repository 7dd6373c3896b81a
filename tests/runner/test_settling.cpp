// Settled runs finished from their cycle: the rows must be the bytes that stepping every step
// gives, and the settled step and period those of the first repeat.
#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "files/csv_format.h"
#include "runner/run.h"
#include "runner/scan.h"
#include "runner/sweep.h"
#include "tests/support/text_lines.h"

namespace orlimar {
namespace {

StartFrom UniformStart() {
    StartFrom start;
    start.shares.emplace();
    start.shares->fill(1.0 / 24.0);
    return start;
}

StartFrom SeedStart(std::uint64_t seed) {
    StartFrom start;
    start.seed = seed;
    return start;
}

// Runs that settle early with a fixed point, with cycles of 2 and 40 steps, and one that faults.
struct Case {
    const char* name;
    ModelParams params;
    StartFrom start;
    std::optional<Settlement> settles;  // within kSteps
};
constexpr std::int64_t kSteps = 9000;
const Case kCases[] = {
    {"fixed point", {0.5, 1.0, 0.6, 0.05, 2.0}, UniformStart(), Settlement{6155, 1}},
    {"2-cycle", {0.75, 1.0, 0.5, 0.05, 2.0}, SeedStart(1), Settlement{1849, 2}},
    {"40-cycle", {0.8, 1.0, 0.5, 0.05, 2.0}, SeedStart(1), Settlement{7361, 40}},
    {"unsettled", DesignParams(), SeedStart(4), std::nullopt},
};

std::array<std::uint64_t, CellCount> Bits(const Shares& shares) {
    std::array<std::uint64_t, CellCount> bits{};
    for (std::size_t i = 0; i < shares.size(); ++i) {
        bits[i] = std::bit_cast<std::uint64_t>(shares[i]);
    }
    return bits;
}

// The first repeat by its definition: every state remembered, every step taken.
std::optional<Settlement> FirstRepeat(const Case& c, std::int64_t steps) {
    RingModel model;
    PrepareModel(model, c.params, c.start);
    std::map<std::array<std::uint64_t, CellCount>, std::int64_t> seen{
        {Bits(model.Populations()), 0}};
    for (std::int64_t step = 1; step <= steps; ++step) {
        model.SimStep();
        const auto [where, fresh] = seen.emplace(Bits(model.Populations()), step);
        if (!fresh) {
            return Settlement{step, step - where->second};
        }
    }
    return std::nullopt;
}

TEST(Settling, TheCasesSettleWhereEveryStateRememberedSaysTheyDo) {
    for (const Case& c : kCases) {
        EXPECT_EQ(FirstRepeat(c, kSteps), c.settles) << c.name;
    }
}

RunOutcome RunToCsv(RunSettings settings, bool literal, std::string& csv) {
    settings.literal = literal;
    const std::atomic<bool> stop{false};
    std::ostringstream out;
    RunCsv rows(out, settings.detail);
    RunOutcome outcome = RunSimulation(settings, rows, stop);
    csv = out.str();
    return outcome;
}

// The first 1 + 24 cells of a detailed row: the row without detail.
std::string WithoutDetail(const std::string& line) {
    std::size_t end = 0;
    for (int cell = 0; cell < 25; ++cell) {
        end = line.find(',', end + 1);
    }
    return line.substr(0, end);
}

TEST(Settling, RunWritesTheRowsSnapshotsAndFramesOfEveryStep) {
    // Row and frame cadences that do and do not divide the periods; the last step before, at and
    // after the first repeat, inside the cycle kept after it and just past it.
    const struct {
        std::int64_t steps;
        std::int64_t every;
        bool detail;
        std::int64_t frameEvery;  // 0: no frames
    } shapes[] = {{kSteps, 7, true, 1000}, {kSteps, 1000, false, 3}, {6155, 1, false, 0},
                  {6156, 5, true, 7},      {7380, 3, true, 1},       {7401, 1, false, 500},
                  {7402, 1, true, 2},      {7450, 9, false, 9},      {3002, 1000, true, 1000},
                  {1848, 1, true, 1}};
    for (const Case& c : kCases) {
        // Every row of the literal run, which steps every step; each shape is cut from it.
        RunSettings settings;
        settings.params = c.params;
        settings.start = c.start;
        settings.steps = kSteps;
        settings.every = 1;
        settings.detail = true;
        settings.snapshots = true;
        settings.frameEvery = 1;
        std::string literal;
        const RunOutcome reference = RunToCsv(settings, true, literal);
        ASSERT_EQ(reference.frames.size(), 1u + kSteps);
        EXPECT_FALSE(reference.settled.has_value());
        const std::vector<std::string> every = Lines(literal);
        ASSERT_EQ(every.size(), 2u + kSteps);

        for (const auto& shape : shapes) {
            settings.steps = shape.steps;
            settings.every = shape.every;
            settings.detail = shape.detail;
            settings.frameEvery = shape.frameEvery;
            std::string expected;
            for (std::int64_t line = 0; line <= shape.steps + 1; ++line) {
                const std::int64_t step = line - 1;
                if (step <= 0 || step % shape.every == 0 || step == shape.steps) {
                    const std::string& row = every[static_cast<std::size_t>(line)];
                    expected += (shape.detail ? row : WithoutDetail(row)) + '\n';
                }
            }
            std::string fast;
            const RunOutcome quick = RunToCsv(settings, false, fast);
            const std::string what = std::string(c.name) + ", " + std::to_string(shape.steps) +
                                     " steps, every " + std::to_string(shape.every);
            EXPECT_EQ(fast, expected) << what;
            const std::size_t plots = static_cast<std::size_t>((shape.steps + 999) / 1000);
            EXPECT_EQ(quick.snapshots, std::vector<Shares>(reference.snapshots.begin(),
                                                           reference.snapshots.begin() + plots))
                << what;
            EXPECT_EQ(quick.steps.stepsDone, shape.steps) << what;
            std::vector<std::pair<std::int64_t, std::array<std::int32_t, CellCount>>> frames;
            std::vector<std::pair<std::int64_t, std::array<std::int32_t, CellCount>>> wanted;
            for (const RingFrame& frame : quick.frames) {
                frames.emplace_back(frame.step, frame.colors);
            }
            for (std::int64_t step = 0; shape.frameEvery > 0 && step <= shape.steps; ++step) {
                if (step % shape.frameEvery == 0 || step == shape.steps) {
                    const RingFrame& frame = reference.frames[static_cast<std::size_t>(step)];
                    wanted.emplace_back(frame.step, frame.colors);
                }
            }
            EXPECT_EQ(frames, wanted) << what;
            EXPECT_EQ(RunFrameCount(settings), wanted.size()) << what;
            const bool settles = c.settles && c.settles->step <= shape.steps;
            EXPECT_EQ(quick.settled, settles ? c.settles : std::nullopt) << what;
        }
    }
}

TEST(Settling, RunFinishesTheLongestRunsFromTheCycle) {
    // Only the steps that write something are visited, without overflowing near the largest
    // step count; the last row is the cycle's state in the phase of the last step.
    const Case& c = kCases[2];
    RunSettings settings;
    settings.params = c.params;
    settings.start = c.start;
    settings.steps = INT64_MAX;
    settings.every = std::int64_t{1} << 61;
    std::string csv;
    const RunOutcome outcome = RunToCsv(settings, false, csv);
    EXPECT_EQ(outcome.settled, c.settles);
    EXPECT_EQ(outcome.steps.stepsDone, INT64_MAX);

    const std::int64_t start = c.settles->CycleStart();
    RingModel model;
    PrepareModel(model, c.params, c.start);
    for (std::int64_t step = 0; step < start + (INT64_MAX - start) % c.settles->period; ++step) {
        model.SimStep();
    }
    const std::vector<std::string> lines = Lines(csv);
    std::vector<std::string> steps;
    for (const std::string& line : lines) {
        steps.push_back(line.substr(0, line.find(',')));
    }
    const std::string expected = RunRowText(RowOf(0, model, false), false);
    EXPECT_EQ(lines.back().substr(lines.back().find(',')), expected.substr(expected.find(',')));
}

TEST(Settling, SweepRowsAreThoseOfEveryStep) {
    SweepSettings settings;
    settings.axes[0] = {0.75, 0.8, 0.85};  // 0.85 overflows within 50 steps
    settings.axes[2] = {0.5};
    settings.seeds = {1, 2};
    const auto output = [&](bool everyStep, std::int64_t steps, unsigned jobs) {
        settings.everyStep = everyStep;
        settings.steps = steps;
        settings.jobs = jobs;
        const std::atomic<bool> stop{false};
        std::ostringstream out;
        EXPECT_TRUE(WriteSweepCsv(settings, out, stop, nullptr));
        return out.str();
    };
    // Before, at and after the first repeats of the 2- and 40-cycles.
    for (const std::int64_t steps : {1848, 1849, 1850, 7361, 7400, 39001}) {
        const std::string fast = output(false, steps, 2);
        EXPECT_EQ(fast, output(true, steps, 1)) << steps << " steps";
        EXPECT_EQ(fast, output(false, steps, 1)) << steps << " steps";
    }

    // settled and period follow peaks.
    const std::vector<std::string> rows = Lines(output(false, 7361, 1));
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[1].substr(0, 28), "0.75,1,0.5,0.05,2,1,ok,7361,");
    EXPECT_NE(rows[1].find(",1849,2,"), std::string::npos);
    EXPECT_NE(rows[3].find(",7361,40,"), std::string::npos);  // 0.8, seed 1
    EXPECT_NE(rows[5].find(",Gleitkomma"), std::string::npos);
    EXPECT_NE(rows[5].find(",,,"), std::string::npos);  // a fault never settles
}

// A fixed point whose last bits take 4 steps to repeat, and a 2-cycle between one and two
// clusters whose last bits take 36: run, sweep and scan see the same periods.
TEST(Settling, RunSweepAndScanAgreeOnTheVisiblePeriod) {
    const struct {
        double k1;
        Settlement settles;
        std::int64_t visible;
    } cases[] = {{0.80, {2409, 4}, 1}, {0.84, {18212, 36}, 2}};
    constexpr std::int64_t steps = 20000;
    const std::atomic<bool> stop{false};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.k1);
        RunSettings run;
        run.params.K1 = c.k1;
        run.start = SeedStart(1);
        run.steps = steps;
        run.every = steps;
        std::string csv;
        const RunOutcome outcome = RunToCsv(run, false, csv);
        EXPECT_EQ(outcome.settled, c.settles);
        EXPECT_EQ(outcome.visiblePeriod, c.visible);

        SweepSettings sweep;
        sweep.Axis(&ModelParams::K1) = {c.k1};
        sweep.steps = steps;
        RingModel model;
        const std::optional<SweepRecord> record = SweepGrid(sweep).Record(0, model, stop);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->settled, c.settles);
        EXPECT_EQ(record->visiblePeriod, c.visible);

        ScanSettings scan;
        scan.steps = steps;
        scan.start = SeedStart(1);
        const std::optional<ScanPoint> point = RunScanPoint(scan, c.k1, scan.start, model, stop);
        ASSERT_TRUE(point);
        EXPECT_EQ(point->settled, c.settles);
        EXPECT_EQ(point->visiblePeriod, c.visible);
        EXPECT_EQ(RegimeOf(*point).period, c.visible);  // what refinement brackets
    }
}

}  // namespace
}  // namespace orlimar
