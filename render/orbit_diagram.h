#pragma once
// The orbit diagram of a scan: every state a scan gives, as a dot over the scanned parameter's
// value, with one column of the state up the y axis. QtGui only, like the regime map, and drawn
// by the same exporter in the same style.
//
// Dots of settled runs are coloured by their period -- one colour and legend entry per period,
// from the map's qualitative palette in increasing order of period -- and drawn over the grey dots
// of runs that did not settle; a cycle that is not stable is a ring of its period's colour instead
// of a dot. A run that faulted has no state to show: it is a mark on the x axis at its value.
// Refined boundaries are thin vertical lines behind the dots.
//
// With exponents (one per value, the largest Lyapunov exponent of its run), a second panel under
// the dots draws them against the same x axis, joined in order of x, with a line at zero: the
// dots keep the upper 70% of the plot's height, the panel takes the rest below a gap that holds
// the upper plot's ticks, and the x axis's labels move under the panel.
//
// Geometry, in pixels of the picture (default 800 x 600), scales like the map's: the plot area and
// the legend beside it depend only on the picture's size (and on whether there is a panel), the
// axes' ranges only on the dots, exponents and boundaries; texts only move the plot's left edge
// where a y label would not fit, so tests and other programs can find every dot.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <QColor>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QString>

#include "render/picture.h"

class QPainter;

namespace orlimar {

struct OrbitDot {
    enum class Kind { Settled, Unsettled, Faulted };
    double X = 0.0;
    double Y = 0.0;  // not used for a faulted run
    Kind DotKind = Kind::Settled;
    std::int64_t Period = 0;  // of a settled run
    bool Unstable = false;    // a settled run whose cycle is not stable: a ring
};

// A value's exponent for the panel; NaN where it has none (a fault).
struct OrbitExponent {
    double X = 0.0;
    double Value = 0.0;
};

struct OrbitDiagram {
    QString Title;
    QString Caption;
    QString XName;
    QString YName;
    QString PeriodName = QStringLiteral("period");  // what Period is: the legend's word for it
    std::vector<OrbitDot> Dots;
    std::vector<double> Boundaries;                     // x values
    std::vector<OrbitExponent> Exponents;               // none: no panel
    QString ExponentName = QStringLiteral("lyapunov");  // the panel's y axis title
    QSize Size{800, 600};
};

inline constexpr QColor OrbitUnsettledColor{160, 160, 160};
inline constexpr QColor OrbitFaultColor{170, 30, 30};
inline constexpr QColor OrbitBoundaryColor{90, 90, 90};
inline constexpr QColor OrbitExponentColor{31, 90, 160};
inline constexpr QColor OrbitZeroLineColor{150, 150, 150};

// The area the dots are drawn in: the map's, narrower on the left where the y axis's widest label
// needs the room.
QRect OrbitPlotArea(const OrbitDiagram& diagram);

// Where dot `index` is drawn: the dot's centre, or for a faulted run the centre of its mark.
QPointF OrbitDotCentre(const OrbitDiagram& diagram, std::size_t index);

// Where the boundary at `x` is drawn across the plot (and the panel).
double OrbitBoundaryX(const OrbitDiagram& diagram, double x);

// The exponents' panel, under the plot with its left and right edges; an empty rectangle when the
// diagram has no exponents.
QRect OrbitExponentArea(const OrbitDiagram& diagram);

// Where exponent `index` is drawn (its value must be a number), and the height of the zero line.
QPointF OrbitExponentCentre(const OrbitDiagram& diagram, std::size_t index);
double OrbitZeroLineY(const OrbitDiagram& diagram);

// The colour of a dot.
QColor OrbitDotColor(const OrbitDiagram& diagram, const OrbitDot& dot);

// The legend's entries, top to bottom: each period, then the unstable cycles (a ring in the ink's
// colour), the unsettled runs, the faulted runs (with their count) and the boundaries when there
// are any.
struct OrbitLegendEntry {
    enum class Kind { Period, Unstable, Unsettled, Faulted, Boundary };
    QString Label;
    QRect Swatch;
    Kind EntryKind = Kind::Period;
    QColor Color;
};
std::vector<OrbitLegendEntry> OrbitLegend(const OrbitDiagram& diagram);

void RenderOrbitDiagram(const OrbitDiagram& diagram, QPainter& painter);
// The picture of the content, for its image, PNG and SVG (picture.h).
using OrbitPicture = ContentPicture<OrbitDiagram, RenderOrbitDiagram>;

}  // namespace orlimar
