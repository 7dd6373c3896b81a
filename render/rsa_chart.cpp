/*
 * Lays out one panel per parameter on a grid and paints the chart through the caller's QPainter.
 * RenderRsaChart draws background, heading and legend, then for each parameter takes the rectangle
 * from RsaPanelArea, derives one value range from both groups and draws two CumulativePath curves
 * over it. Each group must arrive sorted ascending, because the range is read from its first and
 * last values and the path walks it from left to right.
 */
#include "render/rsa_chart.h"

#include <algorithm>
#include <cmath>

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include "render/axis_ticks.h"
#include "render/picture_style.h"

namespace orlimar {

namespace {

constexpr std::size_t PanelsPerRow = 3;

// The step function of `sorted` over [low, high] mapped into `area`: 0 left of the least value,
// rising by 1/n at each value.
QPainterPath CumulativePath(const std::vector<double>& sorted, double low, double high,
                            const QRect& area) {
    // When high equals low the division would be by zero; the factor 0.5 puts the step in the
    // middle of the panel instead.
    const auto mapX = [&](double x) {
        return area.left() + (high > low ? (x - low) / (high - low) : 0.5) * area.width();
    };
    const auto mapY = [&](double f) { return area.bottom() - f * area.height(); };
    QPainterPath path(QPointF(area.left(), mapY(0.0)));
    const auto n = static_cast<double>(sorted.size());
    // Each value adds a flat run at the old height and then a vertical rise. Equal values stack
    // their rises at one x: for {1, 2, 2, 4} the curve goes from 0.25 to 0.75 at 2.
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        const double x = mapX(sorted[i]);
        path.lineTo(x, mapY(static_cast<double>(i) / n));
        path.lineTo(x, mapY(static_cast<double>(i + 1) / n));
    }
    // Carries the last level on to the right edge; an empty group has no step and stays a flat
    // line at 0.
    path.lineTo(area.right(), mapY(sorted.empty() ? 0.0 : 1.0));
    return path;
}

}  // namespace

// At scale 1, an 800 x 600 chart with four parameters has three columns and two rows, so a cell is
// (800 - 60 - 20) / 3 = 240 wide and (600 - 110 - 50) / 2 = 220 high. Index 3 falls in column 0 of
// row 1, and its area is 200 x 140 at (80, 360).
QRect RsaPanelArea(const RsaChart& chart, std::size_t index) {
    const double scale = PictureScale(chart.Size);
    const auto px = [scale](double base) { return static_cast<int>(std::lround(base * scale)); };
    // Counting at least one panel keeps columns and rows, both divisors below, above zero when
    // there are no parameters.
    const std::size_t count = std::max<std::size_t>(1, chart.Parameters.size());
    const std::size_t columns = std::min(count, PanelsPerRow);
    const std::size_t rows = (count + PanelsPerRow - 1) / PanelsPerRow;
    const int top = px(110);
    const int bottom = px(50);
    const int left = px(60);
    const int right = px(20);
    const int cellWidth = (chart.Size.width() - left - right) / static_cast<int>(columns);
    const int cellHeight = (chart.Size.height() - top - bottom) / static_cast<int>(rows);
    const int column = static_cast<int>(index % PanelsPerRow);
    const int row = static_cast<int>(index / PanelsPerRow);
    return QRect(left + column * cellWidth + px(20), top + row * cellHeight + px(30),
                 std::max(1, cellWidth - px(40)), std::max(1, cellHeight - px(80)));
}

void RenderRsaChart(const RsaChart& chart, QPainter& painter) {
    const double scale = PictureScale(chart.Size);
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.fillRect(QRect(QPoint(0, 0), chart.Size), Qt::white);
    DrawPictureHeading(painter, chart.Size, chart.Title, chart.Caption);

    // The legend under the heading.
    painter.setFont(PictureFont(14 * scale));
    const QFontMetrics metrics(painter.font());
    int x = static_cast<int>(std::lround(60 * scale));
    const int legendY = static_cast<int>(std::lround(76 * scale));
    for (const auto& [color, name] :
         {std::pair{RsaHoldsColor, chart.HoldsName}, std::pair{RsaOthersColor, chart.OthersName}}) {
        painter.setPen(QPen(color, 3 * scale));
        painter.drawLine(QPointF(x, legendY), QPointF(x + 24 * scale, legendY));
        painter.setPen(PictureInk);
        const QString text = VisibleText(name);
        painter.drawText(QPointF(x + 30 * scale, legendY + metrics.ascent() / 2.0 - 1), text);
        // Advancing by the measured text width keeps the second entry clear of the first, however
        // long its name.
        x += static_cast<int>(std::lround(30 * scale)) + metrics.horizontalAdvance(text) +
             static_cast<int>(std::lround(30 * scale));
    }

    for (std::size_t i = 0; i < chart.Parameters.size(); ++i) {
        const RsaChartParameter& p = chart.Parameters[i];
        const QRect area = RsaPanelArea(chart, i);
        // Both curves share one range, so they can be compared: Holds {2, 5} and Others {1, 4}
        // give 1 to 5. `any` tells whether a group has replaced the defaults, which stay when both
        // are empty.
        double low = 0.0;
        double high = 1.0;
        bool any = false;
        for (const std::vector<double>* group : {&p.Holds, &p.Others}) {
            if (!group->empty()) {
                low = any ? std::min(low, group->front()) : group->front();
                high = any ? std::max(high, group->back()) : group->back();
                any = true;
            }
        }
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(PictureInk, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(area.adjusted(-1, -1, 0, 0));
        painter.setFont(PictureFont(13 * scale));
        const QFontMetrics small(painter.font());
        for (const double f : {0.0, 0.5, 1.0}) {
            const double y = area.bottom() - f * area.height();
            painter.drawText(QRectF(area.left() - 44 * scale, y - small.height() / 2.0, 40 * scale,
                                    small.height()),
                             Qt::AlignRight | Qt::AlignVCenter, QString::number(f));
        }
        // The sampled range under the panel, its ends at the panel's edges.
        const QRectF under(area.left(), area.bottom() + 4 * scale, area.width(), small.height());
        painter.drawText(under, Qt::AlignLeft | Qt::AlignTop, QString::number(low, 'g', 4));
        painter.drawText(under, Qt::AlignRight | Qt::AlignTop, QString::number(high, 'g', 4));
        painter.setFont(PictureFont(14 * scale, true));
        painter.drawText(QRectF(area.left(), area.top() - 26 * scale, area.width(), 22 * scale),
                         Qt::AlignHCenter | Qt::AlignVCenter,
                         VisibleText(p.Name) + QStringLiteral("  (KS ") +
                             QString::number(p.Ks, 'g', 3) + QStringLiteral(")"));
        painter.setRenderHint(QPainter::Antialiasing, true);
        // Holds is drawn last, so its curve lies on top where the two coincide.
        for (const auto& [color, group] :
             {std::pair{RsaOthersColor, &p.Others}, std::pair{RsaHoldsColor, &p.Holds}}) {
            painter.setPen(QPen(color, 2 * scale));
            painter.drawPath(CumulativePath(*group, low, high, area));
        }
    }
    painter.restore();
}

}  // namespace orlimar
