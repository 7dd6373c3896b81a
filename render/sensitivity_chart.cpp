#include "render/sensitivity_chart.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "render/axis_ticks.h"
#include "render/picture_style.h"
#include "render/save_file.h"

namespace orlimar {
namespace {

const QColor kGuide{150, 150, 150};

// [low, high] widened to whole minor ticks, with its tick spacing; a range without width becomes
// [0, 1].
struct AxisRange {
    double low = 0.0;
    double high = 1.0;
    Ticks ticks;
};

AxisRange RoundedRange(double low, double high) {
    if (!(high > low) || !std::isfinite(high - low)) {
        low = std::min(low, 0.0);
        high = low + 1.0;
    }
    AxisRange range;
    range.ticks = TicksFor(low, high);
    const double minor = range.ticks.minor;
    range.low = minor > 0.0 ? std::floor(low / minor + 1e-9) * minor : low;
    range.high = minor > 0.0 ? std::ceil(high / minor - 1e-9) * minor : high;
    return range;
}

// Everything about the chart that depends on its numbers and size but not on a painter.
class ChartScene {
  public:
    explicit ChartScene(const SensitivityChart& chart)
        : chart_(chart), scale_(PictureScale(chart.Size)), plot_(SensitivityPlotArea(chart.Size)) {
        const bool sobol = chart.ChartKind == SensitivityChart::Kind::SobolBars;
        double xHigh = 0.0;
        double yLow = 0.0;
        double yHigh = 0.0;
        for (const SensitivityChartParameter& p : chart.Parameters) {
            if (sobol) {
                for (const auto& [value, conf] : {std::pair{p.S1, p.S1Conf}, {p.ST, p.STConf}}) {
                    yLow = std::min(yLow, value - conf);
                    yHigh = std::max(yHigh, value + conf);
                }
            } else {
                xHigh = std::max(xHigh, p.MuStar + p.MuStarConf);
                yHigh = std::max(yHigh, p.Sigma);
            }
        }
        y_ = RoundedRange(yLow, sobol ? std::max(yHigh, 0.1) : yHigh * 1.08);
        x_ = RoundedRange(0.0, xHigh * 1.08);
    }

    double Px(double base) const { return base * scale_; }
    int IntPx(double base) const { return std::max(1, static_cast<int>(std::lround(Px(base)))); }
    const QRect& Plot() const { return plot_; }
    const AxisRange& X() const { return x_; }
    const AxisRange& Y() const { return y_; }

    double MapX(double x) const {
        return plot_.left() + (x - x_.low) / (x_.high - x_.low) * plot_.width();
    }
    double MapY(double y) const {
        return plot_.top() + plot_.height() - (y - y_.low) / (y_.high - y_.low) * plot_.height();
    }

    // The horizontal extent of parameter `index`'s group of bars.
    std::pair<double, double> Group(std::size_t index) const {
        const double width =
            static_cast<double>(plot_.width()) /
            static_cast<double>(std::max<std::size_t>(1, chart_.Parameters.size()));
        const double left = plot_.left() + width * static_cast<double>(index);
        return {left, left + width};
    }

    QRectF Bar(std::size_t index, bool total) const {
        const auto [left, right] = Group(index);
        const double width = right - left;
        const double barWidth = std::min(width * 0.3, Px(90));
        const double gap = width * 0.04;
        const double centre = (left + right) / 2.0;
        const double barLeft = total ? centre + gap / 2.0 : centre - gap / 2.0 - barWidth;
        const SensitivityChartParameter& p = chart_.Parameters.at(index);
        const double value = total ? p.ST : p.S1;
        const double zero = MapY(0.0);
        const double top = MapY(value);
        return QRectF(QPointF(barLeft, std::min(zero, top)),
                      QPointF(barLeft + barWidth, std::max(zero, top)));
    }

    QPointF Point(std::size_t index) const {
        const SensitivityChartParameter& p = chart_.Parameters.at(index);
        return {MapX(p.MuStar), MapY(p.Sigma)};
    }

  private:
    const SensitivityChart& chart_;
    double scale_;
    QRect plot_;
    AxisRange x_;
    AxisRange y_;
};

// A vertical (or horizontal) error bar from `from` to `to` with caps of `cap` pixels.
void ErrorBar(QPainter& painter, QPointF from, QPointF to, double cap) {
    painter.drawLine(from, to);
    const bool vertical = from.x() == to.x();
    for (const QPointF& end : {from, to}) {
        const QPointF half = vertical ? QPointF(cap / 2, 0) : QPointF(0, cap / 2);
        painter.drawLine(end - half, end + half);
    }
}

void DrawYTicks(const ChartScene& scene, QPainter& painter, const QFontMetrics& metrics) {
    const QRect& plot = scene.Plot();
    const int tick = scene.IntPx(7);
    for (const double value : Multiples(scene.Y().low, scene.Y().high, scene.Y().ticks.major)) {
        const double y = scene.MapY(value);
        painter.drawLine(QPointF(plot.left() - tick, y), QPointF(plot.left(), y));
        painter.drawText(QRectF(0, y - metrics.height() / 2.0, plot.left() - tick - scene.Px(5),
                                metrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(value, 'f', scene.Y().ticks.decimals));
    }
}

void DrawAxisTitles(const ChartScene& scene, QPainter& painter, const QString& x,
                    const QString& y) {
    const QRect& plot = scene.Plot();
    painter.setFont(PictureFont(scene.Px(18)));
    const QFontMetrics metrics(painter.font());
    painter.drawText(
        QRectF(plot.left(), plot.bottom() + scene.Px(40), plot.width(), metrics.height()),
        Qt::AlignHCenter | Qt::AlignTop, x);
    painter.save();
    painter.translate(scene.Px(10), plot.center().y());
    painter.rotate(-90);
    painter.drawText(QRectF(-plot.height() / 2.0, 0, plot.height(), metrics.height()),
                     Qt::AlignHCenter | Qt::AlignTop, y);
    painter.restore();
}

void DrawSobol(const SensitivityChart& chart, const ChartScene& scene, QPainter& painter) {
    const QRect& plot = scene.Plot();
    painter.setFont(PictureFont(scene.Px(15)));
    const QFontMetrics metrics(painter.font());
    painter.setPen(QPen(PictureInk, scene.IntPx(1)));
    DrawYTicks(scene, painter, metrics);
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (std::size_t i = 0; i < chart.Parameters.size(); ++i) {
        const SensitivityChartParameter& p = chart.Parameters[i];
        for (const bool total : {false, true}) {
            painter.fillRect(scene.Bar(i, total), total ? SobolTotalColor : SobolFirstColor);
        }
        const auto [left, right] = scene.Group(i);
        painter.setPen(PictureInk);
        painter.drawText(QRectF(left, plot.bottom() + scene.Px(10), right - left, metrics.height()),
                         Qt::AlignHCenter | Qt::AlignTop, p.Name);
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(PictureInk, scene.Px(1.6)));
    for (std::size_t i = 0; i < chart.Parameters.size(); ++i) {
        const SensitivityChartParameter& p = chart.Parameters[i];
        for (const auto& [total, value, conf] :
             {std::tuple{false, p.S1, p.S1Conf}, std::tuple{true, p.ST, p.STConf}}) {
            const double x = scene.Bar(i, total).center().x();
            ErrorBar(painter, QPointF(x, scene.MapY(value - conf)),
                     QPointF(x, scene.MapY(value + conf)), scene.Bar(i, total).width() * 0.4);
        }
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(PictureInk, 1));
    painter.drawLine(QPointF(plot.left(), scene.MapY(0.0)), QPointF(plot.right(), scene.MapY(0.0)));

    // The legend beside the plot.
    const int left = plot.right() + scene.IntPx(24);
    const int swatch = scene.IntPx(20);
    int top = plot.top() + scene.IntPx(10);
    for (const auto& [color, label] :
         {std::pair{SobolFirstColor, QStringLiteral("S1 (first order)")},
          std::pair{SobolTotalColor, QStringLiteral("ST (total)")}}) {
        painter.fillRect(QRect(left, top, swatch, swatch), color);
        painter.drawText(
            QRect(left + swatch + scene.IntPx(8), top, chart.Size.width() - left, swatch),
            Qt::AlignLeft | Qt::AlignVCenter, label);
        top += swatch + scene.IntPx(12);
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
    DrawAxisTitles(scene, painter, QStringLiteral("parameter"), QStringLiteral("Sobol index"));
}

void DrawMorris(const SensitivityChart& chart, const ChartScene& scene, QPainter& painter) {
    const QRect& plot = scene.Plot();
    painter.setFont(PictureFont(scene.Px(15)));
    const QFontMetrics metrics(painter.font());
    painter.setPen(QPen(PictureInk, scene.IntPx(1)));
    DrawYTicks(scene, painter, metrics);
    const int tick = scene.IntPx(7);
    for (const double value : Multiples(scene.X().low, scene.X().high, scene.X().ticks.major)) {
        const double x = scene.MapX(value);
        painter.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + tick));
        painter.drawText(QRectF(x - scene.Px(100), plot.bottom() + tick + scene.Px(5),
                                scene.Px(200), metrics.height()),
                         Qt::AlignHCenter | Qt::AlignTop,
                         QString::number(value, 'f', scene.X().ticks.decimals));
    }

    // The guide lines, from the origin to the edge of the plot, named at their far end.
    painter.save();
    painter.setClipRect(plot);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(kGuide, scene.Px(1.4), Qt::DashLine));
    for (const auto& [ratio, label] :
         {std::pair{1.0, QStringLiteral("σ/μ* = 1")}, std::pair{0.5, QStringLiteral("σ/μ* = 0.5")},
          std::pair{0.1, QStringLiteral("σ/μ* = 0.1")}}) {
        const double xEnd = std::min(scene.X().high, scene.Y().high / ratio);
        const QPointF end(scene.MapX(xEnd), scene.MapY(ratio * xEnd));
        painter.drawLine(QPointF(scene.MapX(0.0), scene.MapY(0.0)), end);
        const double width = metrics.horizontalAdvance(label) + scene.Px(6);
        const QRectF box(std::max(static_cast<double>(plot.left()),
                                  std::min(end.x() - width, plot.right() - width)),
                         std::min(std::max(end.y(), static_cast<double>(plot.top())),
                                  plot.bottom() - metrics.height() * 1.0) +
                             scene.Px(2),
                         width, metrics.height());
        painter.drawText(box, Qt::AlignRight | Qt::AlignTop, label);
    }
    painter.restore();

    painter.setRenderHint(QPainter::Antialiasing, true);
    const double radius = std::max(3.0, scene.Px(6));
    for (std::size_t i = 0; i < chart.Parameters.size(); ++i) {
        const SensitivityChartParameter& p = chart.Parameters[i];
        const QPointF centre = scene.Point(i);
        painter.save();
        painter.setClipRect(plot);  // an interval reaching below 0 ends at the axis
        painter.setPen(QPen(PictureInk, scene.Px(1.6)));
        ErrorBar(painter, QPointF(scene.MapX(p.MuStar - p.MuStarConf), centre.y()),
                 QPointF(scene.MapX(p.MuStar + p.MuStarConf), centre.y()), radius * 1.6);
        painter.restore();
        painter.setBrush(SobolFirstColor);
        painter.setPen(QPen(PictureInk, scene.Px(1.2)));
        painter.drawEllipse(centre, radius, radius);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(PictureInk);
        painter.drawText(
            QRectF(centre.x() + radius + scene.Px(4), centre.y() - radius - metrics.height(),
                   scene.Px(200), metrics.height()),
            Qt::AlignLeft | Qt::AlignBottom, p.Name);
    }
    DrawAxisTitles(scene, painter, QStringLiteral("μ* (mean of |elementary effects|)"),
                   QStringLiteral("σ (their standard deviation)"));
}

}  // namespace

QRect SensitivityPlotArea(QSize size) {
    const double scale = PictureScale(size);
    const auto px = [scale](double base) { return static_cast<int>(std::lround(base * scale)); };
    const int left = px(110);
    const int top = px(86);
    const int right = px(190);
    const int bottom = px(92);
    return QRect(left, top, std::max(1, size.width() - left - right),
                 std::max(1, size.height() - top - bottom));
}

QRectF SobolBarArea(const SensitivityChart& chart, std::size_t index, bool total) {
    return ChartScene(chart).Bar(index, total);
}

QPointF MorrisPointPosition(const SensitivityChart& chart, std::size_t index) {
    return ChartScene(chart).Point(index);
}

void RenderSensitivityChart(const SensitivityChart& chart, QPainter& painter) {
    const ChartScene scene(chart);
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.fillRect(QRect(QPoint(0, 0), chart.Size), Qt::white);
    DrawPictureHeading(painter, chart.Size, chart.Title, chart.Caption);
    if (chart.ChartKind == SensitivityChart::Kind::SobolBars) {
        DrawSobol(chart, scene, painter);
    } else {
        DrawMorris(chart, scene, painter);
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(PictureInk, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(scene.Plot().adjusted(-1, -1, 0, 0));
    painter.restore();
}

QImage RenderSensitivityChartImage(const SensitivityChart& chart) {
    return PaintImage(chart.Size,
                      [&chart](QPainter& painter) { RenderSensitivityChart(chart, painter); });
}

bool WriteSensitivityChartPng(const SensitivityChart& chart, QIODevice& device) {
    return RenderSensitivityChartImage(chart).save(&device, "PNG");
}

bool WriteSensitivityChartSvg(const SensitivityChart& chart, QIODevice& device) {
    return WriteSvg(device, chart.Size, chart.Title,
                    [&chart](QPainter& painter) { RenderSensitivityChart(chart, painter); });
}

}  // namespace orlimar
