#pragma once
// A run as an animation: the ring and the population chart as they evolve, encoded as an animated
// GIF.
//
// Every frame is drawn by the window's own code: the ring as RenderRingImage paints the cells with
// the frame's colours, the chart as the window shows it after the frame's step (the curves the
// schedule's rule has plotted by then, replayed as ReplayCurves does). A frame is
// MovieFrameWidth x MovieFrameHeight pixels on a light gray ground: the part of the ring image the
// window's panel shows (400 x 400) at (8, 8), the chart at (416, 8), and under the chart a line
// naming the run and the step. Text is drawn without antialiasing, like the chart's.
//
// The GIF (giflib) loops for ever and shows each frame for MovieDelay(fps) hundredths of a second.
// A frame's colours are exact when it has at most 256 of them -- the window's drawing has grays,
// black and white only -- and are otherwise chosen by giflib's quantiser. Every frame after the
// first holds only the rectangle that changed. The same frames give the same bytes.
//
// QtGui only, like the chart; usable on any thread (QPainter on a QImage).

#include <cstddef>
#include <functional>
#include <span>
#include <string_view>

#include <QImage>
#include <QString>

#include "render/chart.h"
#include "runner/run.h"

namespace orlimar {

inline constexpr int MovieFrameWidth = 792;
inline constexpr int MovieFrameHeight = 416;

// Where the ring image and the chart sit in a frame.
inline constexpr QPoint MovieRingOrigin{8, 8};
inline constexpr QPoint MovieChartOrigin{416, 8};
inline constexpr int MovieRingVisible = 400;  // of the ring image's side, as the window shows it

// What a movie shows: the frames in step order, the chart's snapshots (the populations after the
// steps on which the window plots, as a run takes them) and a line naming the run.
struct MovieContent {
    std::span<const RingFrame> frames;
    std::span<const PopulationArray> snapshots;
    QString title;
};

// Draws the frames of one movie in order; each frame's chart builds on the one before.
class MovieFramePainter {
  public:
    MovieFramePainter(std::span<const PopulationArray> snapshots, QString title);

    // The picture after `frame.step` steps. Steps must not decrease from call to call.
    QImage Paint(const RingFrame& frame);

  private:
    std::span<const PopulationArray> snapshots_;
    QString title_;
    ChartModel chart_;
    RunSchedule schedule_;
    std::size_t plotted_ = 0;  // snapshots handed to the chart so far
};

// How long a frame shows at `fps` frames a second (1 to MaxMovieFps), in hundredths of a second.
int MovieDelay(int fps);

// Encodes the movie as GIF and hands the bytes to `sink` in order; `sink` returns false when it
// cannot take them, which ends the encoding. After each frame `progress` (when given) gets the
// number of frames done and returns false to stop. Returns false when stopped; throws
// std::runtime_error saying why when the movie could not be encoded or taken.
bool WriteRunMovie(const MovieContent& movie, int fps,
                   const std::function<bool(std::string_view)>& sink,
                   const std::function<bool(std::size_t)>& progress = {});

}  // namespace orlimar
