#pragma once
// Sensitivity indices as a picture, drawn by the chart exporter for `orlimar-sim analyze`.
//
// Sobol: a group of two bars per parameter, its first-order index S1 and its total index ST, each
// with its confidence interval as an error bar, on an axis that includes 0; with second-order
// indices, a heat map beside the bars holds each pair's S2 and its interval, red above 0 and blue
// below. PAWN: the same bars for each parameter's PAWN_median and PAWN_max; delta: its delta index
// and its first-order index S1; a first-order index alone: one bar of S1 per parameter. Morris:
// each parameter as a point at (mu_star, sigma) with mu_star's interval as a horizontal error bar
// and the parameter's name and mu beside it, filled where mu >= 0 (the output rises with the
// parameter) and hollow where mu < 0, over the guide lines sigma / mu_star = 1, 0.5 and 0.1 (above
// the first, a parameter acts mostly through interactions or non-linearly; below the last, almost
// linearly and alone).
//
// Geometry, as for the regime map: lengths are given for an 800 x 600 picture and scale with the
// smaller of width / 800 and height / 600; the plot area depends only on the size, so tests and
// other programs can find every bar and point.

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

struct SensitivityChartParameter {
    QString Name;
    double S1 = 0.0;  // Sobol; confidence values are half-widths
    double S1Conf = 0.0;
    double ST = 0.0;
    double STConf = 0.0;
    double MuStar = 0.0;  // Morris
    double MuStarConf = 0.0;
    double Sigma = 0.0;
    double Mu = 0.0;
    double PawnMedian = 0.0;  // PAWN
    double PawnMedianConf = 0.0;
    double PawnMax = 0.0;
    double PawnMaxConf = 0.0;
    double Delta = 0.0;  // delta, beside S1
    double DeltaConf = 0.0;
};

// The second-order index of parameters First < Second (indices into Parameters).
struct SensitivityChartPair {
    std::size_t First = 0;
    std::size_t Second = 0;
    double S2 = 0.0;
    double S2Conf = 0.0;
};

struct SensitivityChart {
    enum class Kind { SobolBars, MorrisPlane, PawnBars, DeltaBars, FirstOrderBars };
    Kind ChartKind = Kind::SobolBars;
    QString Title;
    QString Caption;
    std::vector<SensitivityChartParameter> Parameters;
    std::vector<SensitivityChartPair> Pairs;  // Sobol; none: no heat map
    QSize Size{800, 600};
};

inline constexpr QColor SobolFirstColor{0, 114, 178};    // S1 and PAWN median bars, Morris points
inline constexpr QColor SobolTotalColor{230, 159, 0};    // ST and PAWN max bars
inline constexpr QColor PairNegativeColor{0, 114, 178};  // the heat map's ends
inline constexpr QColor PairPositiveColor{213, 94, 0};

// The area the bars or points are drawn in; with `pairs`, the left part that leaves room for the
// heat map.
QRect SensitivityPlotArea(QSize size, bool pairs = false);

// The square of the heat map where pair `index` of chart.Pairs is drawn.
QRectF SobolPairCell(const SensitivityChart& chart, std::size_t index);

// The bar of parameter `index`: its S1 bar, or with `total` its ST bar.
QRectF SobolBarArea(const SensitivityChart& chart, std::size_t index, bool total);

// The centre of parameter `index`'s point in the Morris plane.
QPointF MorrisPointPosition(const SensitivityChart& chart, std::size_t index);

void RenderSensitivityChart(const SensitivityChart& chart, QPainter& painter);
// The picture of the content, for its image, PNG and SVG (picture.h).
using SensitivityPicture = ContentPicture<SensitivityChart, RenderSensitivityChart>;

}  // namespace orlimar
