// A scan's CSV read back: its own rows are taken and outlined, any row that is not the scan's at
// its place is refused with the column that differs.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "files/csv_format.h"
#include "files/scan_rows.h"
#include "store/csv_lines.h"
#include "tests/support/text_lines.h"

namespace orlimar {
namespace {

// A 2-cycle of the last bits, a fixed point to the eye (settled at step 2305), a run that does not
// settle within 3000 steps and an overflow at step 28, along K1.
class ScanRowsTest : public ::testing::Test {
  protected:
    ScanRowsTest() {
        settings.param = ParamIndex(&ModelParams::K1);
        settings.values = {0.805, 0.835, 0.9};
        settings.steps = 3000;
        // A run that neither settles nor faults is written as its last three states, here the
        // phases 2998, 2999 and 3000.
        settings.tail = 3;
        settings.start.seed = 1;
    }

    // The scan's rows as written, without the header.
    std::vector<std::string> Rows() const {
        std::ostringstream out;
        const std::atomic<bool> stop{false};
        // The false in the part leaves out the header, so index 0 of the result is the scan's
        // first row.
        EXPECT_TRUE(WriteScanCsv(settings, out, stop, {}, ScanPart{{}, false}));
        return Lines(out.str());
    }

    ScanSettings settings;
};

TEST_F(ScanRowsTest, TheScansOwnRowsAreTakenAndOutlined) {
    const std::vector<std::string> rows = Rows();
    ASSERT_EQ(rows.size(), 2u + 3u + 1u);
    ScanRows taken(settings, "max");
    for (const std::string& row : rows) {
        EXPECT_EQ(taken.Take(row), "") << row;
    }
    EXPECT_TRUE(taken.BetweenPoints());
    EXPECT_EQ(taken.Resume().first, 3u);
    const std::vector<ScanOutline>& outline = taken.Outline();
    ASSERT_EQ(outline.size(), 3u);
    EXPECT_EQ(outline[0].regime.period, 1);  // the visible period
    EXPECT_EQ(outline[1].regime.period, 0);
    EXPECT_FALSE(outline[1].regime.faulted);
    EXPECT_TRUE(outline[2].regime.faulted);
    EXPECT_EQ(outline[2].value, 0.9);

    const std::vector<ScanDot>& dots = taken.Dots();
    ASSERT_EQ(dots.size(), rows.size());
    EXPECT_EQ(dots[1].kind, ScanDot::Kind::Settled);
    EXPECT_EQ(dots[1].period, 2);
    EXPECT_EQ(dots[1].visiblePeriod, 1);
    EXPECT_EQ(dots[2].kind, ScanDot::Kind::Unsettled);
    EXPECT_EQ(dots[5].kind, ScanDot::Kind::Faulted);
    EXPECT_EQ(dots[2].x, 0.835);
    EXPECT_EQ(dots[2].y, std::stod(CsvCells(rows[2])[12]));  // max, after the key and the run's end
}

// What the plot takes of the stability columns: a ring for a cycle that is not stable, one exponent
// per value (none after a fault), from cells an assessment of any kind wrote.
TEST_F(ScanRowsTest, ThePlotTakesEachCyclesStabilityAndEachValuesExponent) {
    settings.assess = [](ScanPoint& point, const std::atomic<bool>&) {
        if (point.settled) {
            point.multiplier = 1.5;
            point.stable = false;
        }
        if (point.status == "ok") {
            point.lyapunov = point.params[0];
        }
        return true;
    };
    ScanRows taken(settings, "max");
    for (const std::string& row : Rows()) {
        ASSERT_EQ(taken.Take(row), "") << row;
    }
    std::vector<bool> unstable;
    for (const ScanDot& dot : taken.Dots()) {
        unstable.push_back(dot.unstable);
    }
    EXPECT_EQ(unstable, (std::vector<bool>{true, true, false, false, false, false}));
    const std::vector<ScanExponent>& exponents = taken.Exponents();
    ASSERT_EQ(exponents.size(), 3u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(exponents[i].x, settings.values[i]);
        EXPECT_EQ(exponents[i].lyapunov, settings.values[i]);
    }
    EXPECT_FALSE(exponents[2].lyapunov.has_value());
    // Rows read for no plot gather nothing for one.
    ScanRows unplotted(settings, "");
    for (const std::string& row : Rows()) {
        unplotted.Take(row);
    }
    EXPECT_TRUE(unplotted.Exponents().empty());
}

TEST_F(ScanRowsTest, AContinuedScanResumesFromTheLastFinalStateOrAfreshAfterAFault) {
    settings.values = {0.9, 0.805, 0.835};  // the overflow first
    settings.continuation = true;
    std::vector<ScanPoint> points;
    const std::atomic<bool> stop{false};
    // Computes the points directly, so the states expected below come from the simulation and not
    // from the CSV being read.
    ASSERT_TRUE(RunScanPoints(settings, {}, stop, {},
                              [&](ScanPoint&& point) { points.push_back(std::move(point)); }));
    const std::vector<std::string> rows = Rows();
    ScanRows taken(settings, "");
    // Runs on across all points, while i starts again for each. If the CSV had too few rows, at()
    // would throw instead of reading past the end.
    std::size_t row = 0;
    for (std::size_t point = 0; point < points.size(); ++point) {
        const ScanResume resume = taken.Resume();
        EXPECT_EQ(resume.first, point);
        // The start of point 1 is the scan's own, after the fault; point 2 continues point 1.
        EXPECT_EQ(resume.chainFrom.has_value(), point == 2) << point;
        if (resume.chainFrom) {
            EXPECT_TRUE(SameBits(*resume.chainFrom, FinalState(settings, points[1])));
        }
        for (std::size_t i = 0; i < points[point].states.size(); ++i) {
            EXPECT_EQ(taken.Take(rows.at(row++)), "");
            // True only after a value's last row. In the middle of a value the rows taken do not
            // yet make a point from which to resume.
            EXPECT_EQ(taken.BetweenPoints(), i + 1 == points[point].states.size());
        }
    }
    const std::vector<ScanOutline>& outline = taken.Outline();
    ASSERT_EQ(outline.size(), 3u);
    // Its predecessor overflowed, so there is no final state to start from and the outline holds
    // no shares.
    EXPECT_FALSE(outline[1].startShares.has_value());
    ASSERT_TRUE(outline[2].startShares.has_value());
    EXPECT_TRUE(SameBits(*outline[2].startShares, FinalState(settings, points[1])));
}

TEST_F(ScanRowsTest, ARowThatIsNotTheScansIsRefusedNamingTheColumn) {
    const std::vector<std::string> names = ScanColumnNames();
    const std::string cellCount = std::to_string(names.size());
    // Returns a function that replaces one named cell in a row. The index and the value are
    // captured by copy, because the function is called long after setCell has returned.
    const auto setCell = [&names](const std::string& name, std::string value) {
        const auto cell =
            static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
        return [cell, value](std::string line) {
            std::vector<std::string> cells = CsvCells(line);
            cells.at(cell) = value;
            std::string joined = cells[0];
            for (std::size_t i = 1; i < cells.size(); ++i) {
                joined += "," + cells[i];
            }
            return joined;
        };
    };
    // Rows 0 and 1 are the cycle, 2 to 4 the tail and 5 the overflow. Settling at 3001 is refused
    // because the run has only 3000 steps. An empty line splits into one empty cell, hence "1
    // cells".
    const struct {
        std::size_t row;  // the row changed; the ones before it are taken as written
        std::function<std::string(std::string)> change;
        std::string problem;
    } cases[] = {
        {0, [](std::string line) { return line.substr(0, line.rfind(',')); },
         std::to_string(names.size() - 1) + " cells, not " + cellCount},
        {0, setCell("k1", "0.806"), "k1 is '0.806', not this scan's '0.805'"},
        {0, setCell("seed", "2"), "seed is '2', not this scan's '1'"},
        {1, setCell("phase", "2"), "phase is '2', not this scan's '1'"},
        {1, setCell("status", "Overflow"), "status is 'Overflow', not this scan's 'ok'"},
        {1, setCell("max", "9"), "max is '9', not this scan's"},
        {1, setCell("p3", "abc"), "p3 is 'abc'"},
        {0, setCell("period", ""), "period is ''"},
        {0, setCell("settled", "3001"), "settled 3001 and period 2 do not fit a run of this scan"},
        {2, setCell("phase", "2997"), "phase is '2997', not this scan's '2998'"},
        {5, setCell("phase", "3000"), "phase is '3000'"},
        {5, setCell("settled", "x"), "settled is 'x'"},
        {6, [](std::string) { return std::string(); }, "1 cells, not " + cellCount},
    };
    std::vector<std::string> rows = Rows();
    // Repeats the final row, so index 6 exists and lies beyond the scan's end.
    rows.push_back(rows.back());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.problem);
        // A row is judged by its place in the scan, so each case needs a fresh reader that has
        // taken the good rows before it.
        ScanRows taken(settings, "");
        for (std::size_t i = 0; i < c.row; ++i) {
            ASSERT_EQ(taken.Take(rows[i]), "");
        }
        const std::string problem = taken.Take(c.change(rows[c.row]));
        EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    }
    ScanRows all(settings, "");
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
        ASSERT_EQ(all.Take(rows[i]), "");
    }
    // The repeated row is well formed and was accepted one place earlier; it is refused only
    // because no value is left.
    EXPECT_EQ(all.Take(rows.back()), "a row after the scan's last value");
}

}  // namespace
}  // namespace orlimar
