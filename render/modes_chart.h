#pragma once
// The growth factor per step of each Fourier mode of the homogeneous state, m = 0 .. 12: one
// marker per mode over the regime map's plot area, with the line of growth factor 1 that divides
// the modes that grow from those that fade. QtGui only, drawn by the exporter in the maps' style.
//
// The vertical axis spans the growth factors of modes 1 .. 12 and 1 itself; a mode far below that
// (the uniform mode, as a rule, which the fixed total pins) is drawn as a mark on the lower edge
// with its value beside it. A mode without a value (no eigenvector of it) has no marker.

#include <array>

#include <QSize>
#include <QString>

class QIODevice;
class QImage;
class QPainter;

namespace orlimar {

struct ModesChart {
    QString Title;
    QString Caption;
    std::array<double, 13> Growth{};  // NaN: none
    QSize Size{800, 600};
};

void RenderModesChart(const ModesChart& chart, QPainter& painter);
QImage RenderModesChartImage(const ModesChart& chart);
bool WriteModesChartPng(const ModesChart& chart, QIODevice& device);
bool WriteModesChartSvg(const ModesChart& chart, QIODevice& device);

}  // namespace orlimar
