// orlimar-sim analyze end to end: real design sweeps of the model in, the table, the CSV with its
// sidecar and the picture out; faulted runs refused or dropped; bad input refused on one line with
// no file left behind.

#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "render/sensitivity_chart.h"
#include "tests/support/cli_process.h"
#include "tests/support/text_lines.h"

namespace orlimar::cli::testing {
namespace {

using nlohmann::json;

// ASSERT_EQ returns from this function only, so the caller goes on after a failed run. The
// function must stay void, as gtest's fatal assertions need. A failure shows the program's own
// error text.
void RunOk(const std::vector<std::string>& args) {
    const ProcessResult result = RunSim(args);
    ASSERT_EQ(result.status, 0) << result.err;
}

// The header becomes row 0, so data row i is rows[i] and a table of 20 data rows gives 21 entries.
// The tests index by this.
std::vector<std::vector<std::string>> CsvRows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    for (const std::string& line : Lines(text)) {
        rows.push_back(Cells(line));
    }
    return rows;
}

// `row` of a CSV with `header`, its cell in `column` replaced by `value`.
std::string WithCell(const std::string& header, const std::string& row, const std::string& column,
                     const std::string& value) {
    const std::vector<std::string> names = Cells(header);
    std::vector<std::string> cells = Cells(row);
    // A name's place in the header is its cell's place in the row. `column` must be one of the
    // header's names, since the position found is used as it is.
    cells[static_cast<std::size_t>(std::find(names.begin(), names.end(), column) - names.begin())] =
        value;
    std::string joined;
    for (const std::string& cell : cells) {
        // An empty `joined` marks the first cell, which takes no comma before it. This relies on
        // the first cell holding text.
        joined += (joined.empty() ? "" : ",") + cell;
    }
    return joined;
}

// Design sweeps of the model, made once: a saltelli one whose runs all end well, one whose ranges
// reach where runs fault, a morris one with two seeds per point, and a grid sweep.
class CliAnalyze : public ::testing::Test {
  protected:
    // gtest runs this once, before the first test of the suite. The tests share these sweeps, so a
    // test must leave them unchanged and write its own results into out_.
    static void SetUpTestSuite() {
        folder_ = new ScratchFolder("analyze");
        // Makes a design, then sweeps it; the order matters because the sweep reads the design
        // file. Both file names come from `name`: "lhs" gives lhs-design.csv and lhs.csv.
        const auto sweep = [](const std::vector<std::string>& design, const std::string& name,
                              const std::string& seeds) {
            std::vector<std::string> args{"design"};
            args.insert(args.end(), design.begin(), design.end());
            args.insert(args.end(), {"--out", Path(name + "-design.csv")});
            RunOk(args);
            RunOk({"sweep", "--design", Path(name + "-design.csv"), "--seeds", seeds, "--steps",
                   "2000", "--out", Path(name + ".csv")});
        };
        // With 2 parameters and second order a base point has 6 rows, so 16 base points are 96
        // points, and one seed makes 96 rows. The tests below count on these numbers.
        sweep({"saltelli", "--k1", "0.1:0.5", "--alpha", "0.2:0.5", "--n", "16", "--seed", "3"},
              "saltelli", "1");
        // 8 base points of 6 rows give 48 rows. The refusal test expects exactly 7 of them to
        // fault, so other ranges, another seed or another number of steps would change its
        // message.
        sweep({"saltelli", "--k1", "0.05:1", "--alpha", "0.1:0.6", "--n", "8", "--seed", "5"},
              "faulting", "1");
        // A trajectory over 2 parameters has 3 points, so 6 trajectories are 18 points, and two
        // seeds make 36 rows.
        sweep({"morris", "--k1", "0.1:0.5", "--alpha", "0.2:0.5", "--n", "6", "--seed", "3"},
              "morris", "1..2");
        // The saltelli design's base points without the BA rows, and a copy of its sweep without
        // the sidecar that records the order.
        sweep({"saltelli", "--k1", "0.1:0.5", "--alpha", "0.2:0.5", "--n", "16", "--seed", "3",
               "--order", "1"},
              "first", "1");
        std::filesystem::copy_file(Path("first.csv"), Path("first-plain.csv"));
        sweep({"lhs", "--k1", "0.05:1", "--alpha", "0.1:0.6", "--n", "40", "--seed", "2"}, "lhs",
              "1");
        RunOk({"sweep", "--k1", "0.1:0.5:0.05", "--alpha", "0.2,0.4", "--steps", "2000", "--out",
               Path("wide-grid.csv")});
        // Two points are fewer than the 10 that PAWN's 10 slices need, which one of the bad input
        // cases relies on.
        RunOk({"sweep", "--k1", "0.1,0.2", "--steps", "10", "--out", Path("grid.csv")});
        RunOk({"sweep", "--k1", "0.1:0.5:0.1", "--alpha", "0.2,0.4", "--seeds", "1..2", "--steps",
               "2000", "--out", Path("seeds-grid.csv")});
        // Only the refusal of a shard is tested with this file, so its numbers do not matter and
        // 10 steps are enough.
        RunOk({"sweep", "--design", Path("saltelli-design.csv"), "--steps", "10", "--shard", "1/2",
               "--out", Path("shard.csv")});
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    static std::string Path(const std::string& name) { return folder_->File(name); }

    // A fresh folder for the outputs of one test.
    ScratchFolder out_{"analyze-out"};
    // Held by pointer so that the folder lives as long as the suite: it is made before Path() is
    // first used and removed after the last test. out_ is a plain member, as gtest builds a new
    // fixture object for each test.
    static ScratchFolder* folder_;
};

ScratchFolder* CliAnalyze::folder_ = nullptr;

TEST_F(CliAnalyze, ASaltelliSweepGivesSobolIndicesTheCsvAndThePicture) {
    const std::string csv = out_.File("indices.csv");
    const std::string png = out_.File("indices.png");
    const std::vector<std::string> args{
        "analyze", Path("saltelli.csv"), "--value", "max", "--seed", "2", "--out", csv, "--plot",
        png};
    const ProcessResult result = RunSim(args);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const std::string& out = result.out;
    EXPECT_EQ(out.substr(0, out.find('\n')),
              "max of " + Path("saltelli.csv") + ": Sobol indices with second order of k1, alpha");
    EXPECT_NE(out.find("1 row per point; 16 of 16 base points kept\n95% intervals from 100 "
                       "bootstrap resamples (seed 2)"),
              std::string::npos)
        << out;
    for (const char* part : {"parameter", "S1_conf", "k1, alpha", "convergence"}) {
        EXPECT_NE(out.find(part), std::string::npos) << part;
    }

    // Four steps (2, 4, 8, 16 base points) of S1 and ST for each parameter and S2 for the pair.
    const std::string table = ReadFile(csv);
    const auto rows = CsvRows(table);
    ASSERT_EQ(rows.size(), 1u + 4 * 5);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"n", "index", "parameter", "parameter2",
                                                 "estimate", "conf"}));
    EXPECT_EQ(rows[1][0], "2");
    // The last two cells are compared with themselves, so this fixes the row's length and its
    // first four cells and leaves the estimate and its interval open.
    EXPECT_EQ(rows.back(), (std::vector<std::string>{"16", "S2", "k1", "alpha", rows.back()[4],
                                                     rows.back()[5]}));
    const json record = json::parse(ReadFile(csv + ".json"));
    EXPECT_EQ(record["kind"], "analysis");
    EXPECT_EQ(record["analysis"]["method"], "sobol");
    EXPECT_EQ(record["analysis"]["parameters"], (std::vector<std::string>{"k1", "alpha"}));
    EXPECT_EQ(record["analysis"]["base_points"], (json{{"kept", 16}, {"total", 16}}));
    EXPECT_EQ(record["analysis"]["seed"], 2);
    // The record counts data rows without the header: 20 where the table has 21 lines.
    EXPECT_EQ(record["rows"], 20);

    // The bars stand where the chart's geometry puts the numbers of the CSV's last step.
    std::map<std::pair<std::string, std::string>, std::pair<double, double>> last;
    // Keeps S1 and ST of the last step. The header falls out because its first cell is "n", and
    // the S2 row because its second parameter is filled in.
    for (const auto& row : rows) {
        if (row[0] == "16" && row[3].empty()) {
            last[{row[1], row[2]}] = {std::stod(row[4]), std::stod(row[5])};
        }
    }
    SensitivityChart chart;
    // The size must be the picture's own, or the geometry functions would give places other than
    // those the program drew at.
    chart.Size = {1200, 600};  // room for the heat map of the pair
    for (const char* name : {"k1", "alpha"}) {
        chart.Parameters.push_back({name, last[{"S1", name}].first, last[{"S1", name}].second,
                                    last[{"ST", name}].first, last[{"ST", name}].second, 0, 0, 0});
    }
    chart.Pairs = {{0, 1, std::stod(rows.back()[4]), std::stod(rows.back()[5])}};
    const QImage image(QString::fromStdString(png));
    ASSERT_EQ(image.size(), QSize(1200, 600));
    // The pair's cell takes its colour from the sign of S2, and a value of 0 counts as positive.
    // The probe lies 6 pixels in from the corner, clear of the cell's edge.
    const QRectF pair = SobolPairCell(chart, 0);
    EXPECT_EQ(QColor(image.pixel((pair.topLeft() + QPointF(6, 6)).toPoint())),
              chart.Pairs[0].S2 < 0 ? PairNegativeColor : PairPositiveColor);
    int checked = 0;
    for (std::size_t i = 0; i < 2; ++i) {
        for (const bool total : {false, true}) {
            const QRectF bar = SobolBarArea(chart, i, total);
            // A bar less than 4 pixels high is skipped, as a probe rounded to whole pixels could
            // miss it or meet its edge.
            if (bar.height() < 4) {
                continue;
            }
            // Beside the error bar in the middle.
            const QPoint probe(static_cast<int>(bar.left() + bar.width() / 5),
                               static_cast<int>(bar.center().y()));
            EXPECT_EQ(QColor(image.pixel(probe)), total ? SobolTotalColor : SobolFirstColor)
                << i << total;
            ++checked;
        }
    }
    // Guards against a loop that skips its way to success: at least 2 of the 4 bars must have been
    // tall enough to probe.
    EXPECT_GE(checked, 2);

    // The seed repeats the table byte for byte.
    RunOk({"analyze", Path("saltelli.csv"), "--value", "max", "--seed", "2", "--out",
           out_.File("again.csv")});
    EXPECT_EQ(ReadFile(out_.File("again.csv")), table);
}

// The first-order design is the second-order one without its BA rows; its sweep gives the same S1
// and ST from its record or, without it, with --method sobol --order 1, and within O(1/N) of the
// second-order ones (each layout is normalised over all its rows).
TEST_F(CliAnalyze, AFirstOrderDesignGivesNearlyTheSecondOrdersS1AndST) {
    const auto second = CsvRows(ReadFile(Path("saltelli-design.csv")));
    const auto first = CsvRows(ReadFile(Path("first-design.csv")));
    std::vector<std::vector<std::string>> expected{second[0]};
    for (std::size_t i = 1; i < second.size(); ++i) {
        const std::size_t row = (i - 1) % 6;  // A, AB_1, AB_2, BA_1, BA_2, B
        if (row <= 2 || row == 5) {
            expected.push_back(second[i]);
        }
    }
    EXPECT_EQ(first, expected);
    const json record = json::parse(ReadFile(Path("first-design.csv.json")));
    EXPECT_EQ(record["design"]["second_order"], false);

    // Runs analyze with the same value and seed each time and returns S1 and ST of every step by
    // name. Each call overwrites indices.csv, which is read back before the next call.
    const auto indices = [&](const std::vector<std::string>& extra) {
        const std::string csv = out_.File("indices.csv");
        std::vector<std::string> args{"analyze", "--value", "max", "--seed", "2", "--out", csv};
        args.insert(args.end(), extra.begin(), extra.end());
        RunOk(args);
        std::map<std::string, double> table;
        for (const auto& row : CsvRows(ReadFile(csv))) {
            if (row[1] == "S1" || row[1] == "ST") {
                // The step is part of the key, so the steps stay apart: "16 S1 k1" holds the
                // estimate and "16 S1 k1 conf" its interval.
                table[row[0] + " " + row[1] + " " + row[2]] = std::stod(row[4]);
                table[row[0] + " " + row[1] + " " + row[2] + " conf"] = std::stod(row[5]);
            }
        }
        return table;
    };
    const auto full = indices({Path("saltelli.csv")});
    const auto recorded = indices({Path("first.csv")});
    // With equal sizes, and at() throwing on a key that `full` lacks, the two tables must have the
    // same keys.
    ASSERT_EQ(recorded.size(), full.size());
    for (const auto& [key, number] : recorded) {
        // The intervals are not compared; they set the tolerance. An estimate may differ by half
        // the second-order interval: where that is 0.2, by 0.1.
        if (!key.ends_with(" conf")) {
            EXPECT_NEAR(number, full.at(key), 0.5 * full.at(key + " conf")) << key;
        }
    }
    // The first element spells out its type so that the plain braces after it are taken as a
    // vector of strings too.
    for (const auto& extra :
         {std::vector<std::string>{Path("first-plain.csv"), "--method", "sobol", "--order", "1"},
          {Path("first-plain.csv"), "--method", "sobol"}}) {
        // Exact equality is meant here: the same rows, seed and method must print the same
        // numbers, whether the order comes from the record, from --order or from neither.
        EXPECT_EQ(indices(extra), recorded) << extra[1];
    }
    // The sweep has 64 points, and second order needs 6 for each base point: 64 = 10 * 6 + 4, so
    // the division fails. First order needs 4, and 64 = 16 * 4.
    const ProcessResult wrong = RunSim({"analyze", Path("first-plain.csv"), "--value", "max",
                                        "--method", "sobol", "--order", "2"});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_NE(wrong.err.find("do not divide into base points of 6"), std::string::npos)
        << wrong.err;
}

// PAWN takes an lhs design's sweep by its record and a grid sweep as it is; the fault itself and a
// regime are values like any other.
TEST_F(CliAnalyze, PawnTakesAnySampleAndIndicatorsMakeFaultsData) {
    const std::string csv = out_.File("pawn.csv");
    const std::string convergence = out_.File("convergence.png");
    // These ranges reach where runs fault, yet no --faulted is given: with the fault as the value
    // analysed, all 40 points count and none is refused.
    const ProcessResult lhs =
        RunSim({"analyze", Path("lhs.csv"), "--value", "faulted", "--seed", "1", "--slices", "4",
                "--out", csv, "--plot-convergence", convergence});
    ASSERT_EQ(lhs.status, 0) << lhs.err;
    EXPECT_NE(lhs.out.find("faulted of " + Path("lhs.csv") +
                           ": PAWN indices (4 slices) of k1, alpha\n1 row per point; 40 of 40 "
                           "points kept"),
              std::string::npos)
        << lhs.out;
    const auto rows = CsvRows(ReadFile(csv));
    ASSERT_EQ(rows.size(), 1u + 4 * 10);  // 5, 10, 20 and 40 points; 5 indices of 2 parameters
    EXPECT_EQ(rows[1][0], "5");
    EXPECT_EQ(rows[1][1], "PAWN_min");
    EXPECT_EQ(rows.back()[1], "PAWN_cv");
    EXPECT_FALSE(rows.back()[5].empty());
    const json record = json::parse(ReadFile(csv + ".json"));
    EXPECT_EQ(record["analysis"]["method"], "pawn");
    EXPECT_EQ(record["analysis"]["slices"], 4);
    EXPECT_EQ(record["analysis"]["points"], (json{{"kept", 40}, {"total", 40}}));
    const QImage picture(QString::fromStdString(convergence));
    EXPECT_EQ(picture.size(), QSize(1200, 900));  // five panels in two rows

    // A grid sweep: 9 values of k1 and 2 of alpha, each point its own.
    const ProcessResult grid =
        RunSim({"analyze", Path("wide-grid.csv"), "--value", "clusters>1", "--slices", "3",
                "--seed", "1", "--plot", out_.File("grid.svg")});
    ASSERT_EQ(grid.status, 0) << grid.err;
    EXPECT_NE(grid.out.find("PAWN indices (3 slices) of k1, alpha\n1 row per point; 18 of 18 "
                            "points kept"),
              std::string::npos)
        << grid.out;
    // The comparison is text inside XML, so its ">" must appear escaped in the title.
    EXPECT_NE(ReadFile(out_.File("grid.svg")).find("<title>PAWN indices of clusters&gt;1</title>"),
              std::string::npos);
}

TEST_F(CliAnalyze, AMorrisSweepGivesElementaryEffectsOfItsPoints) {
    const std::string svg = out_.File("effects.svg");
    // The 36 rows are 18 points of two seeds each. The median makes one value of each pair, and 3
    // points make a trajectory, hence the 6 in the message.
    const ProcessResult result = RunSim(
        {"analyze", Path("morris.csv"), "--value", "max", "--reduce", "median", "--plot", svg});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("Morris elementary effects (4 levels) of k1, alpha\nmedian of 2 "
                              "rows per point; 6 of 6 trajectories kept"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("mu_star_conf"), std::string::npos);
    // Without --seed the clock's is used and said.
    EXPECT_NE(result.err.find("(repeat with --seed "), std::string::npos) << result.err;
    const std::string text = ReadFile(svg);
    EXPECT_NE(text.find("<title>Morris elementary effects of max</title>"), std::string::npos);
    EXPECT_NE(text.find("</svg>"), std::string::npos);
    // Without --out the picture must be the only file: neither a CSV nor a sidecar may appear
    // beside it.
    EXPECT_EQ(out_.Names(), std::vector<std::string>{"effects.svg"});
}

TEST_F(CliAnalyze, FaultedRunsAreRefusedOrTheirBlocksDropped) {
    const std::string csv = out_.File("indices.csv");
    const ProcessResult refused =
        RunSim({"analyze", Path("faulting.csv"), "--value", "max", "--seed", "1", "--out", csv});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find(Path("faulting.csv") + ": 7 of 48 rows faulted (points "),
              std::string::npos)
        << refused.err;
    EXPECT_NE(
        refused.err.find("); --faulted drop leaves out every base point, trajectory or point"),
        std::string::npos);
    EXPECT_EQ(refused.err.find('\n'), refused.err.size() - 1);
    // The refusal comes with --out given, so an empty folder shows that neither the CSV nor its
    // sidecar was begun or left behind.
    EXPECT_TRUE(out_.Names().empty());

    const ProcessResult dropped = RunSim({"analyze", Path("faulting.csv"), "--value", "max",
                                          "--seed", "1", "--faulted", "drop", "--out", csv});
    ASSERT_EQ(dropped.status, 0) << dropped.err;
    // Faulted rows take their whole base point with them, since an estimate needs all 6 rows of
    // one. How many of the 8 remain is left open here and bounded below.
    EXPECT_NE(dropped.out.find(" of 8 base points kept ("), std::string::npos) << dropped.out;
    EXPECT_EQ(ReadFile(csv).find("nan"), std::string::npos);
    const json record = json::parse(ReadFile(csv + ".json"));
    EXPECT_EQ(record["analysis"]["faulted"], "drop");
    // Some base point must have gone, because the same sweep was refused above for its 7 faulted
    // rows.
    EXPECT_LT(record["analysis"]["base_points"]["kept"].get<int>(), 8);
}

// A sweep edited after it was written, its sidecar kept: rows moved are refused, since a point's
// rows would no longer come together; rows left out or a value changed are analysed as they are,
// and said to differ from the record.
TEST_F(CliAnalyze, AnEditedSweepIsRefusedWhenItsRowsMovedAndOtherwiseSaidToDiffer) {
    // Keeps whole lines rather than cells, so that a row an edit only moves is written back byte
    // for byte.
    const auto lines = [](const std::string& path) {
        std::vector<std::string> all;
        std::istringstream text(ReadFile(path));
        for (std::string line; std::getline(text, line);) {
            all.push_back(line);
        }
        return all;
    };
    // The grid's 10 points of 2 seeds: rows 1-2 are point 1, 3-4 point 2, ...
    const std::vector<std::string> grid = lines(Path("seeds-grid.csv"));
    const std::vector<std::string> design = lines(Path("saltelli.csv"));
    using Edit = std::vector<std::string> (*)(std::vector<std::string>);
    // Each edit takes the rows by value, so a case changes its own copy and the next one starts
    // from the sweep as written. The lambdas capture nothing, which lets them convert to the
    // function pointer Edit. Row 0 is the header, and every edit leaves it in place.
    const struct {
        const char* name;
        bool ofGrid;
        Edit edit;
        int status;
        std::string message;
    } cases[] = {
        {"points swapped", true,
         [](std::vector<std::string> rows) {
             // Exchanges rows 1-2 with rows 3-4. Each point keeps its two seeds together, but
             // point 1, k1=0.1 and alpha=0.2, is now read second, as the message says.
             std::swap_ranges(rows.begin() + 1, rows.begin() + 3, rows.begin() + 3);
             return rows;
         },
         2,
         "rows out of point order: k1=0.1, alpha=0.2 (point 2 as read) is not where the grid "
         "puts it; a grid sweep's rows come point by point"},
        {"rows sorted by another column", true,
         [](std::vector<std::string> rows) {
             // Sorts as text from the status onwards, so the cells after it decide the order.
             // Every data row must contain ",ok,", since substr() throws when find() gives npos.
             std::sort(rows.begin() + 1, rows.end(),
                       [](const std::string& a, const std::string& b) {
                           return a.substr(a.find(",ok,")) < b.substr(b.find(",ok,"));
                       });
             return rows;
         },
         2, "rows out of point order: "},
        {"a point's seed moved to the end", true,
         [](std::vector<std::string> rows) {
             // Row 2, the second seed of point 1, goes to the end and the rows after it move up by
             // one. Row 1 is then followed directly by point 2.
             std::rotate(rows.begin() + 2, rows.begin() + 3, rows.end());
             return rows;
         },
         2, "rows out of point order: "},
        {"a row twice", true,
         [](std::vector<std::string> rows) {
             // The copy stands beside its original, so point 1 has three rows in one run and the
             // point order holds. Only the checksum shows the change. insert() may be given an
             // element of the same vector.
             rows.insert(rows.begin() + 2, rows[1]);
             return rows;
         },
         0, "no longer has the SHA-256 its sidecar records"},
        {"a point left out", true,
         [](std::vector<std::string> rows) {
             // Removes rows 3 and 4, both seeds of point 2. The nine points left are still in the
             // grid's order, so the sweep is analysed and the change only reported.
             rows.erase(rows.begin() + 3, rows.begin() + 5);
             return rows;
         },
         0,
         "no longer has the SHA-256 its sidecar records: it was changed after the sweep wrote "
         "it; analysed as it is now"},
        {"a value changed", false,
         [](std::vector<std::string> rows) {
             // The row keeps its place and its parameters; only a result differs, which the order
             // check cannot see and the checksum does.
             rows[5] = WithCell(rows[0], rows[5], "max", "0.5");
             return rows;
         },
         0, "no longer has the SHA-256 its sidecar records"},
        {"a design's rows moved", false,
         [](std::vector<std::string> rows) {
             // This sweep has one seed, so row and point numbers agree: point 7, the first of the
             // second base point, now stands where point 1 belongs.
             std::swap(rows[1], rows[7]);
             return rows;
         },
         2, "a design sweep's rows come point by point from point 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string from = Path(c.ofGrid ? "seeds-grid.csv" : "saltelli.csv");
        const std::string edited = out_.File("edited.csv");
        std::ofstream file(edited);
        for (const std::string& line : c.edit(c.ofGrid ? grid : design)) {
            file << line << "\n";
        }
        // The file must be closed before the program starts, or rows still in the stream's buffer
        // would be missing from what it reads.
        file.close();
        // The sidecar describes the sweep before the edit, which is what makes the difference
        // visible. Every case uses the same file name, so the copy must be allowed to replace the
        // one before.
        std::filesystem::copy_file(from + ".json", edited + ".json",
                                   std::filesystem::copy_options::overwrite_existing);
        // One method and 2 slices serve both sweeps, though one of them has a saltelli design on
        // record. The seed is given so that no message about a clock seed adds a second line.
        const ProcessResult result = RunSim({"analyze", edited, "--value", "max", "--slices", "2",
                                             "--method", "pawn", "--seed", "1"});
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        // The first line break must be the last character. An empty text would pass as well, both
        // sides then being npos, so the message check before it is needed.
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
        // A refusal prints no results, while an edit that is only reported still gives its table.
        EXPECT_EQ(result.out.empty(), c.status != 0) << result.out;
    }
    // As written, the same sweep says nothing of the sort.
    const ProcessResult untouched = RunSim(
        {"analyze", Path("seeds-grid.csv"), "--value", "max", "--slices", "2", "--seed", "1"});
    EXPECT_EQ(untouched.status, 0) << untouched.err;
    // An empty error text also shows that the warnings above come from the edits and not from the
    // options used.
    EXPECT_EQ(untouched.err, "");
}

TEST_F(CliAnalyze, TheCsvGoesToStandardOutputAlone) {
    const ProcessResult result =
        RunSim({"analyze", Path("saltelli.csv"), "--seed", "4", "--value", "max", "--out", "-"});
    ASSERT_EQ(result.status, 0) << result.err;
    // The CSV header must be the very first line, with no title before it, so that the output can
    // be piped on as it is.
    EXPECT_EQ(result.out.substr(0, result.out.find('\n')),
              "n,index,parameter,parameter2,estimate,conf");
    EXPECT_EQ(result.out.find("convergence"), std::string::npos);
}

TEST_F(CliAnalyze, BadInputIsOneLineExitTwoAndNoFile) {
    // Five points of a design made elsewhere: no record, and no layout of saltelli's.
    std::ofstream plain(out_.File("plain.csv"));
    plain << "point,k1,k2,alpha,beta,growth,status,max\n";
    // Only k1 varies, from 0.1 to 0.5, so the file has one parameter. A saltelli base point then
    // has 4 points and a morris trajectory 2, and 5 divides by neither.
    for (int point = 1; point <= 5; ++point) {
        plain << point << ",0." << point << ",1,0.3,0.05,2,ok,0." << point << "\n";
    }
    plain.close();
    const std::string saltelli = Path("saltelli.csv");
    const std::string csv = out_.File("indices.csv");
    // `args` follows the word analyze and `message` is a part of the expected error. Several
    // messages hold worked numbers: the saltelli sweep has 96 points, so 97 slices is the smallest
    // number it cannot serve.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{Path("grid.csv")},
         "grid.csv: 2 of 2 points kept: PAWN with 10 slices needs at least 10 points"},
        {{Path("shard.csv")}, "is shard 1 of 2 of a sweep; merge the shards first"},
        {{Path("saltelli-design.csv")}, "is the record of a design, not of a sweep"},
        {{out_.File("plain.csv"), "--value", "max"},
         "it has no sidecar, so no design is recorded; give --method"},
        {{out_.File("plain.csv"), "--value", "max", "--method", "sobol"},
         "plain.csv: 5 design points do not divide into base points of 4 (saltelli, 1 "
         "parameter)"},
        {{out_.File("plain.csv"), "--value", "max", "--method", "morris", "--k1", "0:1"},
         "plain.csv: 5 design points do not divide into trajectories of 2"},
        {{saltelli, "--value", "p99"}, "--value: " + saltelli + " has no column 'p99'"},
        {{saltelli, "--value", "status"}, saltelli + " line 2, status: 'ok' is not a number"},
        {{saltelli, "--value", "settled"}, "column 'settled' of " + saltelli + " has no numbers"},
        {{saltelli, "--method", "morris"},
         "--method: the design recorded for " + saltelli + " is saltelli, which gives sobol"},
        {{saltelli, "--k1", "0.1:0.6"}, "with k1 over 0.1:0.5"},
        {{saltelli, "--levels", "4"}, "--levels: only morris has levels"},
        {{saltelli, "--method", "fast"},
         "--method: 'fast' must be sobol, morris, pawn, delta, rbd-fast or rsa"},
        {{saltelli, "--value", "clusters=>1"},
         "--value: 'clusters=>1' is not COLUMN OP NUMBER with OP one of <, >, <=, >=, ==, !="},
        {{saltelli, "--value", "clusters>few"}, "--value: the number in 'clusters>few'"},
        {{saltelli, "--method", "pawn", "--slices", "0"}, "--slices: '0' must be at least 1"},
        {{saltelli, "--order", "3"}, "--order: '3' is out of range (1 to 2)"},
        {{saltelli, "--order", "1"},
         "--order: the design recorded for " + saltelli + " is saltelli of order 2"},
        {{saltelli, "--slices", "4"}, "--slices: only pawn has slices"},
        {{Path("morris.csv"), "--order", "2"}, "--order: only sobol has an order"},
        {{saltelli, "--method", "pawn", "--slices", "97"},
         "96 of 96 points kept: PAWN with 97 slices needs at least 97 points"},
        {{saltelli, "--plot-convergence", out_.File("c.gif")}, "must end in .png or .svg"},
        {{saltelli, "--reduce", "mode"}, "--reduce: 'mode' must be mean or median"},
        {{saltelli, "--conf", "1"}, "--conf: '1' must lie between 0 and 1"},
        {{saltelli, "--resamples", "1"}, "--resamples: '1' must be at least 2"},
        {{saltelli, "--faulted", "keep"}, "--faulted: 'keep' must be refuse or drop"},
        {{saltelli, "--plot", out_.File("p.jpg")}, "must end in .png or .svg"},
        {{saltelli, "--out", saltelli}, "--out: '" + saltelli + "' is the sweep itself"},
        {{saltelli, "--out", out_.File("no/such.csv")}, "--out: "},
        {{out_.File("missing.csv")}, "missing.csv: cannot be read"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"analyze"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // Asks for a CSV and a picture in every case that does not set them itself, so that a run
        // which wrote before it checked its input would leave a file to be found.
        for (const auto& [option, path] :
             {std::pair{"--out", csv}, std::pair{"--plot", out_.File("p.png")}}) {
            // An option the case gives is not added again, as it may be the very thing tested,
            // such as the ending .jpg of --plot.
            if (std::find(args.begin(), args.end(), option) == args.end()) {
                args.insert(args.end(), {option, path});
            }
        }
        const ProcessResult result = RunSim(args);
        SCOPED_TRACE(c.message);
        // The status alone is not enough: the program must also have ended by itself.
        EXPECT_TRUE(result.exited && result.status == 2) << result.status << " " << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
        EXPECT_EQ(result.out, "");
        // Checked after each case, so a file left behind is reported under the case that made it.
        // plain.csv is the test's own input.
        EXPECT_EQ(out_.Names(), std::vector<std::string>{"plain.csv"});
    }
}

}  // namespace
}  // namespace orlimar::cli::testing
