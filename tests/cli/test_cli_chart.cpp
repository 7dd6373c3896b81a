// --chart and --movie: the exported pictures are the ones the window would show after the same
// run, and at each frame's step.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "files/sidecar.h"
#include "model/fp_fault.h"
#include "model/run_schedule.h"
#include "render/chart.h"
#include "render/ring_picture.h"
#include "render/run_movie.h"
#include "store/json.h"
#include "store/sha256.h"
#include "tests/support/cli_process.h"
#include "tests/support/small_disk.h"

namespace orlimar::cli::testing {
namespace {

// The window's run, tick by tick, through the same schedule; a faulting plot leaves its first
// elements in the chart.
ChartModel ChartOfWindowRun(RingModel& ring, int steps) {
    ChartModel chart;
    SetRunScales(chart);
    RunSchedule schedule;
    schedule.Restart();
    for (int step = 1; step <= steps; ++step) {
        if (schedule.Tick(ring)) {
            try {
                PlotPopulation(chart, ring.Populations(), schedule);
            } catch (const FloatingPointFault&) {
            }
        }
    }
    return chart;
}

int DarkPixelsInDataArea(const QImage& image) {
    int dark = 0;
    for (int y = ChartDataTop + 1; y < ChartDataBottom; ++y) {
        for (int x = ChartDataLeft + 1; x < ChartDataRight; ++x) {
            dark += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
        }
    }
    return dark;
}

class CliChart : public ::testing::Test {
  protected:
    // Exports the chart of `args` and compares it with the window's chart of `ring`.
    void ExpectSameChart(std::vector<std::string> args, RingModel& ring, int steps,
                         std::size_t elements, int darkPixels) {
        const std::string exported = folder.File("exported.png");
        args.insert(args.end(), {"--steps", std::to_string(steps), "--chart", exported});
        const ProcessResult result = RunSim(args);
        ASSERT_TRUE(result.exited && result.status == 0) << result.err;

        const ChartModel expected = ChartOfWindowRun(ring, steps);
        EXPECT_EQ(expected.Elements().size(), elements);
        const QImage image(QString::fromStdString(exported));
        ASSERT_EQ(image.size(), QSize(ChartWidth, ChartHeight));
        EXPECT_GT(DarkPixelsInDataArea(image), darkPixels);

        const std::string reference = folder.File("reference.png");
        ASSERT_EQ(SavePicture(ChartPicture(expected), false, QString::fromStdString(reference)),
                  QString());
        EXPECT_TRUE(image == QImage(QString::fromStdString(reference)));
    }

    ScratchFolder folder{"chart"};
};

TEST_F(CliChart, PngHoldsTheWindowsThirtyNineCurves) {
    RingModel ring;
    SeededSource source(11);
    ring.DrawRandomPopulation(source);
    ring.SetParams(DesignParams());
    ExpectSameChart({"run", "--seed", "11"}, ring, 45001, 39 * 25, 5000);
}

TEST_F(CliChart, AFaultingPlotKeepsItsFirstElementsAndPlottingGoesOn) {
    std::array<double, CellCount> shares;
    shares.fill(0.04);
    shares[6] = 0.0;  // log10 of 0 on every curve, after the move and the lines to cells 0..5
    std::string init;
    for (const double share : shares) {
        init += share == 0.0 ? "0 " : "0.04 ";
    }
    std::ofstream(folder.File("shares.txt")) << init;
    RingModel ring;
    ring.SetupFromShares(shares);
    ring.SetParams(DesignParams());
    ExpectSameChart({"run", "--init", folder.File("shares.txt")}, ring, 3001, 4 * 7, 100);
}

// A settled run whose curves keep faulting never ends its plotting by itself; a huge --steps must
// still give the chart of a moderate one (the curves repeat with the cycle) without keeping a
// snapshot for every thousand steps.
TEST_F(CliChart, ASettledRunWithFaultingCurvesNeedsNoSnapshotPerThousandSteps) {
    for (const int zeroCell : {0, 6}) {
        SCOPED_TRACE(zeroCell);
        std::string init;
        for (int cell = 0; cell < CellCount; ++cell) {
            init += cell == zeroCell ? "0 " : "0.04 ";
        }
        std::ofstream(folder.File("shares.txt")) << init;
        std::vector<std::string> pictures;
        for (const char* steps : {"300000", "1000000000000"}) {
            pictures.push_back(folder.File(std::string("chart-") + steps + ".png"));
            const ProcessResult result =
                RunSim({"run", "--init", folder.File("shares.txt"), "--k1", "0.5", "--alpha", "0.6",
                        "--steps", steps, "--every", steps, "--out", folder.File("run.csv"),
                        "--chart", pictures.back()});
            ASSERT_TRUE(result.exited && result.status == 0) << result.err;
            EXPECT_NE(result.err.find("settled at step"), std::string::npos) << result.err;
        }
        EXPECT_EQ(ReadFile(pictures[0]), ReadFile(pictures[1]));
    }
}

TEST_F(CliChart, SvgIsWrittenToo) {
    const std::string svg = folder.File("chart.svg");
    const ProcessResult result = RunSim({"run", "--seed", "2", "--steps", "2001", "--chart", svg});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string text = ReadFile(svg);
    EXPECT_NE(text.find("<svg"), std::string::npos);
    EXPECT_NE(text.find("</svg>"), std::string::npos);
}

// The frames of `run --movie`, decoded: steps 0, 1000, 2000 and the last, 2500.
TEST_F(CliChart, MovieFramesShowTheWindowsRingAtTheirStepsAndTheSidecarListsTheMovie) {
    const std::string movie = folder.File("run.gif");
    const std::vector<std::string> args = {"run",
                                           "--seed",
                                           "11",
                                           "--steps",
                                           "2500",
                                           "--out",
                                           folder.File("run.csv"),
                                           "--movie",
                                           movie,
                                           "--frame-every",
                                           "1000"};
    const ProcessResult result = RunSim(args);
    ASSERT_TRUE(result.exited && result.status == 0) << result.err;
    const std::string bytes = ReadFile(movie);

    QImageReader reader(QString::fromStdString(movie), "gif");
    std::vector<QImage> frames;
    for (QImage frame; reader.read(&frame);) {
        frames.push_back(frame.convertToFormat(QImage::Format_RGB32));
    }
    ASSERT_EQ(frames.size(), 4u);
    // The window's ring, tick by tick, at the first and the last frame's step.
    RingModel ring;
    SeededSource source(11);
    ring.DrawRandomPopulation(source);
    ring.SetParams(DesignParams());
    const QRect shown(MovieRingOrigin, QSize(MovieRingVisible, MovieRingVisible));
    const auto ringPart = [](const RingModel& model) {
        return RenderRingImage(model.Cells()).copy(0, 0, MovieRingVisible, MovieRingVisible);
    };
    EXPECT_TRUE(frames.front().copy(shown) == ringPart(ring));
    RunSchedule schedule;
    schedule.Restart();
    for (int step = 1; step <= 2500; ++step) {
        schedule.Tick(ring);
    }
    EXPECT_TRUE(frames.back().copy(shown) == ringPart(ring));

    const Json record = ReadSidecar(folder.File("run.csv"));
    EXPECT_EQ(record.at("movie"), (Json{{"file", movie},
                                        {"frame_every", 1000},
                                        {"fps", 10},
                                        {"frames", 4},
                                        {"sha256", Sha256Hex(bytes)}}));
    // The same run gives the same bytes.
    ASSERT_EQ(RunSim(args).status, 0);
    EXPECT_EQ(ReadFile(movie), bytes);
}

TEST_F(CliChart, BadMovieOptionsAreRefusedBeforeAnyFileAppears) {
    const std::string movie = folder.File("run.gif");
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--movie", folder.File("run.png")}, "must end in .gif"},
        {{"--movie", movie, "--fps", "0"}, "--fps: '0' must be at least 1"},
        {{"--movie", movie, "--fps", "51"}, "--fps: '51' is out of range (1 to 50)"},
        {{"--movie", movie, "--frame-every", "0"}, "--frame-every: '0' must be at least 1"},
        {{"--frame-every", "5"}, "--frame-every requires --movie"},
        {{"--fps", "5"}, "--fps requires --movie"},
        {{"--movie", movie, "--steps", "200000", "--frame-every", "1"},
         "200000 steps with a frame every 1 make 200001 frames, more than 100000"},
        {{"--movie", folder.File("run.csv")}, "must end in .gif"},
        {{"--out", movie, "--movie", movie}, "is also the --out file"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"run", "--seed", "1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProcessResult result = RunSim(args);
        EXPECT_TRUE(result.exited && result.status == 2) << c.message << ": " << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_TRUE(folder.Names().empty()) << c.message;
    }
}

// A full disk under any output of a run or sweep: exit 1 with the system's reason, and none of
// the run's outputs appears, not even the one on a roomy disk. A sweep keeps the rows it wrote in
// its partial file, to be resumed; one that cannot start is refused and leaves nothing.
TEST(CliFullDisk, ARunsOutputsAppearTogetherOrNotAtAll) {
    const orlimar::testing::SmallDisk disk("cli_full_disk");
    if (!disk.Mounted()) {
        GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    ScratchFolder roomy("full-disk-roomy");
    const struct {
        std::size_t fill;
        std::vector<std::string> args;
        int status;
        std::vector<std::string> kept = {};  // on the small disk after a failure
    } cases[] = {
        {0, {"run", "--seed", "1", "--chart", disk.File("c.png"), "--out", roomy.File("o.csv")}, 0},
        {56 << 10,
         {"run", "--seed", "1", "--chart", disk.File("c.png"), "--out", roomy.File("o.csv")},
         1},
        {62 << 10,
         {"run", "--seed", "1", "--chart", disk.File("c.png"), "--out", roomy.File("o.csv")},
         1},
        {62 << 10, {"run", "--seed", "1", "--chart", disk.File("c.svg")}, 1},
        {56 << 10,
         {"run", "--seed", "1", "--movie", disk.File("m.gif"), "--out", roomy.File("o.csv")},
         1},
        {56 << 10,
         {"run", "--seed", "1", "--out", disk.File("o.csv"), "--chart", roomy.File("c.png")},
         1},
        {56 << 10,
         {"sweep", "--seeds", "1..300", "--steps", "10", "--out", disk.File("s.csv")},
         1,
         {"s.csv.partial", "s.csv.partial.json"}},
        // Full before the first row, or before the identity that vouches for the header: a
        // refusal that leaves nothing.
        {64 << 10, {"sweep", "--seeds", "1..300", "--steps", "10", "--out", disk.File("s.csv")}, 2},
        {60 << 10, {"sweep", "--seeds", "1..300", "--steps", "10", "--out", disk.File("s.csv")}, 2},
    };
    for (const auto& c : cases) {
        disk.Fill(c.fill);
        const ProcessResult result = RunSim(c.args);
        EXPECT_TRUE(result.exited && result.status == c.status) << c.fill << ": " << result.err;
        if (c.status == 0) {
            EXPECT_EQ(disk.Names(), std::vector<std::string>{"c.png"});
            EXPECT_EQ(roomy.Names(), (std::vector<std::string>{"o.csv", "o.csv.json"}));
            std::filesystem::remove(disk.File("c.png"));
            std::filesystem::remove(roomy.File("o.csv"));
            std::filesystem::remove(roomy.File("o.csv.json"));
            continue;
        }
        EXPECT_NE(result.err.find("No space left on device"), std::string::npos) << result.err;
        EXPECT_EQ(disk.Names(), c.kept) << c.fill << ": " << result.err;
        EXPECT_TRUE(roomy.Names().empty()) << c.fill << ": " << result.err;
        for (const std::string& name : c.kept) {
            std::filesystem::remove(disk.File(name));
        }
    }
}

}  // namespace
}  // namespace orlimar::cli::testing

int main(int argc, char** argv) {
    // The reference charts are drawn here; text needs a (headless) GUI application.
    int qtArgc = 3;
    char name[] = "cli_chart_tests";
    char platformOption[] = "-platform";
    char platform[] = "offscreen";
    char* qtArgv[] = {name, platformOption, platform, nullptr};
    const QGuiApplication application(qtArgc, qtArgv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
