#pragma once
// Sensitivity indices as a picture, drawn by the chart exporter for `orlimar-sim analyze`.
//
// Sobol: a group of two bars per parameter, its first-order index S1 and its total index ST, each
// with its confidence interval as an error bar, on an axis that includes 0. Morris: each
// parameter as a point at (mu_star, sigma) with mu_star's interval as a horizontal error bar and
// the parameter's name beside it, over the guide lines sigma / mu_star = 1, 0.5 and 0.1 (above the
// first, a parameter acts mostly through interactions or non-linearly; below the last, almost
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

class QImage;
class QIODevice;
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
};

struct SensitivityChart {
    enum class Kind { SobolBars, MorrisPlane };
    Kind ChartKind = Kind::SobolBars;
    QString Title;
    QString Caption;
    std::vector<SensitivityChartParameter> Parameters;
    QSize Size{800, 600};
};

inline constexpr QColor SobolFirstColor{0, 114, 178};  // S1 bars and Morris points
inline constexpr QColor SobolTotalColor{230, 159, 0};  // ST bars

// The area the bars or points are drawn in.
QRect SensitivityPlotArea(QSize size);

// The bar of parameter `index`: its S1 bar, or with `total` its ST bar.
QRectF SobolBarArea(const SensitivityChart& chart, std::size_t index, bool total);

// The centre of parameter `index`'s point in the Morris plane.
QPointF MorrisPointPosition(const SensitivityChart& chart, std::size_t index);

void RenderSensitivityChart(const SensitivityChart& chart, QPainter& painter);
QImage RenderSensitivityChartImage(const SensitivityChart& chart);

// The chart encoded to `device`; false when it could not be written.
bool WriteSensitivityChartPng(const SensitivityChart& chart, QIODevice& device);
bool WriteSensitivityChartSvg(const SensitivityChart& chart, QIODevice& device);

}  // namespace orlimar
