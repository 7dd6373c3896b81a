#pragma once
// The population chart: a list of drawing elements in data coordinates, the one renderer that
// turns them into pixels, and the plotting rule that feeds it with the ring's populations.
//
// QtGui only (no widgets): the desktop window paints it into its chart widget, and the headless
// runner loads this library into a process that has just a QGuiApplication (the offscreen platform
// is enough) to write the same picture to PNG or SVG. Everything must run on the thread that owns
// the QGuiApplication, because text rendering needs its fonts.
//
// Geometry, in pixels of the 369 x 320 chart: the data area covers x 50..349 and y 20..280
// (inclusive), white with a one-pixel black frame on its outermost pixels; the x axis of layer 1
// runs along its bottom edge, the y axis along its left edge, ticks and labels outside. Data
// coordinates map linearly onto the data area (y upwards); lines are cut at its edge. The axes of
// layer 2 are never drawn.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include <QColor>
#include <QString>

#include "model/cell.h"
#include "model/run_schedule.h"
#include "render/picture.h"

class QPainter;

namespace orlimar {

inline constexpr int ChartWidth = 369;
inline constexpr int ChartHeight = 320;
inline constexpr int ChartDataLeft = 50;
inline constexpr int ChartDataRight = 349;
inline constexpr int ChartDataTop = 20;
inline constexpr int ChartDataBottom = 280;

enum class ChartAxis { X, Y };

struct ScaleRange {
    double Low = 0.0;
    double High = 1.0;
};

struct ChartElement {
    enum class Kind { MoveTo, LineTo };
    Kind Type = Kind::MoveTo;
    double X = 0.0;
    double Y = 0.0;
    QColor Color;
    int Layer = 1;
};

class ChartModel {
  public:
    static constexpr int LayerCount = 2;

    // Layers are numbered 1 and 2; another number throws std::out_of_range.
    void SetRange(int layer, ChartAxis axis, double low, double high);
    ScaleRange Range(int layer, ChartAxis axis) const;

    // Removes every element and notifies the observer.
    void Clear();
    // The layer and colour of the elements added from now on.
    void SelectLayer(int layer);
    void SetDataColor(const QColor& color);
    // Starts a new line at (x, y) without drawing.
    void MoveTo(double x, double y);
    // A line from the previous point to (x, y).
    void LineTo(double x, double y);
    // Announces that the elements are complete and should be shown now.
    void Render();

    const std::vector<ChartElement>& Elements() const { return elements_; }

    // Called by Clear and Render; a view repaints itself from it. Not called while elements are
    // added, so a half-added curve shows only at the next render or repaint.
    void SetChangeHandler(std::function<void()> handler) { onChange_ = std::move(handler); }

  private:
    void Add(ChartElement::Kind type, double x, double y);
    void Changed() const;

    ScaleRange ranges_[LayerCount][2];
    std::vector<ChartElement> elements_;
    int layer_ = 1;
    QColor color_ = Qt::black;
    std::function<void()> onChange_;
};

// Paints the whole chart with its top-left corner at the painter's origin. surround is the colour
// around the data area (the window's button face on screen).
void RenderChart(const ChartModel& chart, QPainter& painter, const QColor& surround);
// The same with the application palette's window colour around the data area.
void RenderChart(const ChartModel& chart, QPainter& painter);

// Gives layer 1 the scales of a run's chart (RunSchedule::ChartX and ChartY).
void SetRunScales(ChartModel& chart);

// Adds one curve of log10(100 x population) against cell number, black on layer 1: a move to
// (0, cell 23), then lines to (i + 1, cell i) for i = 0..23, counting every element in the
// schedule; then the schedule ends the curve (which may disable plotting) and the chart renders.
// A population of 0 or below throws FloatingPointFault (division by zero, invalid operation) at
// that cell: the elements added before it stay and are counted, and neither the end of the curve
// nor the render happen.
void PlotPopulation(ChartModel& chart, const PopulationArray& populations, RunSchedule& schedule);

// Plots the snapshots one after another, as the window's plot ticks would have, while `schedule`
// allows: a curve that faults (a population of 0 or below) leaves the elements added before the
// fault, as in the window, and the next one is tried.
void ReplayCurves(ChartModel& chart, RunSchedule& schedule,
                  std::span<const PopulationArray> snapshots);

// The rendered chart (369 x 320) as a picture (picture.h): its image is the chart alone, every
// pixel painted by it, with the application palette's window colour around the data area.
class ChartPicture final : public Picture {
  public:
    explicit ChartPicture(const ChartModel& chart) : chart_(chart) {}

    QSize Size() const override;
    QString Title() const override;
    void Paint(QPainter& painter) const override;
    QImage Image() const override;

  private:
    const ChartModel& chart_;
};

}  // namespace orlimar
