/*
 * Drives the simulation runner and the parameter sweep in-process and checks the CSV text and
 * outcomes they give. Where exact values matter, the reference is a ring model drawn from the same
 * seed and stepped by hand next to the output. Text travels one path: a run or sweep writes to a
 * string stream, the text is cut into lines and then cells, and numbers are parsed back for exact
 * comparison. The sweep fixture holds settings that a test alters before asking for output. One
 * test works in a forked child, because it lowers a limit of the whole process.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include "store/input_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "files/csv_format.h"
#include "runner/row_delivery.h"
#include "runner/run.h"
#include "runner/sweep.h"
#include "runner/workers.h"
#include "store/output_file.h"
#include "tests/support/sanitizers.h"
#include "tests/support/text_lines.h"

namespace orlimar {
namespace {

// Splits at commas with no notion of quoting. An empty cell between two commas is kept, which the
// checks of blank seed and period columns need, but an empty cell after a final comma is dropped:
// "a,,b" gives three cells, "a," gives one.
std::vector<std::string> Cells(const std::string& line) {
    std::vector<std::string> cells;
    std::istringstream stream(line);
    for (std::string cell; std::getline(stream, cell, ',');) {
        cells.push_back(cell);
    }
    return cells;
}

// The whole text must be one number: an empty cell or trailing characters record a failure without
// ending the test. from_chars ignores the locale and rounds correctly, so a double written with
// enough digits comes back as the same double.
double ReadBack(const std::string& text) {
    double value = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    EXPECT_TRUE(result.ec == std::errc() && result.ptr == text.data() + text.size()) << text;
    return value;
}

// Runs to the end, as the stop flag stays false, and returns what was written, header included.
// The outcome is moved out only if the caller passed a place for it.
std::string Csv(const RunSettings& settings, RunOutcome* outcome = nullptr) {
    const std::atomic<bool> stop{false};
    std::ostringstream csv;
    RunCsv rows(csv, settings.detail);
    RunOutcome result = RunSimulation(settings, rows, stop);
    if (outcome != nullptr) {
        *outcome = std::move(result);
    }
    return csv.str();
}

// Gives the state at step 0; callers step it themselves to the step they compare.
RingModel SeededModel(std::uint64_t seed, const ModelParams& params) {
    RingModel model;
    SeededSource source(seed);
    model.DrawRandomPopulation(source);
    model.SetParams(params);
    return model;
}

// A seeded run with the default parameters.
RunSettings Seeded(std::uint64_t seed, std::int64_t steps, std::int64_t every, bool detail) {
    RunSettings settings;
    settings.start.seed = seed;
    settings.steps = steps;
    settings.every = every;
    settings.detail = detail;
    return settings;
}

TEST(CliRun, DetailedCsvHoldsTheModelsStatesBitForBit) {
    const RunSettings settings = Seeded(42, 7, 3, true);
    const auto lines = Lines(Csv(settings));
    ASSERT_EQ(lines.size(), 5u);  // header, steps 0, 3, 6 and the last one, 7
    const auto header = Cells(lines[0]);
    // A step column, then five blocks of 24 cells, so block b starts at column 1 + 24 * b: 1, 25,
    // 49, 73 and 97. The last column is 1 + 4 * 24 + 23 = 120.
    ASSERT_EQ(header.size(), 1u + 5 * 24);
    EXPECT_EQ(header[1], "p0");
    EXPECT_EQ(header[25], "att0");
    EXPECT_EQ(header[49], "rep0");
    EXPECT_EQ(header[73], "pot0");
    EXPECT_EQ(header[97], "color0");
    EXPECT_EQ(header[120], "color23");

    RingModel model = SeededModel(42, settings.params);
    std::size_t line = 1;
    for (int step = 0; step <= 7; ++step) {
        if (step > 0) {
            model.SimStep();
        }
        if (step % 3 != 0 && step != 7) {
            continue;
        }
        const auto cells = Cells(lines.at(line++));
        ASSERT_EQ(cells.size(), header.size());
        EXPECT_EQ(cells[0], std::to_string(step));
        for (std::size_t i = 0; i < 24; ++i) {
            const Cell& cell = model.Cells()[i];
            // EXPECT_EQ on doubles has no tolerance, so a CSV writer that rounds to fewer digits
            // fails here.
            EXPECT_EQ(ReadBack(cells[1 + i]), cell.Population);
            EXPECT_EQ(ReadBack(cells[25 + i]), cell.Attraction);
            EXPECT_EQ(ReadBack(cells[49 + i]), cell.Repulsion);
            EXPECT_EQ(ReadBack(cells[73 + i]), cell.Potential);
            EXPECT_EQ(cells[97 + i], std::to_string(cell.Color));
        }
    }
}

TEST(CliRun, LiteralStepWritesTheSameBytes) {
    RunSettings settings = Seeded(7, 2500, 100, true);
    const std::string fast = Csv(settings);
    // The two runs differ in this switch alone, so a difference in the text comes from the way a
    // step is computed.
    settings.literal = true;
    EXPECT_EQ(Csv(settings), fast);
}

TEST(CliRun, AFaultEndsTheRunAfterTheRowsBeforeIt) {
    const struct {
        ModelParams params;
        const char* message;
    } cases[] = {{{0.2, 1.0, 0.3, 0.05, -1.0}, "Gleitkommadivision durch Null"},
                 {{0.2, 1.0, -400.0, 0.05, 2.0}, "Gleitkommaüberlauf"}};
    for (const auto& c : cases) {
        RunSettings settings = Seeded(1, 10, 1, false);
        settings.params = c.params;
        RunOutcome outcome;
        const auto lines = Lines(Csv(settings, &outcome));
        // A fatal check, because the lines below dereference the fault.
        ASSERT_TRUE(outcome.steps.fault.has_value()) << c.message;
        // The fault names the step that failed, counted from 1, while stepsDone counts completed
        // steps. Failing in step 1 thus leaves 0 done, and the state of step 0 is the only row.
        EXPECT_EQ(outcome.steps.fault->step, 1);
        EXPECT_EQ(outcome.steps.fault->message, c.message);
        EXPECT_EQ(outcome.steps.stepsDone, 0);
        EXPECT_EQ(lines.size(), 2u);  // header and step 0
    }

    // A share too large for a colour value faults in the setup, before any row.
    RunSettings huge;
    // The shares are optional and have to be created before they can be filled.
    huge.start.shares.emplace();
    huge.start.shares->fill(1e300);
    RunOutcome outcome;
    EXPECT_EQ(Lines(Csv(huge, &outcome)).size(), 1u);
    ASSERT_TRUE(outcome.steps.fault.has_value());
    // Step 0 marks a fault in the setup, as opposed to step 1 for the first real step. The header
    // is written all the same.
    EXPECT_EQ(outcome.steps.fault->step, 0);
    EXPECT_EQ(outcome.steps.fault->message, "Ungültige Gleitkommaoperation");
}

// A run that faults keeps its frames up to the last good step, whose colours end the movie (a
// failed step changes no colour), even when it is not a frame step.
TEST(CliRun, AFaultEndsTheFramesWithTheLastGoodStep) {
    RunSettings settings = Seeded(4, 1000, 1000, false);
    // Every share tenfold a step until one overflows.
    settings.params = {0.0, 0.0, 0.3, 0.05, 10.0};
    settings.frameEvery = 100;
    RunOutcome outcome;
    Csv(settings, &outcome);
    ASSERT_TRUE(outcome.steps.fault.has_value());
    const std::int64_t last = outcome.steps.stepsDone;
    // The closing frame is an extra one only if the last good step lies between two frame steps;
    // on a multiple of 100 the counts below would not hold.
    ASSERT_GT(last % 100, 0);
    // Frames at 0, 100 and so on up to the last multiple make last / 100 + 1, and the closing one
    // adds another. With last = 250 they are 0, 100, 200 and 250: 250 / 100 + 2 = 4.
    ASSERT_EQ(outcome.frames.size(), static_cast<std::size_t>(last / 100 + 2));
    EXPECT_EQ(outcome.frames.back().step, last);
    EXPECT_EQ(outcome.frames[outcome.frames.size() - 2].step, last / 100 * 100);

    RingModel model = SeededModel(4, settings.params);
    // Stops after the last good step; one more would be the step that faults.
    for (std::int64_t step = 0; step < last; ++step) {
        model.SimStep();
    }
    for (std::size_t i = 0; i < model.Cells().size(); ++i) {
        EXPECT_EQ(outcome.frames.back().colors[i], model.Cells()[i].Color) << i;
    }
}

TEST(CliRun, SnapshotsFollowThePlotCadence) {
    RunSettings settings = Seeded(3, 3001, 1000, false);
    settings.snapshots = true;
    RunOutcome outcome;
    Csv(settings, &outcome);
    // Snapshots come one step after each multiple of 1000, unlike rows, which come on the
    // multiples. A run of 3001 steps is just long enough for the fourth.
    ASSERT_EQ(outcome.snapshots.size(), 4u);  // after steps 1, 1001, 2001, 3001

    RingModel model = SeededModel(3, settings.params);
    model.SimStep();
    EXPECT_EQ(outcome.snapshots[0], model.Populations());
    // Step 1 is already done, so this makes 1000 more and reaches step 1001, the second snapshot.
    for (int step = 2; step <= 1001; ++step) {
        model.SimStep();
    }
    EXPECT_EQ(outcome.snapshots[1], model.Populations());
}

TEST(CliRun, StopEndsTheRunAtOnce) {
    const RunSettings settings = Seeded(3, 39001, 1000, false);
    // Set before the run begins, so not even the first step may be made.
    const std::atomic<bool> stop{true};
    std::ostringstream csv;
    RunCsv rows(csv, settings.detail);
    const RunOutcome outcome = RunSimulation(settings, rows, stop);
    EXPECT_TRUE(outcome.steps.interrupted);
    EXPECT_EQ(outcome.steps.stepsDone, 0);
}

TEST(CliRun, RowCountIsTheRowsAWholeRunHandsOut) {
    // Step 0 and the last step have a row whatever the interval, and a last step that is a
    // multiple is not counted twice: 7 steps by 3 give 0, 3, 6, 7 and 9 steps by 3 give 0, 3, 6,
    // 9, four rows both times. With no steps there is one row.
    const struct {
        std::int64_t steps;
        std::int64_t every;
        bool settles;  // finished from the cycle it settles into
    } cases[] = {{0, 1, false},       {0, 1000, false},  {7, 1, false},
                 {7, 3, false},       {9, 3, false},     {2, 1000, false},
                 {3001, 1000, false}, {100000, 7, true}, {100000, 100000, true}};
    for (const auto& c : cases) {
        RunSettings settings = Seeded(5, c.steps, c.every, false);
        // These parameters let the run settle early, and the count must still be that of the full
        // length: 100000 steps by 7 give 14286 multiples from 0 to 99995 and the last step, 14287
        // rows.
        if (c.settles) {
            settings.params = {0.0, 0.0, 0.3, 0.05, 1.0};
        }
        RunOutcome outcome;
        const auto lines = Lines(Csv(settings, &outcome));
        ASSERT_EQ(outcome.settled.has_value(), c.settles) << c.steps << " / " << c.every;
        EXPECT_EQ(RunRowCount(settings), lines.size() - 1) << c.steps << " / " << c.every;
    }
}

// A worker thread that cannot be started (here: no address space left for its stack) ends the
// delivery with a message before any row is made, once the workers already started are joined;
// leaving one unjoined would abort the process.
TEST(OrderedRows, AWorkerThatCannotStartIsAnErrorNotAnAbort) {
    if (UnderShadowMemory) {
        GTEST_SKIP() << "an address-space limit breaks the sanitizers' shadow memory";
    }
    // The address-space limit must not touch the test process, so the work happens in a child that
    // reports by exit code: 0 for the expected error, 1 if no error came, 2 for a wrong message or
    // a row made, 3 for another exception, 4 if the limit could not be set. The child leaves by
    // _exit, which skips exit handlers and does not flush stdio buffers copied from the parent.
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // Room for a few thread stacks above what the process has mapped, not for a thousand.
        long pages = 0;
        // The first field of statm is the size of the address space in pages. If it cannot be
        // read, pages stays 0 and the child gives up with 4.
        std::ifstream("/proc/self/statm") >> pages;
        const auto used = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGE_SIZE));
        // 256 MiB above the present use. With stacks of 8 MiB, that is room for 32 threads at
        // most, far fewer than the 1000 asked for below.
        const rlimit limit{used + (rlim_t{256} << 20), used + (rlim_t{256} << 20)};
        if (pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0) {
            _exit(4);
        }
        // Atomic because several workers could set it, and declared outside the try block so that
        // the handler can still read it.
        std::atomic<bool> made{false};
        try {
            const std::atomic<bool> stop{false};
            DeliverRowsInOrder<std::uint64_t>(
                0, 100'000, 1000, stop,
                [&] {
                    return RowMakerOf<std::uint64_t>([&](std::uint64_t row) {
                        made = true;
                        return std::optional(row);
                    });
                },
                [](std::uint64_t&&) {}, {});
            _exit(1);  // every thread started: the limit did not bite
        } catch (const WorkersUnavailable& error) {
            // Before any row: the workers started wait for the others.
            const std::string message = error.what();
            // rfind with start position 0 can match only at the beginning, so it tests for the
            // prefix.
            _exit(message.rfind("cannot start worker thread ", 0) == 0 &&
                          message.find("; ask for fewer jobs") != std::string::npos && !made
                      ? 0
                      : 2);
        } catch (...) {
            _exit(3);
        }
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Destroying a thread that is still joinable calls std::terminate, which shows up here as
    // death by a signal and not as an exit code.
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(CliSweep, SummaryCountsStrictPeaksAroundTheRing) {
    Shares flat;
    flat.fill(0.5);
    EXPECT_EQ(Summarise(flat).peaks, 0);
    EXPECT_EQ(Summarise(flat).max, 0.5);

    Shares shares{};
    shares[0] = 3;  // beats cell 23 and cell 1 across the cut of the ring
    shares[5] = 2;  // a plateau of two is no peak
    shares[6] = 2;
    shares[23] = 1;  // neighbour of the larger cell 0
    shares[10] = -1;
    const ShareSummary summary = Summarise(shares);
    EXPECT_EQ(summary.peaks, 1);
    EXPECT_EQ(summary.max, 3);
    // Negative shares count too: 3 + 2 + 2 + 1 - 1 = 7, exact in doubles.
    EXPECT_EQ(summary.sum, 7);

    // With every share below zero, a maximum that started from 0 would be wrong. The one cell
    // above its neighbours is still a peak, although it is negative.
    Shares negative;
    negative.fill(-2);
    negative[4] = -1;
    EXPECT_EQ(Summarise(negative).max, -1);
    EXPECT_EQ(Summarise(negative).peaks, 1);
}

// Clusters are the peaks of at least ClusterFloor (1e-3) of the largest share; the rows are
// shaped like the model's states: clusters of a tenth or more, remnants far below.
TEST(CliSweep, ClustersArePeaksAboveTheFloor) {
    const auto shares = [](std::initializer_list<std::pair<std::size_t, double>> cells) {
        Shares row;
        // Cells not named share one tiny value; being equal to their neighbours, they add no
        // peaks.
        row.fill(1e-30);
        for (const auto& [cell, share] : cells) {
            row[cell] = share;
        }
        return row;
    };
    Shares equal;
    equal.fill(1.0 / 24.0);
    // The floor scales with the largest share. Beside a plateau of 0.5 it is 5e-4, so the bump of
    // 1e-4 is a peak but no cluster; beside 0.9 it is 9e-4, so 0.01 counts.
    const struct {
        const char* what;
        Shares row;
        int peaks;
        int clusters;
    } cases[] = {
        {"two clusters and two remnant bumps",
         shares({{3, 0.6}, {15, 0.4}, {8, 4e-27}, {20, 1e-9}}), 4, 2},
        {"a single cluster", shares({{7, 1.0}}), 1, 1},
        {"all equal: no peak, no cluster", equal, 0, 0},
        {"two equal clusters both count", shares({{0, 0.5}, {12, 0.5}}), 2, 2},
        {"a plateau of two equal cells is no peak", shares({{4, 0.5}, {5, 0.5}, {16, 1e-4}}), 1, 0},
        {"exactly at the floor counts", shares({{2, 1.0}, {9, 1e-3}}), 2, 2},
        {"just below the floor does not", shares({{2, 1.0}, {9, std::nextafter(1e-3, 0.0)}}), 2, 1},
        {"a cluster of a hundredth of the largest", shares({{0, 0.9}, {12, 0.01}}), 2, 2},
        {"no share above zero",
         [] {
             Shares row;
             row.fill(-2);
             row[4] = -1;
             return row;
         }(),
         1, 0},
    };
    for (const auto& c : cases) {
        const ShareSummary summary = Summarise(c.row);
        EXPECT_EQ(summary.peaks, c.peaks) << c.what;
        EXPECT_EQ(summary.clusters, c.clusters) << c.what;
    }
}

TEST(CliSweep, ShardsSplitTheRowsIntoContiguousBlocks) {
    for (const std::uint64_t seeds : {1u, 5u, 7u, 12u}) {
        SweepSettings settings;
        settings.seeds = {1, seeds};
        const SweepGrid grid(settings);
        // Going up to 9 shards includes more shards than rows, where some blocks must be empty.
        for (std::uint64_t n = 1; n <= 9; ++n) {
            std::uint64_t expected = 0;
            for (std::uint64_t k = 1; k <= n; ++k) {
                // Shards are numbered from 1, and a block is half open: last is the first row of
                // the next shard. Starting at the previous end rules out gaps and overlaps.
                const auto [first, last] = grid.ShardRows({k, n});
                EXPECT_EQ(first, expected);
                // Bounds the largest block: 7 rows in 3 shards allow at most 7 / 3 + 1 = 3 rows in
                // one.
                EXPECT_LE(last - first, seeds / n + 1);
                expected = last;
            }
            EXPECT_EQ(expected, seeds);
        }
    }
}

TEST(CliSweep, GridsTooLargeAreRefused) {
    SweepSettings settings;
    // Both ends of the seed range are included, so this one has 2^64 seeds, one more than 64 bits
    // can count; last - first + 1 would wrap to 0.
    settings.seeds = {0, std::numeric_limits<std::uint64_t>::max()};
    EXPECT_THROW(SweepGrid{settings}, UsageError);
    // 2^21 seeds times 2^20 values make 2^41 rows. That number fits in 64 bits, so the refusal
    // here is about size and not about wrapping.
    settings.seeds = {1, 1 << 21};
    settings.Axis(&ModelParams::K1) = std::vector<double>(1 << 20, 0.1);
    EXPECT_THROW(SweepGrid{settings}, UsageError);
}

// A grid of 2 values of k1, 2 of growth and 3 seeds, 12 rows in all, half of which fault.
// GoogleTest builds a new fixture for each test, so settings changed in one do not reach the next.
class SmallSweep : public ::testing::Test {
  protected:
    SmallSweep() {
        settings.Axis(&ModelParams::K1) = {0.1, 0.2};
        settings.Axis(&ModelParams::Growth) = {2.0, -1.0};  // growth -1 faults in the first step
        settings.seeds = {5, 7};
        settings.steps = 300;
    }

    // Overwrites jobs and shard in the shared settings on every call, so a shard from an earlier
    // call does not linger; the default shard is the whole grid.
    std::string Output(unsigned jobs, Shard shard = {}) {
        settings.jobs = jobs;
        settings.shard = shard;
        const std::atomic<bool> stop{false};
        std::ostringstream out;
        EXPECT_TRUE(WriteSweepCsv(settings, out, stop, nullptr));
        return out.str();
    }

    SweepSettings settings;
};

TEST_F(SmallSweep, RowsComeInGridOrderWithFaultsAsRows) {
    const auto lines = Lines(Output(1));
    ASSERT_EQ(lines.size(), 1u + 2 * 2 * 3);
    EXPECT_EQ(
        lines[0].substr(0, 98),
        "k1,k2,alpha,beta,growth,seed,status,steps,sum,max,peaks,clusters,settled,period,visible_"
        "period,p0,");
    const auto firstRow = Cells(lines[1]);
    // Fifteen leading columns, then the shares, so the share of cell i is in column 15 + i.
    ASSERT_EQ(firstRow.size(), 15u + 24);
    const auto startsWith = [](const std::string& line, const std::string& prefix) {
        return line.compare(0, prefix.size(), prefix) == 0;
    };
    EXPECT_PRED2(startsWith, lines[1], "0.1,1,0.3,0.05,2,5,ok,300,");
    EXPECT_PRED2(startsWith, lines[3], "0.1,1,0.3,0.05,2,7,ok,300,");
    EXPECT_PRED2(startsWith, lines[4], "0.1,1,0.3,0.05,-1,5,Gleitkommadivision durch Null,0,");
    EXPECT_PRED2(startsWith, lines[7], "0.2,1,0.3,0.05,2,5,ok,300,");

    // A faulting run reports the state after its last completed step: here the setup.
    RingModel model = SeededModel(5, {0.1, 1.0, 0.3, 0.05, -1.0});
    const auto faulted = Cells(lines[4]);
    const ShareSummary summary = Summarise(model.Populations());
    EXPECT_EQ(ReadBack(faulted[8]), summary.sum);
    EXPECT_EQ(ReadBack(faulted[9]), summary.max);
    EXPECT_EQ(faulted[10], std::to_string(summary.peaks));
    EXPECT_EQ(faulted[11], std::to_string(summary.clusters));
    EXPECT_EQ(faulted[12], "");  // a faulting run has not settled
    EXPECT_EQ(faulted[13], "");
    EXPECT_EQ(faulted[14], "");
    EXPECT_EQ(ReadBack(faulted[15]), model.Cells()[0].Population);

    // A good run's shares are the model's after all steps.
    model = SeededModel(7, {0.2, 1.0, 0.3, 0.05, 2.0});
    for (int step = 0; step < 300; ++step) {
        model.SimStep();
    }
    // k1 index 1, growth index 0, seed 7: 1 + 6 + 0 + 2 = 9.
    const auto good = Cells(lines[9]);
    for (std::size_t i = 0; i < 24; ++i) {
        EXPECT_EQ(ReadBack(good[15 + i]), model.Cells()[i].Population);
    }
}

TEST_F(SmallSweep, BytesDoNotDependOnJobsAndShardsConcatenate) {
    const std::string whole = Output(1);
    EXPECT_EQ(Output(2), whole);
    EXPECT_EQ(Output(5), whole);
    // With 12 rows, 12 shards can hold one row each, and 13 leave at least one shard with nothing
    // but its header.
    for (const std::uint64_t n : {2u, 5u, 12u, 13u}) {
        std::string joined;
        for (std::uint64_t k = 1; k <= n; ++k) {
            const std::string part = Output(2, {k, n});
            // If there were no newline, npos + 1 would wrap to 0 and the header comparison below
            // would fail.
            const auto headerEnd = part.find('\n') + 1;
            EXPECT_EQ(part.substr(0, headerEnd), SweepHeader() + "\n");
            // Every shard writes the header, so it is kept from the first part only.
            joined += k == 1 ? part : part.substr(headerEnd);
        }
        EXPECT_EQ(joined, whole) << n << " shards";
    }
}

TEST_F(SmallSweep, InitReplacesSeedsAndLeavesTheSeedEmpty) {
    settings.init.emplace();
    settings.init->fill(1.0 / 24.0);
    const auto lines = Lines(Output(2));
    // One given start takes the place of the three seeds, which leaves one row for each of the 4
    // parameter points.
    ASSERT_EQ(lines.size(), 1u + 2 * 2);
    EXPECT_EQ(lines[1].substr(0, 25), "0.1,1,0.3,0.05,2,,ok,300,");
}

// A design sweep runs exactly its points, in its order: each row is the single-point sweep's row
// behind the point's number, whatever the jobs and shards.
TEST_F(SmallSweep, DesignRowsAreTheirPointsRunSingly) {
    // Drops the k1 and growth axes set by the fixture, since the design supplies these two itself.
    settings.axes = SweepSettings().axes;
    settings.Axis(&ModelParams::Beta) = {0.07};  // which the design leaves to the axes
    // Columns in the file's order, growth first; the second point faults in its first step.
    settings.design = Design{{4, 0}, {2.0, 0.1, -1.0, 0.2, 1.5, 0.15}, {}};
    const std::string whole = Output(1);
    const auto lines = Lines(whole);
    ASSERT_EQ(lines.size(), 1u + 3 * 3);
    EXPECT_EQ(lines[0], "point," + SweepHeader());

    for (std::size_t point = 0; point < 3; ++point) {
        for (std::uint64_t seed = 5; seed <= 7; ++seed) {
            // Built afresh and not copied from the fixture, so that no design, shard or job count
            // carries over into the reference.
            SweepSettings single;
            single.Axis(&ModelParams::K1) = {settings.design->At(point, 1)};
            single.Axis(&ModelParams::Beta) = {0.07};
            single.Axis(&ModelParams::Growth) = {settings.design->At(point, 0)};
            single.seeds = {seed, seed};
            single.steps = settings.steps;
            const std::atomic<bool> stop{false};
            std::ostringstream out;
            ASSERT_TRUE(WriteSweepCsv(single, out, stop, nullptr));
            EXPECT_EQ(lines[1 + point * 3 + (seed - 5)],
                      std::to_string(point + 1) + "," + Lines(out.str())[1]);
        }
    }

    EXPECT_EQ(Output(3), whole);
    std::string joined;
    // Nine rows do not divide evenly among 4 shards, so the blocks differ in size and the join
    // must still be exact.
    for (std::uint64_t k = 1; k <= 4; ++k) {
        const std::string part = Output(2, {k, 4});
        joined += k == 1 ? part : part.substr(part.find('\n') + 1);
    }
    EXPECT_EQ(joined, whole);
}

TEST_F(SmallSweep, StopLeavesTheOutputIncomplete) {
    // So many steps that the test would not finish in reasonable time if the stop flag were
    // ignored.
    settings.steps = 1'000'000'000;
    const std::atomic<bool> stop{true};
    std::ostringstream out;
    EXPECT_FALSE(WriteSweepCsv(settings, out, stop, nullptr));
    // The header is written even though the sweep is stopped from the outset, and no unfinished
    // row follows it.
    EXPECT_EQ(Lines(out.str()).size(), 1u);
}

}  // namespace
}  // namespace orlimar
