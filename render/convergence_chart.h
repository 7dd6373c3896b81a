#pragma once
// How sensitivity indices settle as the sample grows, drawn by the chart exporter for
// `orlimar-sim analyze --plot-convergence`.
//
// One panel per index (S1, ST, S2; mu, mu_star, sigma; PAWN_min ... PAWN_cv), three to a row in the
// order the series first name them. In a panel every series -- a parameter, or a pair for S2 -- is
// a line through its estimates at each n, with a vertical error bar for its interval where it has
// one, in a colour of its own that the legend under the panels names. The n axis is logarithmic
// (the steps double), its ticks at the series' n.
//
// Geometry: lengths are given for an 800 x 600 picture and scale with the smaller of width / 800
// and height / 600, so tests can find every point.

#include <cstddef>
#include <vector>

#include <QColor>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QString>

#include "render/picture.h"

class QPainter;

namespace orlimar {

struct ConvergencePoint {
    double N = 0.0;
    double Estimate = 0.0;
    double Conf = -1.0;  // the half-width; negative: none
};

struct ConvergenceSeries {
    QString Index;                         // the panel
    QString Label;                         // the line: a parameter or a pair
    std::vector<ConvergencePoint> Points;  // by increasing n
};

struct ConvergenceChart {
    QString Title;
    QString Caption;
    std::vector<ConvergenceSeries> Series;
    QSize Size{1200, 800};
};

// The panels' indices, in the order the series first name them.
std::vector<QString> ConvergencePanels(const ConvergenceChart& chart);

// The area of panel `panel` (an index into ConvergencePanels).
QRect ConvergencePanelArea(const ConvergenceChart& chart, std::size_t panel);

// The colour of a series: its place among the labels of its panel.
QColor ConvergenceSeriesColor(const ConvergenceChart& chart, std::size_t series);

// Where point `point` of series `series` is drawn.
QPointF ConvergencePointPosition(const ConvergenceChart& chart, std::size_t series,
                                 std::size_t point);

void RenderConvergenceChart(const ConvergenceChart& chart, QPainter& painter);
// The picture of the content, for its image, PNG and SVG (picture.h).
using ConvergencePicture = ContentPicture<ConvergenceChart, RenderConvergenceChart>;

}  // namespace orlimar
