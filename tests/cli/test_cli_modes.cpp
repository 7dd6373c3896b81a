// orlimar-sim modes end to end: its rows, the same bytes for any number of workers, the
// predicted-cluster map beside a sweep's map of the same grid, and bad input refused on one line
// with no file left behind.

#include <gtest/gtest.h>

#include <QImage>
#include <sstream>
#include <string>
#include <vector>

#include "render/regime_map.h"
#include "tests/support/cli_process.h"

namespace orlimar::cli::testing {
namespace {

// Empty cells between commas are kept, but getline yields nothing after a final comma: "a,," gives
// "a" and "", not three cells. A row whose last cell is empty therefore comes back one cell short.
// Quoted commas are not understood.
std::vector<std::string> Cells(const std::string& line) {
    std::vector<std::string> cells;
    std::stringstream in(line);
    std::string cell;
    while (std::getline(in, cell, ',')) {
        cells.push_back(cell);
    }
    return cells;
}

// A newline at the end of the text adds no empty line, so the size is the header plus the data
// rows.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

TEST(CliModes, OneParameterSetIsOneRowWithItsPrediction) {
    const ProcessResult result = RunSim({"modes"});
    ASSERT_TRUE(result.exited && result.status == 0) << result.err;
    const std::vector<std::string> lines = Lines(result.out);
    ASSERT_EQ(lines.size(), 2u);
    const std::vector<std::string> header = Cells(lines[0]);
    const std::vector<std::string> row = Cells(lines[1]);
    // The column groups give the indexes used below: five columns first, five more from index 5,
    // thirteen from index 10, so the eigenvalue columns begin at 10 + 13 = 23.
    ASSERT_EQ(header.size(), 5u + 5u + 13u + 72u + 24u);
    ASSERT_EQ(row.size(), header.size());
    EXPECT_EQ(header[5], "homogeneous");
    EXPECT_EQ(header[8], "predicted_clusters");
    EXPECT_EQ(row[5], "found");
    EXPECT_EQ(row[8], "2");
    EXPECT_EQ(header[10 + 13], "lambda0_re");
    EXPECT_EQ(row[10 + 13 + 2], "2");  // the leading eigenvalue's mode
}

TEST(CliModes, AGridWithoutAHomogeneousStateIsData) {
    // Without growth no positive state is fixed: the row says none and leaves the rest empty.
    const ProcessResult result = RunSim({"modes", "--growth", "0,2"});
    ASSERT_TRUE(result.exited && result.status == 0) << result.err;
    const std::vector<std::string> lines = Lines(result.out);
    ASSERT_EQ(lines.size(), 3u);
    // Cells drops an empty last cell; the added comma keeps it, so that the list still has one
    // entry per column.
    const std::vector<std::string> none = Cells(lines[1] + ",");
    EXPECT_EQ(none[5], "none");
    EXPECT_EQ(none[8], "");
    EXPECT_EQ(Cells(lines[2])[5], "found");
}

TEST(CliModes, SameBytesForAnyNumberOfWorkers) {
    // 20 values of k1 by 5 of alpha make 100 rows. 13 workers cannot share them evenly (100 = 7 *
    // 13 + 9), so the equality also covers an uneven split.
    const std::vector<std::string> grid{"modes", "--k1", "0.02:0.4:0.02", "--alpha", "0.1:0.5:0.1"};
    std::vector<std::string> one = grid;
    one.insert(one.end(), {"--jobs", "1"});
    std::vector<std::string> many = grid;
    many.insert(many.end(), {"--jobs", "13"});
    const ProcessResult a = RunSim(one);
    const ProcessResult b = RunSim(many);
    ASSERT_TRUE(a.exited && a.status == 0) << a.err;
    // Counting the rows keeps two equally empty outputs from passing as equal.
    EXPECT_EQ(Lines(a.out).size(), 1u + 20u * 5u);
    EXPECT_EQ(a.out, b.out);
}

TEST(CliModes, PredictedClusterMapIsDrawnLikeTheSweepsMap) {
    ScratchFolder folder("modes");
    const std::vector<std::string> grid{"--k1", "0.1:0.3:0.1", "--alpha", "0.2:0.4:0.2"};
    std::vector<std::string> modes{"modes", "--out", folder.File("modes.csv"), "--plot",
                                   folder.File("modes.png")};
    modes.insert(modes.end(), grid.begin(), grid.end());
    // Ten steps suffice, since the sweep's picture is compared by size and not by colour.
    std::vector<std::string> sweep{"sweep", "--steps", "10", "--out", folder.File("sweep.csv")};
    sweep.insert(sweep.end(), grid.begin(), grid.end());
    // The order matters: `map` reads the sweep.csv that the sweep before it wrote. It gets no
    // --out, and its picture is looked for as sweep.png in the same folder.
    for (const std::vector<std::string>& args :
         {modes, sweep,
          std::vector<std::string>{"map", folder.File("sweep.csv"), "--x", "k1", "--y", "alpha"}}) {
        const ProcessResult result = RunSim(args);
        ASSERT_TRUE(result.exited && result.status == 0) << result.err;
    }
    const QImage predicted(QString::fromStdString(folder.File("modes.png")));
    const QImage observed(QString::fromStdString(folder.File("sweep.png")));
    // An image that could not be loaded has size 0x0, so this also catches a missing or unreadable
    // file.
    ASSERT_EQ(predicted.size(), QSize(800, 600));
    ASSERT_EQ(observed.size(), predicted.size());

    // Each cell in the colour of its prediction, where `map` puts the same point.
    RegimeMap expected;
    const std::vector<std::string> rows = Lines(ReadFile(folder.File("modes.csv")));
    // The header and 3 * 2 grid points.
    ASSERT_EQ(rows.size(), 7u);
    std::vector<double> values;
    // Points are added alpha by alpha, with k1 running inside, whatever the order of the rows in
    // the CSV.
    for (double alpha : {0.2, 0.4}) {
        for (std::size_t row = 1; row < rows.size(); ++row) {
            const std::vector<std::string> cells = Cells(rows[row]);
            // Exact comparison of doubles works because the cells "0.2" and "0.4" parse to the
            // same doubles as the literals in the loop.
            if (std::stod(cells[2]) == alpha) {
                // stod throws on an empty cell, so a point without a prediction fails the test
                // here.
                const double value = std::stod(cells[8]);
                expected.Points.push_back(
                    {std::stod(cells[0]), alpha, value, RegimeMapPoint::State::Value});
            }
        }
    }
    // Area and colour are both worked out from the whole map, so this loop must wait until the
    // last point has been added.
    for (std::size_t i = 0; i < expected.Points.size(); ++i) {
        // The middle of the area keeps the sampled pixel away from the cell's edges.
        const QPoint centre = RegimeMapPointArea(expected, i).center().toPoint();
        EXPECT_EQ(predicted.pixelColor(centre), RegimeMapColor(expected, expected.Points[i].Value))
            << i;
    }
}

TEST(CliModes, BadInputIsOneLineExitTwoAndNoFile) {
    ScratchFolder folder("modes-bad");
    const std::string csv = folder.File("modes.csv");
    // The messages are fragments, just enough to show which option is blamed and why.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--k1", "1:0:1"}, "--k1: '1:0:1' needs START <= STOP"},
        {{"--plot", folder.File("m.jpg")}, "--plot: '" + folder.File("m.jpg") + "' must end in"},
        {{"--k1", "0.1,0.2", "--plot", folder.File("m.png")},
         "--plot: draws one parameter set or a grid over two parameters, not one over 1"},
        {{"--k1", "0.1,0.2", "--alpha", "0.1,0.2", "--beta", "0.1,0.2", "--plot",
          folder.File("m.png")},
         "not one over 3"},
        {{"--jobs", "0"}, "--jobs"},
        {{"--size", "10x10", "--plot", folder.File("m.png")}, "--size width"},
        {{"--out", folder.File("no/modes.csv")}, "--out: "},
        {{"--steps", "10"}, "--steps"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"modes", "--out", csv};
        // The case's options follow the common --out, so the case about --out gives that option
        // twice, the second time in a folder that does not exist.
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProcessResult result = RunSim(args);
        SCOPED_TRACE(c.message);
        EXPECT_TRUE(result.exited && result.status == 2) << result.status;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        // The first newline must be the last character. An empty message would pass here, as npos
        // equals 0 - 1 in size_t; the search for the message above rules that out.
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
        // The folder is shared by the cases, so a file left by one would fail those after it too.
        EXPECT_EQ(folder.Names(), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace orlimar::cli::testing
