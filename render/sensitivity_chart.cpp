/*
 * Lays out and paints a chart of sensitivity indices, either as bars per parameter with an
 * optional heat map of pairs, or as points in a plane. ChartScene is built first: one pass over
 * the parameters fixes the axis ranges, after which it turns values and indices into pixels
 * without touching a painter. The Draw functions take that scene together with the chart and paint
 * in layers, so later calls cover earlier ones and depend on the pen and font left set. The
 * position queries near the end use the same geometry as the drawing, so what they return is where
 * things are painted.
 */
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

// The bars of each parameter: `false` for the first, `true` for the second where there is one.
std::vector<bool> BarsOf(const SensitivityChart& chart) {
    // The axis range, the bar layout, the painting and the legend all ask here how many bars there
    // are, so a new kind with one bar needs a change only in this test to keep them in step.
    if (chart.ChartKind == SensitivityChart::Kind::FirstOrderBars) {
        return {false};
    }
    return {false, true};
}

// The two bars of a parameter, each with its interval: S1 and ST, or PAWN's median and maximum.
std::pair<double, double> BarOf(const SensitivityChart& chart, const SensitivityChartParameter& p,
                                bool second) {
    if (chart.ChartKind == SensitivityChart::Kind::PawnBars) {
        return second ? std::pair{p.PawnMax, p.PawnMaxConf}
                      : std::pair{p.PawnMedian, p.PawnMedianConf};
    }
    // S1 is the second bar here, so it takes the second colour, while in the Sobol and first-order
    // charts it is the first bar.
    if (chart.ChartKind == SensitivityChart::Kind::DeltaBars) {
        return second ? std::pair{p.S1, p.S1Conf} : std::pair{p.Delta, p.DeltaConf};
    }
    // SobolBars and FirstOrderBars both end here. BarsOf never yields true for FirstOrderBars, so
    // drawing that kind does not read ST.
    return second ? std::pair{p.ST, p.STConf} : std::pair{p.S1, p.S1Conf};
}

// The heat map of the pairs beside the bars, as a square grid of k - 1 columns and rows: pair
// (j, l) in column j and row l - 1, so the pairs fill the lower triangle.
QRectF PairGrid(const SensitivityChart& chart) {
    const QSize size = chart.Size;
    const double scale = PictureScale(size);
    const double split = std::round(size.width() * 0.56);
    // Passing true is right even for a chart without pairs, since only the top and bottom are used
    // and those do not depend on the flag.
    const QRect bars = SensitivityPlotArea(size, true);
    // The 90 units left of the grid hold the row names. At 800 x 600 with scale 1, split is 448,
    // so the grid may span x 538 to 770 and y 116 to 487; the side is min(232, 371) = 232.
    const double left = split + 90 * scale;
    const double right = size.width() - 30 * scale;
    const double top = bars.top() + 30 * scale;
    const double bottom = bars.bottom() - 20 * scale;
    // In a tiny picture the margins can exceed the room and make the difference negative; the grid
    // then still gets a side of 1.
    const double side = std::max(1.0, std::min(right - left, bottom - top));
    return {left + (right - left - side) / 2.0, top, side, side};
}

// Throws std::out_of_range for an index outside Pairs. First < Second must hold: Second is
// unsigned, so a 0 would wrap round in Second - 1. With 4 parameters the grid has 3 columns, and
// pair (1, 3) lands in column 1, row 2.
QRectF PairCell(const SensitivityChart& chart, std::size_t index) {
    const QRectF grid = PairGrid(chart);
    const double columns =
        static_cast<double>(std::max<std::size_t>(1, chart.Parameters.size() - 1));
    const double cell = grid.width() / columns;
    const SensitivityChartPair& pair = chart.Pairs.at(index);
    return {grid.left() + cell * static_cast<double>(pair.First),
            grid.top() + cell * static_cast<double>(pair.Second - 1), cell, cell};
}

// White at 0, the end colour at `t` = +-1.
QColor Blend(double t) {
    const QColor end = t < 0.0 ? PairNegativeColor : PairPositiveColor;
    const double a = std::min(1.0, std::fabs(t));
    // Each channel moves linearly from 255 towards the end colour. At t = 0.5 the positive end
    // (213, 94, 0) gives (234, 175, 128).
    const auto mix = [a](int to) {
        return static_cast<int>(std::lround(255.0 + a * (static_cast<double>(to) - 255.0)));
    };
    return QColor(mix(end.red()), mix(end.green()), mix(end.blue()));
}

AxisRange RoundedRange(double low, double high) {
    // MapX and MapY divide by high - low, so a zero width must not get through. The negated
    // comparison also catches NaN, for which high > low is false. A Morris chart whose sigmas are
    // all 0 arrives as [0, 0] and takes this branch.
    if (!(high > low) || !std::isfinite(high - low)) {
        low = std::min(low, 0.0);
        high = low + 1.0;
    }
    AxisRange range;
    range.ticks = TicksFor(low, high);
    const double minor = range.ticks.minor;
    // The 1e-9 absorbs rounding error in the division: a high that divides to 7.0000000001 steps
    // stays at 7 instead of gaining an empty eighth. With minor = 0.05, a high of 0.93 is 18.6
    // steps and becomes 0.95, and a low of -0.02 becomes -0.05.
    range.low = minor > 0.0 ? std::floor(low / minor + 1e-9) * minor : low;
    range.high = minor > 0.0 ? std::ceil(high / minor - 1e-9) * minor : high;
    return range;
}

// Everything about the chart that depends on its numbers and size but not on a painter.
class ChartScene {
  public:
    explicit ChartScene(const SensitivityChart& chart)
        : chart_(chart),
          scale_(PictureScale(chart.Size)),
          plot_(SensitivityPlotArea(chart.Size, !chart.Pairs.empty())) {
        // True for every kind drawn as bars, PAWN and delta included, not only for the Sobol one.
        const bool sobol = chart.ChartKind != SensitivityChart::Kind::MorrisPlane;
        // Starting from 0 keeps 0 on both axes, which the bars and the guide lines start from. A
        // NaN value or interval leaves the limits alone, because std::min and std::max return
        // their first argument when the comparison with the second is false.
        double xHigh = 0.0;
        double yLow = 0.0;
        double yHigh = 0.0;
        for (const SensitivityChartParameter& p : chart.Parameters) {
            if (sobol) {
                for (const bool second : BarsOf(chart)) {
                    const auto [value, conf] = BarOf(chart, p, second);
                    yLow = std::min(yLow, value - conf);
                    yHigh = std::max(yHigh, value + conf);
                }
            } else {
                // Only the upper end of the interval widens the axis. The lower end may fall below
                // 0, and DrawMorris clips it there.
                xHigh = std::max(xHigh, p.MuStar + p.MuStarConf);
                yHigh = std::max(yHigh, p.Sigma);
            }
        }
        // Bars get an axis reaching at least 0.1, so that tiny indices are not stretched to full
        // height and made to look large. Morris points get 8% of headroom instead: a largest sigma
        // of 0.5 asks for 0.54 before rounding to ticks.
        y_ = RoundedRange(yLow, sobol ? std::max(yHigh, 0.1) : yHigh * 1.08);
        // For bar charts xHigh is still 0, so this yields the fallback range, which the bar code
        // does not read; bars are placed by Group instead.
        x_ = RoundedRange(0.0, xHigh * 1.08);
    }

    double Px(double base) const { return base * scale_; }
    // Whole pixels and never fewer than 1, so that ticks, swatches and pens keep an extent in a
    // very small picture where Px would round to 0.
    int IntPx(double base) const { return std::max(1, static_cast<int>(std::lround(Px(base)))); }
    const QRect& Plot() const { return plot_; }
    const AxisRange& X() const { return x_; }
    const AxisRange& Y() const { return y_; }

    double MapX(double x) const {
        // Uses width() rather than right(), because QRect::right() is left + width - 1 and would
        // put the high end one pixel short.
        return plot_.left() + (x - x_.low) / (x_.high - x_.low) * plot_.width();
    }
    double MapY(double y) const {
        // Pixel rows grow downwards, so the value is subtracted from the lower edge. With top 86,
        // height 422 and a range of [0, 1], 0 maps to 508, 0.25 to 402.5 and 1 to 86.
        return plot_.top() + plot_.height() - (y - y_.low) / (y_.high - y_.low) * plot_.height();
    }

    // The horizontal extent of parameter `index`'s group of bars.
    std::pair<double, double> Group(std::size_t index) const {
        // The plot is shared equally: five parameters on 500 pixels get 100 each. The max avoids
        // dividing by zero for a chart without parameters.
        const double width =
            static_cast<double>(plot_.width()) /
            static_cast<double>(std::max<std::size_t>(1, chart_.Parameters.size()));
        const double left = plot_.left() + width * static_cast<double>(index);
        return {left, left + width};
    }

    QRectF Bar(std::size_t index, bool total) const {
        const auto [left, right] = Group(index);
        const double width = right - left;
        // In a group 100 pixels wide at scale 1 the bars are 30 wide with a gap of 4, so the first
        // covers 18 to 48 and the second 52 to 82. The limit of 90 takes effect when there are few
        // parameters: one alone on 500 pixels would otherwise get a bar of 150.
        const double barWidth = std::min(width * 0.3, Px(90));
        const double gap = width * 0.04;
        const double centre = (left + right) / 2.0;
        const double barLeft = BarsOf(chart_).size() == 1 ? centre - barWidth / 2.0
                               : total                    ? centre + gap / 2.0
                                                          : centre - gap / 2.0 - barWidth;
        // at() makes an index past the last parameter throw std::out_of_range, which also covers
        // callers of SobolBarArea.
        const double value = BarOf(chart_, chart_.Parameters.at(index), total).first;
        const double zero = MapY(0.0);
        const double top = MapY(value);
        // Sorting the two ends gives a rectangle of positive height for a negative value too; such
        // a bar hangs below the zero line.
        return QRectF(QPointF(barLeft, std::min(zero, top)),
                      QPointF(barLeft + barWidth, std::max(zero, top)));
    }

    QPointF Point(std::size_t index) const {
        const SensitivityChartParameter& p = chart_.Parameters.at(index);
        return {MapX(p.MuStar), MapY(p.Sigma)};
    }

  private:
    // A reference, not a copy: the chart must outlive the scene and keep its parameters unchanged,
    // or the ranges computed in the constructor no longer fit them.
    const SensitivityChart& chart_;
    double scale_;
    QRect plot_;
    AxisRange x_;
    AxisRange y_;
};

// A vertical (or horizontal) error bar from `from` to `to` with caps of `cap` pixels.
void ErrorBar(QPainter& painter, QPointF from, QPointF to, double cap) {
    painter.drawLine(from, to);
    // Exact comparison is enough because the callers pass the very same coordinate for both ends.
    // The caps are drawn at right angles to the bar.
    const bool vertical = from.x() == to.x();
    for (const QPointF& end : {from, to}) {
        const QPointF half = vertical ? QPointF(cap / 2, 0) : QPointF(0, cap / 2);
        painter.drawLine(end - half, end + half);
    }
}

// Draws with the pen and font already set on the painter, and `metrics` must belong to that font.
// At scale 1 with the plot starting at 110, the labels end at 98, leaving 7 for the tick and 5 of
// space.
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

// Leaves the painter's font at the title size, so the callers do this last.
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
    // After this turn the x axis runs up the page. With the origin at the plot's middle height, a
    // box from -height / 2 to height / 2 centres the title along the plot.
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
    // The fills are made without antialiasing for sharp edges, and the error bars with it, hence
    // two loops over the parameters instead of one.
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (std::size_t i = 0; i < chart.Parameters.size(); ++i) {
        const SensitivityChartParameter& p = chart.Parameters[i];
        for (const bool total : BarsOf(chart)) {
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
        for (const bool total : BarsOf(chart)) {
            const auto [value, conf] = BarOf(chart, p, total);
            const double x = scene.Bar(i, total).center().x();
            // Needs no clipping, since the constructor widened the axis to hold value - conf and
            // value + conf of each bar.
            ErrorBar(painter, QPointF(x, scene.MapY(value - conf)),
                     QPointF(x, scene.MapY(value + conf)), scene.Bar(i, total).width() * 0.4);
        }
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(PictureInk, 1));
    // Drawn at 0 rather than at the bottom of the plot, because a negative estimate or interval
    // moves the lower end of the axis below 0, and after the bars so that they do not cover it.
    painter.drawLine(QPointF(plot.left(), scene.MapY(0.0)), QPointF(plot.right(), scene.MapY(0.0)));

    // The legend beside the plot.
    const int left = plot.right() + scene.IntPx(24);
    const int swatch = scene.IntPx(20);
    int top = plot.top() + scene.IntPx(10);
    const bool pawn = chart.ChartKind == SensitivityChart::Kind::PawnBars;
    const bool delta = chart.ChartKind == SensitivityChart::Kind::DeltaBars;
    const bool alone = BarsOf(chart).size() == 1;
    for (const auto& [color, label] :
         {std::pair{SobolFirstColor, pawn    ? QStringLiteral("PAWN median")
                                     : delta ? QStringLiteral("delta")
                                             : QStringLiteral("S1 (first order)")},
          std::pair{SobolTotalColor, pawn    ? QStringLiteral("PAWN max")
                                     : delta ? QStringLiteral("S1 (first order)")
                                             : QStringLiteral("ST (total)")}}) {
        // With one bar per parameter the legend stops before its second entry. This relies on the
        // first-bar entry standing first in the list.
        if (alone && color == SobolTotalColor) {
            break;
        }
        painter.fillRect(QRect(left, top, swatch, swatch), color);
        painter.drawText(
            QRect(left + swatch + scene.IntPx(8), top, chart.Size.width() - left, swatch),
            Qt::AlignLeft | Qt::AlignVCenter, label);
        top += swatch + scene.IntPx(12);
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
    DrawAxisTitles(scene, painter, QStringLiteral("parameter"),
                   pawn    ? QStringLiteral("PAWN index (KS distance)")
                   : delta ? QStringLiteral("delta and first-order index")
                   : alone ? QStringLiteral("first-order index")
                           : QStringLiteral("Sobol index"));
}

void DrawPairs(const SensitivityChart& chart, const ChartScene& scene, QPainter& painter) {
    // Called for every bar chart, so a chart without pairs leaves here. The second test guards the
    // division by k - 1 below.
    if (chart.Pairs.empty() || chart.Parameters.size() < 2) {
        return;
    }
    double largest = 0.0;
    for (const SensitivityChartPair& pair : chart.Pairs) {
        largest = std::max(largest, std::fabs(pair.S2));
    }
    // Colours are relative to the strongest pair of this chart: S2 values of 0.02 and -0.01 give t
    // = 1 and -0.5. They cannot be compared between two pictures. When all are 0, dividing by 1
    // leaves the cells white instead of computing 0 / 0.
    const double scale = largest > 0.0 ? largest : 1.0;
    const QRectF grid = PairGrid(chart);
    painter.setFont(PictureFont(scene.Px(15)));
    const QFontMetrics labels(painter.font());
    painter.setPen(PictureInk);
    painter.drawText(QRectF(grid.left() - scene.Px(90), grid.top() - scene.Px(34),
                            grid.width() + scene.Px(120), labels.height()),
                     Qt::AlignHCenter | Qt::AlignTop,
                     QStringLiteral("S2 of each pair, ± its interval"));
    const std::size_t k = chart.Parameters.size();
    const double cell = grid.width() / static_cast<double>(k - 1);
    // The names follow the layout of PairCell: column j belongs to parameter j and row j to
    // parameter j + 1. The last parameter thus has no column and the first no row.
    for (std::size_t j = 0; j + 1 < k; ++j) {
        painter.drawText(QRectF(grid.left() + cell * static_cast<double>(j),
                                grid.bottom() + scene.Px(6), cell, labels.height()),
                         Qt::AlignHCenter | Qt::AlignTop, chart.Parameters[j].Name);
        painter.drawText(QRectF(grid.left() - scene.Px(88),
                                grid.top() + cell * static_cast<double>(j), scene.Px(80), cell),
                         Qt::AlignRight | Qt::AlignVCenter, chart.Parameters[j + 1].Name);
    }
    // The numbers shrink with the cells. In a grid 232 wide at scale 1, 4 parameters keep the full
    // 15, while 9 parameters make cells of 29 and a font of 5.8.
    painter.setFont(PictureFont(std::min(scene.Px(15), cell / 5.0)));
    const QFontMetrics numbers(painter.font());
    for (std::size_t i = 0; i < chart.Pairs.size(); ++i) {
        const SensitivityChartPair& pair = chart.Pairs[i];
        const QRectF square = PairCell(chart, i);
        const double t = pair.S2 / scale;
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.fillRect(square, Blend(t));
        painter.setPen(QPen(PictureInk, 1));
        painter.drawRect(square);
        painter.setRenderHint(QPainter::Antialiasing, true);
        // Strongly coloured cells get white text, as dark ink would be hard to read on them.
        painter.setPen(std::fabs(t) > 0.6 ? QColor(Qt::white) : PictureInk);
        const double lineHeight = numbers.height();
        const QPointF middle = square.center();
        painter.drawText(QRectF(square.left(), middle.y() - lineHeight, square.width(), lineHeight),
                         Qt::AlignHCenter | Qt::AlignBottom, QString::number(pair.S2, 'g', 3));
        painter.drawText(QRectF(square.left(), middle.y(), square.width(), lineHeight),
                         Qt::AlignHCenter | Qt::AlignTop,
                         QStringLiteral("± ") + QString::number(pair.S2Conf, 'g', 2));
    }
}

// A Morris point: filled where the output rises with the parameter on average, hollow where it
// falls, so that the sign mu_star hides shows.
void MorrisMarker(QPainter& painter, QPointF centre, double radius, bool rises, double pen) {
    // The hollow marker is filled with white rather than left unfilled, so that the error bar
    // painted beneath does not show through it. Brush and pen stay changed afterwards; callers set
    // their own before drawing text.
    painter.setBrush(rises ? QBrush(SobolFirstColor) : QBrush(Qt::white));
    painter.setPen(rises ? QPen(PictureInk, pen) : QPen(SobolFirstColor, 2.0 * pen));
    painter.drawEllipse(centre, radius, radius);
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
        // A line ends at whichever edge it meets first. With x up to 2 and y up to 0.5, ratio 1
        // stops at the top at (0.5, 0.5), while ratio 0.1 reaches the right edge at (2, 0.2).
        const double xEnd = std::min(scene.X().high, scene.Y().high / ratio);
        const QPointF end(scene.MapX(xEnd), scene.MapY(ratio * xEnd));
        painter.drawLine(QPointF(scene.MapX(0.0), scene.MapY(0.0)), end);
        const double width = metrics.horizontalAdvance(label) + scene.Px(6);
        // The label ends where its line ends, then is pushed back inside the plot, since the clip
        // would cut whatever sticks out. If the plot is narrower than the label, the outer max
        // lets the left edge win.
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
    // At least 3 pixels, so that filled and hollow markers can still be told apart in a small
    // picture.
    const double radius = std::max(3.0, scene.Px(6));
    for (std::size_t i = 0; i < chart.Parameters.size(); ++i) {
        const SensitivityChartParameter& p = chart.Parameters[i];
        const QPointF centre = scene.Point(i);
        painter.save();
        painter.setClipRect(plot);  // an interval reaching below 0 ends at the axis
        painter.setPen(QPen(PictureInk, scene.Px(1.6)));
        ErrorBar(painter, QPointF(scene.MapX(p.MuStar - p.MuStarConf), centre.y()),
                 QPointF(scene.MapX(p.MuStar + p.MuStarConf), centre.y()), radius * 1.6);
        // The clip must be gone before the marker and name are drawn: a point with sigma 0 lies on
        // the lower edge and would lose half its marker.
        painter.restore();
        // Painted after the error bar so as to cover its middle. A mu of exactly 0 counts as
        // rising, as the legend says.
        MorrisMarker(painter, centre, radius, p.Mu >= 0.0, scene.Px(1.2));
        painter.setBrush(Qt::NoBrush);
        // For a falling parameter the marker leaves a blue pen behind; without this the name would
        // be drawn in blue.
        painter.setPen(PictureInk);
        painter.drawText(
            QRectF(centre.x() + radius + scene.Px(4), centre.y() - radius - metrics.height(),
                   scene.Px(260), metrics.height()),
            Qt::AlignLeft | Qt::AlignBottom,
            p.Name + QStringLiteral("  μ ") + QString::number(p.Mu, 'g', 3).replace('-', u'−'));
    }

    // The legend of the markers beside the plot.
    const double left = plot.right() + scene.Px(24);
    double top = plot.top() + scene.Px(10);
    for (const bool rises : {true, false}) {
        MorrisMarker(painter, QPointF(left + radius, top + metrics.height() / 2.0), radius, rises,
                     scene.Px(1.2));
        painter.setBrush(Qt::NoBrush);
        painter.setPen(PictureInk);
        painter.drawText(QRectF(left + 2 * radius + scene.Px(8), top,
                                chart.Size.width() - left - 2 * radius, metrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         rises ? QStringLiteral("μ ≥ 0: rises") : QStringLiteral("μ < 0: falls"));
        top += metrics.height() + scene.Px(10);
    }
    DrawAxisTitles(scene, painter, QStringLiteral("μ* (mean of |elementary effects|)"),
                   QStringLiteral("σ (their standard deviation)"));
}

}  // namespace

QRect SensitivityPlotArea(QSize size, bool pairs) {
    const double scale = PictureScale(size);
    const auto px = [scale](double base) { return static_cast<int>(std::lround(base * scale)); };
    const int left = px(110);
    const int top = px(86);
    // With pairs, the bars and their legend keep to the left 56% of the width, and the last 170
    // units of that part are for the legend. At 800 x 600 and scale 1 the plot is 168 wide with
    // pairs and 500 without, and 422 high in both cases.
    const int right =
        pairs ? size.width() - static_cast<int>(std::round(size.width() * 0.56)) + px(170)
              : px(190);
    const int bottom = px(92);
    // The lower limit of 1 keeps the rectangle valid when the margins take up the whole picture.
    return QRect(left, top, std::max(1, size.width() - left - right),
                 std::max(1, size.height() - top - bottom));
}

QRectF SobolBarArea(const SensitivityChart& chart, std::size_t index, bool total) {
    // Each call builds a scene, which goes over all parameters to find the axis, so asking for
    // every bar in turn costs quadratic time.
    return ChartScene(chart).Bar(index, total);
}

QRectF SobolPairCell(const SensitivityChart& chart, std::size_t index) {
    // Needs no scene, as a cell's place depends on the picture size, the number of parameters and
    // the pair's two indices, not on any axis.
    return PairCell(chart, index);
}

QPointF MorrisPointPosition(const SensitivityChart& chart, std::size_t index) {
    return ChartScene(chart).Point(index);
}

void RenderSensitivityChart(const SensitivityChart& chart, QPainter& painter) {
    const ChartScene scene(chart);
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    // Must come first, as it paints over the whole picture area.
    painter.fillRect(QRect(QPoint(0, 0), chart.Size), Qt::white);
    DrawPictureHeading(painter, chart.Size, chart.Title, chart.Caption);
    if (chart.ChartKind != SensitivityChart::Kind::MorrisPlane) {
        DrawSobol(chart, scene, painter);
        DrawPairs(chart, scene, painter);
    } else {
        DrawMorris(chart, scene, painter);
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(PictureInk, 1));
    // Without this, a brush left over from the drawing would fill the frame and hide the plot.
    painter.setBrush(Qt::NoBrush);
    // The frame lies one pixel outside the plot on each side, so it covers nothing drawn within: a
    // plot over columns 110 to 609 gets its frame at 109 and 610.
    painter.drawRect(scene.Plot().adjusted(-1, -1, 0, 0));
    painter.restore();
}

}  // namespace orlimar
