// Results files opened for replay: every row's run, set up from what the file and its sidecar say,
// reaches the row's shares bit for bit; anything that is not such a file is refused with a reason.

#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "files/csv_format.h"
#include "model/settle_detector.h"
#include "readback/results_file.h"
#include "store/input_text.h"
#include "tests/support/results_files.h"
#include "tests/support/text_lines.h"

namespace orlimar {
namespace {

using testing::ReadText;
using testing::RewriteResults;
using testing::WriteRunFiles;
using testing::WriteScanFiles;
using testing::WriteSweepFiles;
using testing::WriteText;

// Gives each test a folder of its own, in which it writes real run, sweep or scan files with their
// sidecars and opens them as a ResultsFile. The replay tests then take each row's RowReplay, step
// it afresh with Rerun and compare the shares bit for bit with those the file holds. The refusal
// test spoils a good file first and checks the reason given. The folder's name holds the process
// id and the test's name, so tests running at the same time do not touch each other's files.
class ResultsFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = std::filesystem::path(::testing::TempDir()) /
                 ("results-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // An earlier process with the same id may have left a folder behind if it ended before
        // TearDown. Removing a folder that does not exist is no error.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Only builds the path; the file need not exist. A sidecar lies at the same path with ".json"
    // added.
    std::string File(const std::string& name) const { return (folder / name).string(); }

    // Returns the path so that writing and opening fit in one expression.
    std::string WriteSweep(const SweepSettings& settings, const std::string& name) {
        WriteSweepFiles(settings, File(name));
        return File(name);
    }

    std::filesystem::path folder;
    // The stop flag handed to ResultsFile, never set, so that opening a file is not cut short. The
    // one test of stopping uses a flag of its own.
    const std::atomic<bool> go{false};
};

// The run of `replay` stepped by the runner to `steps`: its last row's shares, or its fault.
struct Reached {
    Shares shares{};
    std::optional<StepFault> fault;
};

// Uses only the parameters and the start of the replay, never its populations, so equal shares
// show that the run was really reproduced.
Reached Rerun(const RowReplay& replay, std::int64_t steps) {
    struct LastRow : RunRowSink {
        bool Row(const RunRow& row) override {
            // Each row overwrites the one before, so the final row remains when the run ends.
            last = row.populations;
            return true;
        }
        Shares last{};
    } rows;
    RunSettings settings;
    settings.params = replay.params;
    settings.start = replay.start;
    settings.steps = steps;
    // One interval spans the whole run, so few rows are produced on the way. A row at step 0 asks
    // for 0 steps, and the interval must still be at least 1.
    settings.every = std::max<std::int64_t>(steps, 1);
    const std::atomic<bool> stop{false};
    const RunOutcome outcome = RunSimulation(settings, rows, stop);
    return {rows.last, outcome.steps.fault};
}

// Seeded grids with faulting and settling rows, a sweep from given shares and a design sweep: the
// run each row names reaches the row's shares at its steps, and a faulted row's run faults in the
// next step with the row's message.
TEST_F(ResultsFiles, EverySweepRowReplaysToItsShares) {
    // Faults from the setup's first step to step 309, and runs settled at step 1 (K1 = K2 = 0,
    // growth 1).
    SweepSettings seeded;
    seeded.Axis(&ModelParams::K1) = {0.0, 0.2};
    seeded.Axis(&ModelParams::K2) = {0.0, 1.0};
    seeded.Axis(&ModelParams::Growth) = {-1.0, 1.0, 10.0};
    seeded.seeds = {1, 2};
    seeded.steps = 1500;
    // The same grid from given shares instead of seeded ones, with one share changed so that the
    // start is not uniform.
    SweepSettings shares = seeded;
    shares.init = UniformShares();
    (*shares.init)[3] = 0.1;
    SweepSettings design;
    design.design = Design{{0, 2}, {0.1, 0.2, 0.35, 0.45, 0.5, 0.3}, std::nullopt};
    design.seeds = {7, 8};
    design.steps = 800;

    const struct {
        const char* name;
        const SweepSettings* settings;
        int faulted;  // -1: some
    } sweeps[] = {
        {"seeded.csv", &seeded, 18}, {"shares.csv", &shares, -1}, {"design.csv", &design, 0}};
    for (const auto& [name, settings, faultedRows] : sweeps) {
        SCOPED_TRACE(name);
        const ResultsFile file(WriteSweep(*settings, name), go);
        EXPECT_EQ(file.Kind(), ResultsKind::Sweep);
        ASSERT_EQ(file.Rows(), SweepGrid(*settings).Rows());
        int faulted = 0;
        for (std::uint64_t row = 1; row <= file.Rows(); ++row) {
            const RowReplay replay = file.Replay(row);
            // A sweep from given shares must replay from shares and a seeded one from its seed;
            // mixing them up would set up a different run.
            EXPECT_EQ(replay.start.shares.has_value(), settings->init.has_value()) << row;
            // A faulted row holds the last state before its fault, so this first replay must get
            // through without one. A run that faults in step 309 has its row at step 308.
            const Reached reached = Rerun(replay, replay.step);
            EXPECT_FALSE(reached.fault.has_value()) << row;
            EXPECT_TRUE(SameBits(reached.shares, replay.populations)) << row;
            if (replay.fault) {
                ++faulted;
                EXPECT_EQ(replay.fault->step, replay.step + 1) << row;
                // One step further must bring the fault itself, with the same step and message as
                // the row's.
                const Reached next = Rerun(replay, replay.step + 1);
                ASSERT_TRUE(next.fault.has_value()) << row;
                EXPECT_EQ(next.fault->step, replay.fault->step) << row;
                EXPECT_EQ(next.fault->message, replay.fault->message) << row;
            } else {
                // A run without a fault went the full length, even if it settled long before.
                EXPECT_EQ(replay.step, settings->steps) << row;
            }
        }
        if (faultedRows >= 0) {
            EXPECT_EQ(faulted, faultedRows);
        } else {
            EXPECT_GT(faulted, 0);
        }
    }
}

// A scan's rows are states of its values' runs: cycles, tails and faults, from the seed, from given
// shares, and continued up and down, where a value starts from the final state of the one before
// (afresh after a fault). Each row's run reaches the row's state at the step it is the state after.
TEST_F(ResultsFiles, EveryScanRowReplaysToItsState) {
    ScanSettings seeded;
    seeded.param = ParamIndex(&ModelParams::K1);
    seeded.values = {0.2, 0.8, 0.86, 0.5, 0.84};  // tails, a 4-cycle, an overflow at step 59
    seeded.start.seed = 1;
    seeded.steps = 3000;
    seeded.tail = 3;
    ScanSettings up = seeded;
    up.continuation = true;
    ScanSettings down = up;
    down.down = true;
    ScanSettings shares = up;
    shares.start = StartFrom{UniformShares(), 0};
    (*shares.start.shares)[5] = 0.06;
    for (const auto& [name, settings] :
         {std::pair{"seeded.csv", &seeded}, std::pair{"up.csv", &up}, std::pair{"down.csv", &down},
          std::pair{"shares.csv", &shares}}) {
        SCOPED_TRACE(name);
        WriteScanFiles(*settings, File(name));
        const ResultsFile file(File(name), go);
        EXPECT_EQ(file.Kind(), ResultsKind::Scan);
        // These three flags record what the rows contained, so that the test cannot pass on a file
        // without a cycle or a fault.
        bool cycle = false;
        bool fault = false;
        bool continued = false;
        for (std::uint64_t row = 1; row <= file.Rows(); ++row) {
            const RowReplay replay = file.Replay(row);
            const Reached reached = Rerun(replay, replay.step);
            // Asserts rather than expects: after a fault the shares compared next would belong to
            // some other step.
            ASSERT_FALSE(reached.fault.has_value()) << row;
            EXPECT_TRUE(SameBits(reached.shares, replay.populations)) << row;
            if (replay.fault) {
                fault = true;
                // Goes to the fault's own step and not to replay.step + 1: unlike the sweep test,
                // this one does not require a row to be the state right before the fault.
                const Reached next = Rerun(replay, replay.fault->step);
                ASSERT_TRUE(next.fault.has_value()) << row;
                EXPECT_EQ(next.fault->message, replay.fault->message) << row;
            }
            // A filled `settled` cell marks a row whose run settled.
            cycle = cycle || !file.Cells(row)[*file.Column("settled")].empty();
            // Start shares other than the ones given to the `shares` scan can only have come from
            // the value before. In the scan without continuation no row has any, so the flag must
            // stay false there.
            continued =
                continued || (replay.start.shares && replay.start.shares != shares.start.shares);
        }
        EXPECT_TRUE(cycle);
        EXPECT_TRUE(fault);
        EXPECT_EQ(continued, settings->continuation);
    }
}

TEST_F(ResultsFiles, ARunReplaysFromItsSidecarAtEachRowsStep) {
    RunSettings settings;
    settings.params = {0.25, 1.0, 0.3, 0.05, 1.9};
    settings.start.seed = 42;
    settings.steps = 2500;
    settings.every = 1000;
    settings.detail = true;
    WriteRunFiles(settings, File("run.csv"));

    const ResultsFile file(File("run.csv"), go);
    EXPECT_EQ(file.Kind(), ResultsKind::Run);
    // Step 2500 is no multiple of 1000, but the last step has a row too. The count must be right
    // before the loop, which indexes `steps` by row.
    ASSERT_EQ(file.Rows(), 4u);  // steps 0, 1000, 2000, 2500
    const std::int64_t steps[] = {0, 1000, 2000, 2500};
    for (std::uint64_t row = 1; row <= file.Rows(); ++row) {
        const RowReplay replay = file.Replay(row);
        EXPECT_EQ(replay.step, steps[row - 1]);
        EXPECT_EQ(replay.params, settings.params);
        // The seed and the parameters are the same at each row; only the step tells the rows
        // apart.
        EXPECT_EQ(replay.start.seed, 42u);
        EXPECT_FALSE(replay.fault.has_value());
        EXPECT_TRUE(SameBits(Rerun(replay, replay.step).shares, replay.populations)) << row;
    }
}

TEST_F(ResultsFiles, RowsAreReadBackListedByPointAndCountedFromOne) {
    SweepSettings settings;
    settings.Axis(&ModelParams::K1) = {0.1, 0.2};
    // The -0.0 is there for the lookup below: it must be found when 0.0 is asked for.
    settings.Axis(&ModelParams::Alpha) = {0.3, -0.0, 0.0 + 0.5};
    settings.seeds = {1, 2};
    settings.steps = 10;
    const std::string path = WriteSweep(settings, "grid.csv");
    // The last row without its line end still counts, as verify counts it.
    std::string text = ReadText(path);
    text.pop_back();
    // RewriteResults and not WriteText: a file changed by a plain write is refused on opening as
    // changed after it was written.
    RewriteResults(path, text);

    const ResultsFile file(path, go);
    const std::vector<std::string> lines = Lines(text);
    // 2 values of k1, 3 of alpha and 2 seeds. The seed runs fastest and k1 slowest, so k1 = 0.1
    // takes rows 1 to 6 and k1 = 0.2 rows 7 to 12, two for each alpha.
    ASSERT_EQ(file.Rows(), 12u);
    EXPECT_EQ(file.Cells(1)[0], "0.1");
    // The parameters fill the first ParamCount columns, which makes this index the column right
    // after them.
    EXPECT_EQ(file.Cells(12)[ParamCount], "2");  // the seed
    EXPECT_EQ(file.Header()[0], "k1");
    EXPECT_TRUE(file.Varies(0));
    EXPECT_FALSE(file.Varies(1));
    EXPECT_TRUE(file.Varies(2));
    EXPECT_EQ(file.RowsAt(0, 0.2, 2, 0.0), (std::vector<std::uint64_t>{9, 10}));  // -0 is 0
    // The parameters may be named in either order. Here alpha comes first, and the third pair of
    // rows under k1 = 0.1 is found.
    EXPECT_EQ(file.RowsAt(2, 0.5, 0, 0.1), (std::vector<std::uint64_t>{5, 6}));
    EXPECT_TRUE(file.RowsAt(0, 0.3, 2, 0.5).empty());
    // The numbers just outside both ends, since rows count from 1.
    for (const std::uint64_t row : {std::uint64_t{0}, std::uint64_t{13}}) {
        try {
            file.Replay(row);
            ADD_FAILURE() << row;
        } catch (const UsageError& error) {
            EXPECT_NE(std::string(error.what())
                          .find("has no row " + std::to_string(row) + "; its rows are 1 to 12"),
                      std::string::npos)
                << error.what();
        }
    }
}

// Each file is a good sweep spoilt in one way; opening it says why, naming the file.
TEST_F(ResultsFiles, WhatIsNotARunOrSweepOfOrlimarSimIsRefusedWithItsReason) {
    SweepSettings settings;
    settings.Axis(&ModelParams::K1) = {0.1, 0.2};
    settings.seeds = {1, 2};
    settings.steps = 5;
    // Taken from the column names, so that the expected message keeps up when a sweep gains a
    // column.
    const std::size_t columns = SweepColumnNames().size();
    const struct {
        const char* name;
        // Called with the path of a freshly written good sweep, whose sidecar is at path +
        // ".json". Cases that use RewriteResults get past the check for later changes and reach
        // the one they are after.
        std::function<void(const std::string& path)> spoil;
        std::string message;
    } cases[] = {
        {"no sidecar", [](const std::string& path) { std::filesystem::remove(path + ".json"); },
         "has no sidecar"},
        {"another program's sidecar",
         [](const std::string& path) { WriteText(path + ".json", R"({"program": "other"})"); },
         "is not an orlimar-sim sidecar"},
        {"a kind the window does not know",
         [](const std::string& path) {
             Json record = ReadSidecar(path);
             record["kind"] = "design";
             WriteText(path + ".json", record.dump());
         },
         "is of the kind 'design' (its sidecar says so); only runs, sweeps and scans"},
        {"a field of the wrong type",
         [](const std::string& path) {
             Json record = ReadSidecar(path);
             record["csv_sha256"] = 5;
             WriteText(path + ".json", record.dump());
         },
         "'csv_sha256' is not a text"},
        {"a run's header beside a sweep's sidecar",
         [](const std::string& path) { RewriteResults(path, RunHeader(false) + "\n"); },
         "does not have the header its sidecar describes (a sweep's)"},
        {"a row short of a cell",
         [](const std::string& path) {
             std::string text = ReadText(path);
             // Cuts from the last comma up to the final line end, which removes the last cell of
             // the last row and keeps the line end. With 2 values of k1 and 2 seeds that is row 4.
             text.erase(text.rfind(','), text.rfind('\n') - text.rfind(','));
             RewriteResults(path, text);
         },
         "row 4 has " + std::to_string(columns - 1) + " cells, the header " +
             std::to_string(columns)},
        {"a parameter that is no number",
         [](const std::string& path) {
             std::string text = ReadText(path);
             // The line end in the search text ties the match to the start of a row, so it is the
             // k1 cell that is hit; + 1 then keeps that line end in place.
             text.replace(text.find("\n0.1,") + 1, 3, "abc");
             RewriteResults(path, text);
         },
         "row 1, k1: 'abc' is not a number"},
        {"a row changed after it was written",
         [](const std::string& path) {
             std::string text = ReadText(path);
             // The new text is as long as the old, so the file's size does not give the change
             // away. WriteText leaves the sidecar as it was, and the contents no longer fit it.
             text.replace(text.find(",ok,"), 4, ",OK,");
             WriteText(path, text);
         },
         "was changed after it was written"},
        {"an empty file", [](const std::string& path) { RewriteResults(path, ""); }, "is empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case writes the file and its sidecar anew under the same name, so the damage of the
        // case before is gone.
        const std::string path = WriteSweep(settings, "spoilt.csv");
        c.spoil(path);
        try {
            const ResultsFile file(path, go);
            ADD_FAILURE() << "opened";
        } catch (const UsageError& error) {
            // Only a part of the message is compared, as the full text also holds the path, which
            // differs from one process to the next.
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find("spoilt.csv"), std::string::npos)
                << error.what();
        }
    }

    // The flag is set before the file is opened. The sweep itself is good, so the exception can
    // only come from the request to stop.
    const std::atomic<bool> stop{true};
    EXPECT_THROW(ResultsFile(WriteSweep(settings, "stopped.csv"), stop), UsageError);
}

}  // namespace
}  // namespace orlimar
