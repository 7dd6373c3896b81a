#pragma once
// The basins of a census along one parameter: at each value, the fractions of the starts that end
// on each attractor, stacked from 0 to 1 as columns that meet halfway between neighbouring values,
// so that an attractor continued from value to value reads as one band. QtGui only, drawn by the
// exporter in the maps' style.
//
// Bands are stacked in the order of the attractor numbers; settled attractors take the maps'
// qualitative palette in order of first appearance (the thirteenth and later share the last
// colour and legend entry), runs that did not settle are grey, and each fault (told by its label)
// has a dark colour of its own. A label too long for the legend's width goes on over more lines.

#include <cstdint>
#include <vector>

#include <QColor>
#include <QRect>
#include <QSize>
#include <QString>

#include "render/picture.h"

class QPainter;

namespace orlimar {

struct BasinBand {
    enum class Kind { Settled, Unsettled, Faulted };
    double X = 0.0;
    double Fraction = 0.0;
    std::int64_t Attractor = 0;
    QString Label;  // what the legend says of the attractor
    Kind BandKind = Kind::Settled;
};

struct BasinsChart {
    QString Title;
    QString Caption;
    QString XName;
    std::vector<BasinBand> Bands;  // in grid order, a value's classes together
    QSize Size{800, 600};
};

// The area the columns fill: the map's.
QRect BasinsPlotArea(QSize size);

// The colour of `band` in `chart`.
QColor BasinColor(const BasinsChart& chart, const BasinBand& band);

void RenderBasinsChart(const BasinsChart& chart, QPainter& painter);
// The picture of the content, for its image, PNG and SVG (picture.h).
using BasinsPicture = ContentPicture<BasinsChart, RenderBasinsChart>;

}  // namespace orlimar
