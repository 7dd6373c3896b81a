/*
 * Paints thirteen mode values as coloured lollipops that rise or hang from the line at growth 1. A
 * Scene is computed once per rendering from the chart's values and size, and both drawing helpers
 * take their coordinates from it, so markers and ticks agree. RenderModesChart paints the
 * background, heading, markers and then axes onto a given painter; the image, PNG and SVG
 * functions all go through it, so the outputs share one layout.
 */
#include "render/modes_chart.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "render/axis_ticks.h"
#include "render/picture_style.h"
#include "render/regime_map.h"
#include "render/save_file.h"

namespace orlimar {

namespace {

constexpr QColor kGrowing{200, 60, 40};
constexpr QColor kFading{40, 90, 170};
constexpr QColor kUnitLine{120, 120, 120};

struct Scene {
    explicit Scene(const ModesChart& chart)
        : plot(RegimeMapPlotArea(chart.Size)), scale(PictureScale(chart.Size)) {
        // Starting both ends at 1 keeps the unit line in range even when every mode fades or no
        // value is finite. Mode 0 is left out, so an extreme value there cannot squash the others.
        low = 1.0;
        high = 1.0;
        for (std::size_t m = 1; m < chart.Growth.size(); ++m) {
            if (std::isfinite(chart.Growth[m])) {
                low = std::min(low, chart.Growth[m]);
                high = std::max(high, chart.Growth[m]);
            }
        }
        // The padding is 8% of the span: values from 0.4 to 1.6 give 0.096 and an axis from 0.304
        // to 1.696. The floor of 1e-6 keeps the span above zero, which Y divides by.
        const double pad = std::max((high - low) * 0.08, 1e-6);
        low -= pad;
        high += pad;
    }
    // This can round to 0 at small scales, which is why pen widths are wrapped in a maximum of 1
    // by the callers.
    int IntPx(double pixels) const { return static_cast<int>(std::lround(pixels * scale)); }
    // Each mode sits in the middle of one of 13 equal slots: in a plot 650 wide a slot is 50, so
    // mode 0 is 25 from the left edge.
    double X(int mode) const { return plot.left() + (mode + 0.5) * plot.width() / 13.0; }
    double Y(double growth) const {
        return plot.bottom() - (growth - low) / (high - low) * plot.height();
    }

    QRect plot;
    double scale;
    double low;
    double high;
};

void DrawAxes(const ModesChart& chart, const Scene& scene, QPainter& painter) {
    painter.setPen(QPen(PictureInk, std::max(1, scene.IntPx(1))));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(scene.plot);
    painter.setFont(PictureFont(13 * scene.scale));
    const QFontMetrics metrics(painter.font());
    for (int m = 0; m < 13; ++m) {
        const int x = static_cast<int>(std::lround(scene.X(m)));
        painter.drawLine(x, scene.plot.bottom(), x, scene.plot.bottom() + scene.IntPx(5));
        painter.drawText(QRect(x - scene.IntPx(20), scene.plot.bottom() + scene.IntPx(7),
                               scene.IntPx(40), metrics.height()),
                         Qt::AlignHCenter | Qt::AlignTop, QString::number(m));
    }
    const Ticks ticks = TicksFor(scene.low, scene.high);
    for (double value : Multiples(scene.low, scene.high, ticks.major)) {
        const int y = static_cast<int>(std::lround(scene.Y(value)));
        painter.drawLine(scene.plot.left() - scene.IntPx(5), y, scene.plot.left(), y);
        const QString label = QString::number(value, 'f', ticks.decimals);
        painter.drawText(QRect(0, y - metrics.height() / 2, scene.plot.left() - scene.IntPx(8),
                               metrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter, label);
    }
    painter.drawText(QRect(scene.plot.left(), chart.Size.height() - metrics.height() * 2,
                           scene.plot.width(), metrics.height() * 2),
                     Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("mode m (clusters)"));
    // After the quarter turn the text's x direction runs up the picture, so the rectangle is as
    // wide as the plot is high and centred on the moved origin. The restore keeps the turn from
    // later drawing.
    painter.save();
    painter.translate(scene.IntPx(16), scene.plot.center().y());
    painter.rotate(-90);
    painter.drawText(QRect(-scene.plot.height() / 2, -metrics.height() / 2, scene.plot.height(),
                           metrics.height()),
                     Qt::AlignCenter, QStringLiteral("growth factor per step"));
    painter.restore();
}

void DrawModes(const ModesChart& chart, const Scene& scene, QPainter& painter) {
    const double unit = scene.Y(1.0);
    painter.setPen(QPen(kUnitLine, std::max(1, scene.IntPx(1)), Qt::DashLine));
    painter.drawLine(QPointF(scene.plot.left(), unit), QPointF(scene.plot.right(), unit));
    const double radius = 5.0 * scene.scale;
    painter.setFont(PictureFont(11 * scene.scale));
    for (int m = 0; m < 13; ++m) {
        const double growth = chart.Growth[static_cast<std::size_t>(m)];
        if (!std::isfinite(growth)) {
            continue;
        }
        // A growth of exactly 1 takes the fading colour, since the test is strict.
        const QColor colour = growth > 1.0 ? kGrowing : kFading;
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        const double x = scene.X(m);
        // Only mode 0 can get here, because the finite values of the other modes set the lower
        // end.
        if (growth < scene.low) {
            // Below the axis: a triangle on the lower edge pointing down, and the value.
            const double y = scene.plot.bottom() - radius * 2.0;
            // At scale 1 the radius is 5, so the flat side lies 10 above the plot's bottom and the
            // tip 2 above it.
            QPainterPath mark;
            mark.moveTo(x - radius, y);
            mark.lineTo(x + radius, y);
            mark.lineTo(x, y + radius * 1.6);
            mark.closeSubpath();
            painter.drawPath(mark);
            painter.setPen(PictureInk);
            painter.drawText(QRectF(x - 60 * scene.scale, y - 20 * scene.scale, 120 * scene.scale,
                                    16 * scene.scale),
                             Qt::AlignHCenter | Qt::AlignBottom, QString::number(growth, 'g', 4));
            continue;
        }
        // The stem goes first so that the disc covers its end.
        painter.setPen(QPen(colour, std::max(1, scene.IntPx(2))));
        painter.drawLine(QPointF(x, unit), QPointF(x, scene.Y(growth)));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(x, scene.Y(growth)), radius, radius);
    }
}

}  // namespace

void RenderModesChart(const ModesChart& chart, QPainter& painter) {
    const Scene scene(chart);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.fillRect(QRect(QPoint(0, 0), chart.Size), Qt::white);
    DrawPictureHeading(painter, chart.Size, chart.Title, chart.Caption);
    DrawModes(chart, scene, painter);
    // The axes follow the modes, so the frame lies over any stem or disc that touches it.
    DrawAxes(chart, scene, painter);
    painter.restore();
}

QImage RenderModesChartImage(const ModesChart& chart) {
    return PaintImage(chart.Size,
                      [&chart](QPainter& painter) { RenderModesChart(chart, painter); });
}

bool WriteModesChartPng(const ModesChart& chart, QIODevice& device) {
    // The result is false when the image cannot be encoded or written to the device.
    return RenderModesChartImage(chart).save(&device, "PNG");
}

bool WriteModesChartSvg(const ModesChart& chart, QIODevice& device) {
    return WriteSvg(device, chart.Size, chart.Title,
                    [&chart](QPainter& painter) { RenderModesChart(chart, painter); });
}

}  // namespace orlimar
