#pragma once
// The regions behind a regime: for each parameter, a panel with the empirical cumulative
// distributions of its values in the runs where the indicator holds and in the others, as steps
// from 0 to 1 over the parameter's sampled range, with the Kolmogorov-Smirnov distance in the
// panel's heading. Where the two steps part, that range of the parameter makes the regime more or
// less likely. QtGui only, drawn by the exporter in the sensitivity charts' style.
//
// Panels sit side by side in rows of at most three; lengths are given for an 800 x 600 picture
// and scale with it, so tests and other programs can find every panel.

#include <cstddef>
#include <vector>

#include <QColor>
#include <QRect>
#include <QSize>
#include <QString>

#include "render/picture.h"

class QPainter;

namespace orlimar {

struct RsaChartParameter {
    QString Name;
    std::vector<double> Holds;   // the parameter's values where the indicator holds, ascending
    std::vector<double> Others;  // and where it does not, ascending
    double Ks = 0.0;
};

struct RsaChart {
    QString Title;
    QString Caption;
    QString HoldsName;  // the legend's names of the two groups
    QString OthersName;
    std::vector<RsaChartParameter> Parameters;
    QSize Size{800, 600};
};

inline constexpr QColor RsaHoldsColor{213, 94, 0};
inline constexpr QColor RsaOthersColor{0, 114, 178};

// The plot area of parameter `index`'s panel.
QRect RsaPanelArea(const RsaChart& chart, std::size_t index);

void RenderRsaChart(const RsaChart& chart, QPainter& painter);
// The picture of the content, for its image, PNG and SVG (picture.h).
using RsaPicture = ContentPicture<RsaChart, RenderRsaChart>;

}  // namespace orlimar
