// orlimar-sim map end to end: a hand-made sweep in, a picture out whose cells have the colours of
// the reduced values; bad input refused on one line with no file left behind.

#include <gtest/gtest.h>

#include <QImage>
#include <QXmlStreamReader>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "render/regime_map.h"
#include "tests/support/cli_process.h"

namespace orlimar::cli::testing {
namespace {

using State = RegimeMapPoint::State;

// k1 0.1 / 0.2 / 0.3 by alpha 0.2 / 0.4, two seeds each, columns as a sweep writes them plus the
// ones other versions add. Reduced by the mode:
//   alpha 0.4:  2 (2,2)   faulted        1 (1,3 tie)
//   alpha 0.2:  1 (1,1)   3 (3,3)        2 (2 + a faulted 4)
const char* const kSweep =
    "k1,k2,alpha,beta,growth,seed,status,steps,sum,max,clusters,settled,period\n"
    "0.1,1,0.2,0.05,2,1,ok,500,1,0.2,1,,\n"
    "0.1,1,0.2,0.05,2,2,ok,500,1,0.2,1,,\n"
    "0.1,1,0.4,0.05,2,1,ok,500,1,0.2,2,,\n"
    "0.1,1,0.4,0.05,2,2,ok,500,1,0.2,2,,\n"
    "0.2,1,0.2,0.05,2,1,ok,500,1,0.2,3,,\n"
    "0.2,1,0.2,0.05,2,2,ok,500,1,0.2,3,,\n"
    "0.2,1,0.4,0.05,2,1,Overflow,12,1,0.2,0,,\n"
    "0.2,1,0.4,0.05,2,2,Overflow,14,1,0.2,0,,\n"
    "0.3,1,0.2,0.05,2,1,ok,500,1,0.2,2,,\n"
    "0.3,1,0.2,0.05,2,2,Overflow,40,1,0.2,4,,\n"
    "0.3,1,0.4,0.05,2,1,ok,500,1,0.2,3,,\n"
    "0.3,1,0.4,0.05,2,2,ok,500,1,0.2,1,,\n";

// The map the sweep should give, in the program's order of points (alpha, then k1).
RegimeMap ExpectedMap(QSize size) {
    // The order of the points matters, because tests pass an index into it to RegimeMapPointArea.
    // The 0 of the faulted point only fills the field: its state, not its value, chooses the
    // colour. In the tie of 1 and 3 at (0.3, 0.4) the mode takes the smaller value.
    RegimeMap map;
    map.Size = size;
    map.Points = {{0.1, 0.2, 1, State::Value},   {0.2, 0.2, 3, State::Value},
                  {0.3, 0.2, 2, State::Value},   {0.1, 0.4, 2, State::Value},
                  {0.2, 0.4, 0, State::Faulted}, {0.3, 0.4, 1, State::Value}};
    return map;
}

// GoogleTest builds a new fixture for each test, so a test may overwrite the sweep or add files
// without disturbing the others.
class CliMap : public ::testing::Test {
  protected:
    // The members are ready before this body runs, and the unnamed stream closes the file at the
    // end of the statement, before a child process reads it.
    CliMap() { std::ofstream(sweep) << kSweep; }

    // Must stay declared before sweep, whose initializer calls folder.File; members are
    // initialized in the order of their declaration.
    ScratchFolder folder{"map"};
    const std::string sweep = folder.File("sweep.csv");
};

TEST_F(CliMap, EachCellHasTheColourOfItsReducedValue) {
    // The first pass gives no --size and so checks the default of 800 by 600. The second writes to
    // the same file name, and its different size shows that the picture was drawn anew.
    for (const auto& [size, extra] :
         {std::pair{QSize(800, 600), std::vector<std::string>{}},
          std::pair{QSize(1200, 700), std::vector<std::string>{"--size", "1200x700"}}}) {
        std::vector<std::string> args{"map", sweep, "--x", "k1", "--y", "alpha"};
        args.insert(args.end(), extra.begin(), extra.end());
        const ProcessResult result = RunSim(args);
        ASSERT_TRUE(result.exited && result.status == 0) << result.err;
        EXPECT_EQ(result.err, "");

        // No --out was given, so the picture is expected beside the sweep, under its name with
        // .png.
        const QImage image(QString::fromStdString(folder.File("sweep.png")));
        ASSERT_EQ(image.size(), size);
        // Positions and colours come from the render functions, not from fixed pixels. What is
        // tested is that the program read, reduced and ordered the rows into this very map; a
        // change of layout alone needs no change here.
        const RegimeMap expected = ExpectedMap(size);
        for (std::size_t i = 0; i < expected.Points.size(); ++i) {
            const RegimeMapPoint& point = expected.Points[i];
            const QPoint centre = RegimeMapPointArea(expected, i).center().toPoint();
            const QColor colour = point.PointState == State::Faulted
                                      ? MapFaultedFill
                                      : RegimeMapColor(expected, point.Value);
            // The centre of a faulted cell may fall on a hatch line, so the fill is probed close
            // to the top left corner.
            const QPoint probe = point.PointState == State::Faulted
                                     ? RegimeMapPointArea(expected, i).topLeft().toPoint() +
                                           QPoint(1, 2)  // between hatch lines
                                     : centre;
            EXPECT_EQ(QColor(image.pixel(probe)), colour) << point.X << ", " << point.Y;
        }
        // The legend: the values 1, 2, 3 and the faulted point.
        const std::vector<RegimeMapLegendEntry> legend = RegimeMapLegend(expected);
        // Three values and one entry for the faulted state. The loop relies on the values coming
        // first and in rising order, so that entry i stands for i + 1; the faulted swatch is not
        // probed.
        ASSERT_EQ(legend.size(), 4u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(QColor(image.pixel(legend[i].Swatch.center())),
                      RegimeMapColor(expected, static_cast<double>(i + 1)));
        }
    }
}

// A census's classes are counted by their starts, and a class that did not settle is no fault:
// none of these starts faulted, so no point is hatched.
TEST_F(CliMap, ACensusIsMappedByItsStarts) {
    const std::string census = folder.File("census.csv");
    // Two values of k1 by two of alpha give four points, each with six starts spread over its
    // classes. The caption must therefore say 6 starts, however many rows a point has.
    ProcessResult result = RunSim({"basins", "--k1", "0.3,0.5", "--alpha", "0.3,0.5", "--starts",
                                   "6", "--steps", "20000", "--out", census});
    ASSERT_EQ(result.status, 0) << result.err;
    // A guard for the test itself: with no unsettled class in the census, the check that nothing
    // counts as faulted would prove nothing.
    ASSERT_NE(ReadFile(census).find(",not settled,"), std::string::npos);
    const std::string svg = folder.File("census.svg");
    result = RunSim({"map", census, "--x", "k1", "--y", "alpha", "--out", svg});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string text = ReadFile(svg);
    // The angle brackets make this match a whole text element and not part of a longer caption.
    EXPECT_NE(text.find(">mode of 6 starts per point<"), std::string::npos);
    EXPECT_EQ(text.find("faulted"), std::string::npos);
}

TEST_F(CliMap, ADesignSweepGetsMarkersAndSvgWorks) {
    // Opening the file anew truncates the fixture's sweep. The three points share no k1 or alpha,
    // so they form no grid.
    std::ofstream(sweep) << "point,k1,k2,alpha,beta,growth,seed,status,steps,sum,max,clusters\n"
                            "1,0.12,1,0.55,0.05,2,1,ok,9,1,0.5,1\n"
                            "2,0.47,1,0.21,0.05,2,1,ok,9,1,0.25,2\n"
                            "3,0.81,1,0.38,0.05,2,1,ok,9,1,0.125,1\n";
    const std::string png = folder.File("design.png");
    ProcessResult result =
        RunSim({"map", sweep, "--x", "k1", "--y", "alpha", "--value", "max", "--out", png});
    ASSERT_EQ(result.status, 0) << result.err;
    RegimeMap expected;
    // Markers instead of cells, and a continuous colour scale for max instead of one colour per
    // whole number. The size stays at RegimeMap's default, which has to agree with the program's
    // own for the probed pixels to fit.
    expected.Grid = false;
    expected.Discrete = false;
    // Sorted by alpha, 0.21, 0.38, 0.55, which puts the file's points in the order 2, 3, 1.
    expected.Points = {{0.47, 0.21, 0.25, State::Value},
                       {0.81, 0.38, 0.125, State::Value},
                       {0.12, 0.55, 0.5, State::Value}};
    const QImage image(QString::fromStdString(png));
    for (std::size_t i = 0; i < expected.Points.size(); ++i) {
        EXPECT_EQ(QColor(image.pixel(RegimeMapPointArea(expected, i).center().toPoint())),
                  RegimeMapColor(expected, expected.Points[i].Value));
    }

    // A title of markup and a control character: well-formed XML that reads back as typed,
    // the control left out, in the file's <title> and in the picture.
    const std::string svg = folder.File("design.svg");
    // XML 1.0 does not allow U+0001 even as a character reference, so it can only be dropped,
    // while & and < have to be escaped.
    result = RunSim({"map", sweep, "--x", "k1", "--y", "alpha", "--title",
                     "R&D <b>\"x\"</b> 'y' \x01", "--out", svg});
    ASSERT_EQ(result.status, 0) << result.err;
    QXmlStreamReader reader(QByteArray::fromStdString(ReadFile(svg)));
    std::vector<QString> titles;
    // The loop ends both at the end of the document and at a syntax error, which is why hasError
    // is asked afterwards.
    while (reader.readNext() != QXmlStreamReader::Invalid && !reader.atEnd()) {
        if (reader.isStartElement() &&
            (reader.name() == QLatin1String("title") || reader.name() == QLatin1String("text"))) {
            // Child elements are included because a text element may hold its words in nested
            // ones; by default the reader would report an error there.
            const QString text = reader.readElementText(QXmlStreamReader::IncludeChildElements);
            // Axis labels, legend and caption are text elements as well; only those that begin
            // like the title are kept.
            if (text.startsWith(QLatin1String("R&D"))) {
                titles.push_back(text);
            }
        }
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    // Two copies are expected, one from the title element and one from the drawn text. The space
    // typed before the control character stays.
    EXPECT_EQ(titles, std::vector<QString>(2, QStringLiteral("R&D <b>\"x\"</b> 'y' ")));
}

TEST_F(CliMap, BadInputIsOneLineExitTwoAndNoFile) {
    // A results table of a single run, readable as CSV but without a sweep's parameter columns. It
    // exists before the first case, so it belongs to the expected listing below.
    std::ofstream(folder.File("run.csv")) << "step,p0,p1\n0,0.5,0.5\n";
    const struct {
        std::vector<std::string> args;
        // Looked for anywhere in the line, since some messages begin with the path of the scratch
        // folder. Status holds words and period is empty in each row of the sweep, so both columns
        // exist but have no numbers.
        std::string message;
    } cases[] = {
        {{folder.File("run.csv"), "--x", "k1", "--y", "alpha"},
         "is not a sweep: its header lacks k1"},
        {{sweep, "--x", "k1", "--y", "alpha", "--value", "p7"},
         "--value: " + sweep + " has no column 'p7'"},
        {{sweep, "--x", "k1", "--y", "alpha", "--value", "status"}, "has no numbers"},
        {{sweep, "--x", "k1", "--y", "alpha", "--value", "period"}, "has no numbers"},
        {{sweep, "--x", "k1", "--y", "k2"}, "--y: k2 does not vary in " + sweep + " (always 1)"},
        {{sweep, "--x", "seed", "--y", "alpha"}, "--x: 'seed' is not a parameter"},
        {{sweep, "--x", "k1", "--y", "alpha", "--reduce", "sum"},
         "--reduce: 'sum' must be mean, median, min, max or mode"},
        {{sweep, "--x", "k1", "--y", "alpha", "--out", folder.File("map.jpg")},
         "must end in .png or .svg"},
        {{sweep, "--x", "k1", "--y", "alpha", "--out", folder.File("no/map.png")}, "--out: "},
        {{sweep, "--x", "k1", "--y", "alpha", "--size", "10x10"},
         "--size width: '10' must be at least 200"},
        {{folder.File("missing.csv"), "--x", "k1", "--y", "alpha"}, "missing.csv: cannot be read"},
        {{sweep, "--x", "k1"}, "--y is required"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"map"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProcessResult result = RunSim(args);
        SCOPED_TRACE(c.message);
        EXPECT_TRUE(result.exited && result.status == 2) << result.status;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
        // The cases share one folder, so a file left behind by one would also fail the cases after
        // it.
        EXPECT_EQ(folder.Names(), (std::vector<std::string>{"run.csv", "sweep.csv"}));
    }
}

// The program's own sweep with faults: runs that overflowed report -inf in `sum`. Their rows are
// left out; an inf in a run that did not fault is drawn at the top of the scale and said so.
TEST_F(CliMap, FaultedRunsAreLeftOutAndInfinitiesAreDrawnAtTheEnds) {
    // Two values each of k1, growth, k2 and beta with two seeds make 32 runs, and a map of k1 by
    // growth gathers 8 of them at a point.
    const std::vector<std::string> faulty{"sweep",      "--k1",    "0.2,20",  "--growth", "2,3",
                                          "--k2",       "1,100",   "--alpha", "0.1",      "--beta",
                                          "0.05,1e100", "--seeds", "1..2",    "--steps",  "300"};
    const std::string real = folder.File("real.csv");
    std::vector<std::string> args = faulty;
    args.insert(args.end(), {"--out", real});
    ASSERT_EQ(RunSim(args).status, 0);
    const std::string text = ReadFile(real);
    // Guards the premise: if the program stopped producing -inf here, the checks below would no
    // longer cover it.
    ASSERT_NE(text.find(",-inf,"), std::string::npos) << "no overflowing run to leave out";
    // One run that did not fault, its sum made inf: the point (0.2, 2) is then median(x, inf).
    std::string withInf = text;
    // The row is found by its leading columns, k1 to steps, so that sum is the field right after
    // the match. Only that field, up to the next comma, is replaced below.
    const std::size_t row = withInf.find("0.2,1,0.1,0.05,2,1,ok,300,");
    ASSERT_NE(row, std::string::npos);
    const std::size_t sum = row + std::string("0.2,1,0.1,0.05,2,1,ok,300,").size();
    withInf.replace(sum, withInf.find(',', sum) - sum, "inf");
    std::ofstream(folder.File("inf.csv")) << withInf;
    // The sweep's faulted rows alone.
    const std::string allFaulted = folder.File("faulted.csv");
    std::ofstream faultedRows(allFaulted);
    // Each line is taken with its newline, and the next starts one past it. The text must end in a
    // newline: without one, end would be npos and end + 1 would wrap to 0, starting over.
    for (std::size_t at = 0, end = 0; at < text.size(); at = end + 1) {
        end = text.find('\n', at);
        const std::string line = text.substr(at, end - at + 1);
        // The header, at position 0, is kept although it has no status; of the rows, those without
        // ok.
        if (at == 0 || line.find(",ok,") == std::string::npos) {
            faultedRows << line;
        }
    }
    // Closed by hand because the stream lives on to the end of the test, and the program must find
    // the rows on disk.
    faultedRows.close();

    const struct {
        std::string sweep;
        std::string value;
        int status;
        // The caption counts faulted runs only at points that still have a value. Of the 28
        // faulted rows, 16 belong to the two points at k1 = 20, which are hatched, and 28 - 16 =
        // 12 are left out at k1 = 0.2.
        std::string caption;  // or the message
    } cases[] = {
        {real, "sum", 0, "median of 8 rows per point; 12 faulted runs left out"},
        {real, "max", 0, "median of 8 rows per point; 12 faulted runs left out"},
        {folder.File("inf.csv"), "sum", 0,
         "median of 8 rows per point; 12 faulted runs left out; 1 point holds inf"},
        {allFaulted, "sum", 2, "every run faulted (28 rows, none with status ok); nothing to map"},
    };
    const QSize size(800, 600);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sweep + " " + c.value);
        const std::string svg = folder.File("map.svg");
        const ProcessResult result = RunSim(
            {"map", c.sweep, "--x", "k1", "--y", "growth", "--value", c.value, "--out", svg});
        EXPECT_TRUE(result.exited && result.status == c.status) << result.err;
        if (c.status != 0) {
            EXPECT_NE(result.err.find(c.caption), std::string::npos) << result.err;
            // This check needs the removal at the end of each drawn case, or the picture of the
            // case before would still be there.
            EXPECT_FALSE(std::filesystem::exists(svg));
            continue;
        }
        // The SVG is asked for the caption, which it holds as plain text; the PNG made below is
        // asked for the colours.
        EXPECT_NE(ReadFile(svg).find(">" + c.caption + "</text>"), std::string::npos);
        // k1 = 20 faulted everywhere: hatched; the inf point in the top colour.
        const std::string png = folder.File("map.png");
        ASSERT_EQ(
            RunSim({"map", c.sweep, "--x", "k1", "--y", "growth", "--value", c.value, "--out", png})
                .status,
            0);
        const QImage image(QString::fromStdString(png));
        RegimeMap layout;
        // This map lends its geometry and scale only. The values 0 and 1 are made up and not
        // compared; the coordinates and states are what the cells depend on.
        layout.Discrete = false;
        layout.Points = {{0.2, 2, 0, State::Value},
                         {20, 2, 0, State::Faulted},
                         {0.2, 3, 1, State::Value},
                         {20, 3, 0, State::Faulted}};
        for (const std::size_t faulted : {1u, 3u}) {
            // One pixel is taken off each side to keep the cell's edge out of the set of colours.
            const QRect cell = RegimeMapPointArea(layout, faulted).toRect().adjusted(1, 1, -1, -1);
            std::set<QRgb> colours;
            for (int y = cell.top(); y <= cell.bottom(); ++y) {
                for (int x = cell.left(); x <= cell.right(); ++x) {
                    colours.insert(image.pixel(x, y));
                }
            }
            // Exactly these two colours: a missing hatch, a blended pixel or a value's colour
            // within the cell would each change the set.
            EXPECT_EQ(colours, (std::set<QRgb>{MapFaultedFill.rgb(), MapFaultedHatch.rgb()}));
        }
        if (c.caption.find("holds inf") != std::string::npos) {
            // Point 0 is (0.2, 2), whose two ok runs now hold a finite sum and inf; their median
            // is the mean of the two, inf.
            const QPoint centre = RegimeMapPointArea(layout, 0).center().toPoint();
            EXPECT_EQ(QColor(image.pixel(centre)),
                      RegimeMapColor(layout, std::numeric_limits<double>::infinity()));
        }
        std::filesystem::remove(svg);
        std::filesystem::remove(png);
    }
}

TEST_F(CliMap, ThePictureNeverReplacesTheSweep) {
    // The sweep bears a .png name so that it can also be named as the output, which must end in
    // .png or .svg.
    std::ofstream(folder.File("sweep.png")) << kSweep;
    // The extra /./ makes the two paths differ as text though they lead to one file, so comparing
    // the strings would not be enough to notice it.
    const ProcessResult result = RunSim({"map", folder.File("sweep.png"), "--x", "k1", "--y",
                                         "alpha", "--out", folder.Path() + "/./sweep.png"});
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("is the sweep itself"), std::string::npos) << result.err;
    // The refusal has to come before the output is opened, since opening it for writing would
    // already empty the sweep.
    EXPECT_EQ(ReadFile(folder.File("sweep.png")), kSweep);
}

}  // namespace
}  // namespace orlimar::cli::testing
