// A run's movie: every frame of the GIF decodes to exactly the picture drawn for its step, whose
// ring is the ring image of the frame's colours and whose chart is the window's chart after that
// step; the encoding is repeatable and reports what it cannot do.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

#include "model/ring_model.h"
#include "render/ring_picture.h"
#include "render/run_movie.h"

namespace orlimar {
namespace {

// Accepts each row and keeps none, because these tests look only at the frames and snapshots in
// the run's outcome.
struct NoRows : RunRowSink {
    bool Row(const RunRow&) override { return true; }
};

// A seeded run of 2500 steps with a frame every 1000: steps 0, 1000, 2000 and 2500.
RunOutcome FramedRun(std::int64_t steps = 2500, std::int64_t frameEvery = 1000) {
    RunSettings settings;
    settings.start.seed = 9;
    settings.steps = steps;
    settings.every = steps;
    settings.snapshots = true;
    settings.frameEvery = frameEvery;
    NoRows rows;
    const std::atomic<bool> stop{false};
    return RunSimulation(settings, rows, stop);
}

// Joins the pieces in the order they arrive, which gives the whole GIF in memory. A false result
// is a non-fatal failure, so the bytes gathered until then are still returned; an exception from
// the writer passes through to the test.
std::string Encode(const RunOutcome& run, int fps = 10) {
    std::string bytes;
    const bool done =
        WriteRunMovie(MovieContent{run.frames, run.snapshots, QStringLiteral("seed 9")}, fps,
                      [&bytes](std::string_view piece) {
                          bytes.append(piece);
                          return true;
                      });
    EXPECT_TRUE(done);
    return bytes;
}

// Reads frames until the first read that fails, which may be the end of the movie or a damaged
// frame. Callers must therefore check the number of frames too. The buffer reads from the local
// byte array, so that array has to outlive the reader.
std::vector<QImage> Decode(const std::string& bytes, std::vector<int>* delays = nullptr) {
    QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "gif");
    std::vector<QImage> frames;
    for (QImage frame; reader.read(&frame);) {
        // QImage's comparison also looks at the pixel format, so the decoded frames are brought to
        // the format of the pictures they are compared with.
        frames.push_back(frame.convertToFormat(QImage::Format_RGB32));
        if (delays != nullptr) {
            delays->push_back(reader.nextImageDelay());
        }
    }
    return frames;
}

TEST(RunMovie, EveryFrameDecodesToThePictureDrawnForItsStep) {
    const RunOutcome run = FramedRun();
    ASSERT_EQ(run.frames.size(), 4u);
    std::vector<int> delays;
    const std::vector<QImage> decoded = Decode(Encode(run), &delays);
    ASSERT_EQ(decoded.size(), run.frames.size());
    // The reader gives delays in milliseconds: 10 frames a second make 100 ms for each of the four
    // frames.
    EXPECT_EQ(delays, std::vector<int>(4, 100));

    // The caption has to be the one Encode passes, since whole frames are compared pixel by pixel.
    MovieFramePainter painter(run.snapshots, QStringLiteral("seed 9"));
    ChartModel chart;
    SetRunScales(chart);
    RunSchedule schedule;
    schedule.Restart();
    // Counts the snapshots already replayed into the chart. Chart and schedule live across the
    // loop, so each frame adds only the curves that are new since the frame before.
    std::size_t plotted = 0;
    for (std::size_t i = 0; i < run.frames.size(); ++i) {
        const RingFrame& frame = run.frames[i];
        SCOPED_TRACE(frame.step);
        const QImage drawn = painter.Paint(frame);
        ASSERT_EQ(drawn.size(), QSize(MovieFrameWidth, MovieFrameHeight));
        EXPECT_TRUE(decoded[i] == drawn);

        // Only the colours are taken from the frame; everything else in the cells is that of a
        // fresh model. The ring image must thus follow from the colours alone.
        std::array<Cell, CellCount> ring = RingModel().Cells();
        for (std::size_t cell = 0; cell < ring.size(); ++cell) {
            ring[cell].Color = frame.colors[cell];
        }
        const QRect ringArea(MovieRingOrigin, QSize(MovieRingVisible, MovieRingVisible));
        EXPECT_TRUE(decoded[i].copy(ringArea) ==
                    RenderRingImage(ring).copy(0, 0, MovieRingVisible, MovieRingVisible));

        // The window's chart after this step: the curves after steps 1, 1001, ... up to it.
        const auto due = static_cast<std::size_t>(RunSchedule::CurvesDueAfter(frame.step));
        // For steps 0, 1000, 2000 and 2500, due is 0, 1, 2 and 3, so the spans hold 0, 1, 1 and 1
        // snapshots. The frames must come in rising order of step, or the unsigned subtraction
        // would wrap.
        ReplayCurves(chart, schedule, std::span(run.snapshots).subspan(plotted, due - plotted));
        plotted = due;
        QImage expected(ChartWidth, ChartHeight, QImage::Format_RGB32);
        QPainter chartPainter(&expected);
        // The background is read from the decoded frame itself, so this comparison is about what
        // is drawn on it; the comparison of the whole picture above covers the background colour.
        RenderChart(chart, chartPainter, QColor(decoded[i].pixel(MovieChartOrigin)));
        // Painting must be finished before the image is compared.
        chartPainter.end();
        EXPECT_TRUE(decoded[i].copy(QRect(MovieChartOrigin, expected.size())) == expected);
    }
    EXPECT_EQ(plotted, 3u);  // after steps 1, 1001 and 2001
}

TEST(RunMovie, TheSameFramesGiveTheSameBytesAndFramesOnlyTheirChanges) {
    const RunOutcome run = FramedRun(3000, 100);
    const std::string once = Encode(run);
    EXPECT_EQ(Encode(run), once);
    EXPECT_EQ(once.substr(0, 6), "GIF89a");
    // 31 whole frames of 792 x 416 would take far more: later frames hold only what changed.
    EXPECT_LT(once.size(), 31u * 20000u);
    // Steps 0, 100, ... 3000 make 31 frames, so the small size does not come from frames left out.
    EXPECT_EQ(Decode(once).size(), 31u);
}

TEST(RunMovie, DelayIsInHundredthsOfASecond) {
    // The delay is a whole number, so 3 frames a second give 33. A rate of 0 counts as 1, and 99
    // gives the same delay of 2 as 50.
    const std::pair<int, int> cases[] = {{1, 100}, {3, 33},  {10, 10}, {25, 4},
                                         {50, 2},  {0, 100}, {99, 2}};
    for (const auto& [fps, delay] : cases) {
        EXPECT_EQ(MovieDelay(fps), delay) << fps;
    }
}

TEST(RunMovie, ASinkThatFailsEndsTheEncodingWithAReasonAndProgressCanStopIt) {
    const RunOutcome run = FramedRun();
    const MovieContent content{run.frames, run.snapshots, QString()};
    std::size_t taken = 0;
    try {
        // The piece that brings the total to 1000 bytes or more is refused, which must surface as
        // an exception and not as a false result.
        WriteRunMovie(content, 10, [&taken](std::string_view piece) {
            taken += piece.size();
            return taken < 1000;
        });
        ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("could not be taken"), std::string::npos)
            << error.what();
    }
    std::size_t frames = 0;
    // Stopping through progress is no error: the call returns false without throwing. The run has
    // four frames, so refusing at 2 ends it midway, and the count left at 2 shows that progress is
    // not called again.
    EXPECT_FALSE(WriteRunMovie(
        content, 10, [](std::string_view) { return true; },
        [&frames](std::size_t done) {
            frames = done;
            return done < 2;
        }));
    EXPECT_EQ(frames, 2u);
}

}  // namespace
}  // namespace orlimar
