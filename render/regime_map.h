#pragma once
// The regime map: one value per point of two parameters, drawn as the cells of a grid or as
// markers of a scattered design, with the parameters' values on the axes, a title, a caption
// line and a colour scale -- one legend entry per value for whole numbers, a colour bar
// otherwise. QtGui only, like the population chart, and drawn by the same exporter.
//
// Geometry, in pixels of the picture (default 800 x 600): every length scales with the smaller of
// width / 800 and height / 600, so the picture keeps its proportions and its text stays readable
// on a projector. The plot area and the legend beside it depend only on the picture's size, never
// on the texts, so tests and other programs can find every cell and swatch.
//
// Colours: faulted points are light grey hatched with darker grey diagonals; points without a
// value stay white, like the plot's background. Whole numbers take a qualitative palette in
// increasing order of value; real values a viridis-like sequential palette, linear or
// logarithmic, spanning the finite values: inf takes its top colour and -inf its bottom one.

#include <cstddef>
#include <vector>

#include <QColor>
#include <QRect>
#include <QSize>
#include <QString>

#include "render/picture.h"

class QPainter;

namespace orlimar {

struct RegimeMapPoint {
    enum class State { Value, Faulted, Empty };
    double X = 0.0;
    double Y = 0.0;
    double Value = 0.0;  // when PointState is Value
    State PointState = State::Value;
};

struct RegimeMap {
    QString Title;
    QString Caption;
    QString XName;
    QString YName;
    QString ValueName;
    std::vector<RegimeMapPoint> Points;
    bool Grid = true;      // the points form a lattice: cells, evenly spaced whatever the values
    bool Discrete = true;  // one colour and legend entry per value
    bool Log = false;      // logarithmic colour scale; all values above 0
    QSize Size{800, 600};
};

inline constexpr QColor MapFaultedFill{200, 200, 200};
inline constexpr QColor MapFaultedHatch{110, 110, 110};

// The area the points are drawn in.
QRect RegimeMapPlotArea(QSize size);

// The colour of the index-th whole-number value, in increasing order of value: shared with the
// orbit diagram's periods.
QColor MapDiscreteColor(std::size_t index);

// Where point `index` is drawn: its cell on a grid map, the marker's bounding box otherwise.
QRectF RegimeMapPointArea(const RegimeMap& map, std::size_t index);

// Where every point is drawn, in the order of map.Points; for hit tests over many points.
std::vector<QRectF> RegimeMapPointAreas(const RegimeMap& map);

// The colour of a value on the map's scale.
QColor RegimeMapColor(const RegimeMap& map, double value);

// The legend's entries, top to bottom: the values (discrete maps only), then the faulted points
// and the points without a value when there are any, each with its count. On a continuous map the
// colour bar stands above them.
struct RegimeMapLegendEntry {
    QString Label;
    QRect Swatch;
    RegimeMapPoint::State Kind = RegimeMapPoint::State::Value;
    QColor Color;  // for values
};
std::vector<RegimeMapLegendEntry> RegimeMapLegend(const RegimeMap& map);

void RenderRegimeMap(const RegimeMap& map, QPainter& painter);
// The picture of the content, for its image, PNG and SVG (picture.h).
using RegimeMapPicture = ContentPicture<RegimeMap, RenderRegimeMap>;

}  // namespace orlimar
