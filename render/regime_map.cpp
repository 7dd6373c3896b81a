/*
 * Draws the regime map and tells where its points lie and which colours and legend entries they
 * get. The queries that take a map build a MapScene from it, which collects the distinct X, Y and
 * finite values and derives cells, markers and colours from those sorted lists, so a hit test
 * agrees with the drawing. RenderRegimeMap filters the texts, builds one scene and passes it to
 * DrawPoints, DrawAxes and DrawLegend in turn; these share one painter and set the pens, fonts and
 * hints they need on it.
 */
#include "render/regime_map.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include "model/correct_maths.h"
#include "render/axis_ticks.h"
#include "render/picture_style.h"
#include "render/save_file.h"

namespace orlimar {
namespace {

const QColor kInk = PictureInk;

// Qualitative colours that stay apart for the colour-blind (Okabe and Ito, then Tol's muted set),
// ordered so that neighbouring values differ in hue and lightness.
constexpr std::array<QColor, 12> kDiscretePalette{{
    {0, 114, 178},
    {230, 159, 0},
    {0, 158, 115},
    {204, 121, 167},
    {86, 180, 233},
    {213, 94, 0},
    {240, 228, 66},
    {51, 34, 136},
    {153, 153, 51},
    {136, 34, 85},
    {68, 170, 153},
    {170, 68, 153},
}};

// Viridis sampled at nine even steps; colours in between are interpolated linearly.
constexpr std::array<QColor, 9> kSequentialAnchors{{
    {0x44, 0x01, 0x54},
    {0x47, 0x2c, 0x7a},
    {0x3b, 0x51, 0x8b},
    {0x2c, 0x71, 0x8e},
    {0x21, 0x90, 0x8d},
    {0x27, 0xad, 0x81},
    {0x5c, 0xc8, 0x63},
    {0xaa, 0xdc, 0x32},
    {0xfd, 0xe7, 0x25},
}};

// Blends the two anchors around t: 0.3 gives position 2.4, so 40 % of the way from anchor 2 to
// anchor 3. A t that is not finite takes the middle colour. Capping low at 7 lets t = 1 blend
// fully into the last anchor instead of reading past the array.
QColor Sequential(double t) {
    t = std::clamp(std::isfinite(t) ? t : 0.5, 0.0, 1.0);
    const double position = t * static_cast<double>(kSequentialAnchors.size() - 1);
    const auto low = std::min(static_cast<std::size_t>(position), kSequentialAnchors.size() - 2);
    const double f = position - static_cast<double>(low);
    const QColor& a = kSequentialAnchors[low];
    const QColor& b = kSequentialAnchors[low + 1];
    const auto mix = [f](int u, int v) { return static_cast<int>(std::lround(u + (v - u) * f)); };
    return {mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue())};
}

QFont MapFont(double pixels, bool bold = false) {
    return PictureFont(pixels, bold);
}

// Ten significant digits hide the rounding noise of computed values: 0.1 + 0.2 reads 0.3.
QString ValueText(double value) {
    return QString::number(value, 'g', 10);
}

// Everything about the map that depends on its points and size but not on a painter.
class MapScene {
  public:
    // Keeps a reference to the map, so the map must outlive the scene and its points must not
    // change meanwhile: the lists, ranges and counts are taken here once and not refreshed.
    explicit MapScene(const RegimeMap& map)
        : map_(map), scale_(PictureScale(map.Size)), plot_(RegimeMapPlotArea(map.Size)) {
        for (const RegimeMapPoint& point : map.Points) {
            xs_.push_back(point.X);
            ys_.push_back(point.Y);
            if (point.PointState == RegimeMapPoint::State::Value) {
                // NaN is dropped here along with the infinities: it has no place in an ordering,
                // and std::sort needs one. Such a point counts as neither faulted nor empty.
                if (std::isfinite(point.Value)) {
                    values_.push_back(point.Value);  // infinities take the scale's ends
                }
            } else if (point.PointState == RegimeMapPoint::State::Faulted) {
                ++faulted_;
            } else {
                ++empty_;
            }
        }
        // std::unique drops equal neighbours, hence the sort first. The comparison is exact, so
        // coordinates that differ in their last bit make two columns or rows, even when their
        // labels read the same.
        for (auto* list : {&xs_, &ys_, &values_}) {
            std::sort(list->begin(), list->end());
            list->erase(std::unique(list->begin(), list->end()), list->end());
        }
        if (!map.Grid) {
            xRange_ = Padded(xs_);
            yRange_ = Padded(ys_);
        }
    }

    double Scale() const { return scale_; }
    double Px(double base) const { return base * scale_; }
    // At least one pixel, so that a thin line or gap survives on a small picture: at scale 0.25 a
    // base of 1 would round to 0.
    int IntPx(double base) const { return std::max(1, static_cast<int>(std::lround(Px(base)))); }
    const QRect& Plot() const { return plot_; }
    const std::vector<double>& Xs() const { return xs_; }
    const std::vector<double>& Ys() const { return ys_; }
    const std::vector<double>& Values() const { return values_; }
    const std::pair<double, double>& XRange() const { return xRange_; }
    const std::pair<double, double>& YRange() const { return yRange_; }
    int Faulted() const { return faulted_; }
    int Empty() const { return empty_; }

    // Pixel edges of the grid's columns (left to right) and rows (bottom to top).
    int ColumnEdge(std::size_t i) const {
        return plot_.left() + Share(i, xs_.size(), plot_.width());
    }
    // Pixel y grows downwards, so row 0 is measured up from the lower edge. That edge is top +
    // height, as QRect::bottom() lies one pixel higher.
    int RowEdge(std::size_t j) const {
        return plot_.top() + plot_.height() - Share(j, ys_.size(), plot_.height());
    }

    double MapX(double x) const { return Along(x, xRange_, plot_.left(), plot_.width()); }
    double MapY(double y) const {
        return plot_.top() + plot_.height() - Along(y, yRange_, 0, plot_.height());
    }
    double MarkerRadius() const { return std::max(3.0, Px(8.0)); }

    // On a grid the point's rank among the distinct coordinates picks its cell, whose upper edge
    // is the edge of the row after it. Elsewhere the box is centred on the mapped point, which
    // DrawPoints relies on when it takes the box's centre and half width for the hatching.
    QRectF PointArea(const RegimeMapPoint& point) const {
        if (map_.Grid) {
            const auto i = Index(xs_, point.X);
            const auto j = Index(ys_, point.Y);
            return QRectF(QPointF(ColumnEdge(i), RowEdge(j + 1)),
                          QPointF(ColumnEdge(i + 1), RowEdge(j)));
        }
        const double r = MarkerRadius();
        return {MapX(point.X) - r, MapY(point.Y) - r, 2 * r, 2 * r};
    }

    // Where a value sits on a continuous scale, 0 at its low end and 1 at its high end; the
    // scale spans the finite values, and inf and -inf sit at its ends.
    double Position(double value) const {
        // The infinities are settled before any arithmetic, since they would turn the quotient
        // below into an infinity or NaN.
        if (std::isinf(value)) {
            return value > 0.0 ? 1.0 : 0.0;
        }
        if (values_.empty()) {
            return 0.5;
        }
        double low = values_.front();
        double high = values_.back();
        if (map_.Log) {
            value = cr::Log10(value);
            low = cr::Log10(low);
            high = cr::Log10(high);
        }
        // With values from 2 to 10, 4 sits at 0.25; on a log scale from 1 to 1000, 10 sits at 1/3.
        // A single distinct value has no span and takes the middle. A finite value outside the
        // range falls outside 0 to 1, which Sequential clamps.
        return high > low ? (value - low) / (high - low) : 0.5;
    }

    // A discrete colour follows the value's rank, not the value: 3, 5 and 9 take palette entries
    // 0, 1 and 2. Adding a 4 to the map therefore shifts the colours of 5 and 9.
    QColor Color(double value) const {
        if (map_.Discrete) {
            const auto at = Index(values_, value);
            return MapDiscreteColor(at);
        }
        return Sequential(Position(value));
    }

    std::vector<RegimeMapLegendEntry> Legend() const {
        std::vector<RegimeMapLegendEntry> entries;
        if (map_.Discrete) {
            for (const double value : values_) {
                entries.push_back(
                    {ValueText(value), {}, RegimeMapPoint::State::Value, Color(value)});
            }
        }
        if (faulted_ > 0) {
            entries.push_back({QStringLiteral("faulted (%1)").arg(faulted_),
                               {},
                               RegimeMapPoint::State::Faulted,
                               MapFaultedFill});
        }
        if (empty_ > 0) {
            entries.push_back({QStringLiteral("no value (%1)").arg(empty_),
                               {},
                               RegimeMapPoint::State::Empty,
                               Qt::white});
        }
        // Discrete entries fill the legend from the top; under a colour bar the others sit at
        // the bottom.
        const int count = static_cast<int>(entries.size());
        // Rows shrink so that a long legend stays beside the plot. At 800 x 600 there are 507 -
        // 120 = 387 pixels: 2 entries keep the full 32, while 20 entries get 19 each and swatches
        // of 15.
        const int rowHeight =
            count == 0 ? 0 : std::min(IntPx(32), (plot_.bottom() - LegendTop()) / count);
        const int swatch = std::max(4, std::min(IntPx(22), rowHeight - 4));
        // Under a colour bar the last row ends level with the plot. At 800 x 600 two entries start
        // at 508 - 64 = 444, and the first swatch, centred in its row, at 449.
        int top = map_.Discrete ? LegendTop() : plot_.bottom() + 1 - count * rowHeight;
        for (RegimeMapLegendEntry& entry : entries) {
            entry.Swatch = QRect(LegendLeft(), top + (rowHeight - swatch) / 2, swatch, swatch);
            top += rowHeight;
        }
        return entries;
    }

    int LegendLeft() const { return plot_.right() + IntPx(34); }
    int LegendTop() const { return plot_.top() + IntPx(34); }

    // The colour bar of a continuous map, above the other legend entries.
    QRect ColorBar(const std::vector<RegimeMapLegendEntry>& legend) const {
        // Reads the first swatch's position, so the legend must come from Legend(), which sets it.
        // A first swatch at 449 ends the bar at 431 at scale 1.
        const int bottom =
            legend.empty() ? plot_.bottom() : legend.front().Swatch.top() - IntPx(18);
        return QRect(QPoint(LegendLeft(), LegendTop()), QPoint(LegendLeft() + IntPx(24), bottom));
    }

  private:
    // Widens the range by 6 % of the span at each end, which keeps the outermost markers off the
    // frame. When all points share one coordinate there is no span, and half a unit is added
    // instead: 3 gives 2.5 to 3.5.
    static std::pair<double, double> Padded(const std::vector<double>& sorted) {
        const double span = sorted.back() - sorted.front();
        const double margin = span > 0.0 ? 0.06 * span : 0.5;
        return {sorted.front() - margin, sorted.back() + margin};
    }
    // Rounds each edge from the full length rather than adding up rounded widths, so the cells
    // meet without gaps and fill the plot exactly. Three columns over 475 pixels have edges 0,
    // 158, 317 and 475.
    static int Share(std::size_t k, std::size_t n, int length) {
        return n == 0 ? 0 : static_cast<int>(std::lround(static_cast<double>(k) * length / n));
    }
    static double Along(double v, const std::pair<double, double>& range, double start,
                        double length) {
        const double span = range.second - range.first;
        return start + (span > 0.0 ? (v - range.first) / span * length : length / 2);
    }
    // Exact for a value in the list. One that is missing gets the index of the next larger entry,
    // and one above them all gets the list's size.
    static std::size_t Index(const std::vector<double>& sorted, double value) {
        return static_cast<std::size_t>(std::lower_bound(sorted.begin(), sorted.end(), value) -
                                        sorted.begin());
    }

    const RegimeMap& map_;
    double scale_;
    QRect plot_;
    // These three lists are ascending and free of duplicates, which Index, front() as minimum and
    // back() as maximum depend on.
    std::vector<double> xs_;
    std::vector<double> ys_;
    std::vector<double> values_;
    // Set from the points on a scattered map; a grid map keeps 0 to 1, as its cells are placed by
    // rank.
    std::pair<double, double> xRange_{0.0, 1.0};
    std::pair<double, double> yRange_{0.0, 1.0};
    int faulted_ = 0;
    int empty_ = 0;
};

// Diagonal hatching over a rectangle, on the lines x + y = k * spacing so that neighbouring cells
// continue each other's lines.
void HatchRect(QPainter& painter, const QRect& rect, double spacing) {
    const double left = rect.left();
    const double right = rect.left() + rect.width();
    const double top = rect.top();
    const double bottom = rect.top() + rect.height();
    // Counting k from the picture's origin, not from the rectangle, is what lines up neighbouring
    // cells. The line x + y = c crosses the rectangle between x = c - bottom and x = c - top, cut
    // to its sides. For a 20 x 10 rectangle at the origin and spacing 9, c = 18 runs from (8, 10)
    // to (18, 0). A line that merely touches a corner has x1 = x2 and is skipped.
    for (double k = std::ceil((left + top) / spacing); k * spacing <= right + bottom; k += 1.0) {
        const double c = k * spacing;
        const double x1 = std::max(left, c - bottom);
        const double x2 = std::min(right, c - top);
        if (x1 < x2) {
            painter.drawLine(QPointF(x1, c - x1), QPointF(x2, c - x2));
        }
    }
}

// Draws the chords that lines x + y = k * spacing cut from the circle. The foot is the point of
// the line nearest the centre, and Pythagoras gives half the chord, divided by the root of 2 to
// split it over x and y. With the centre at the origin, radius 10 and c = 12, the foot is (6, 6),
// the distance 8.49 and half 3.74, so one end is (2.26, 9.74), on the circle.
void HatchCircle(QPainter& painter, QPointF centre, double radius, double spacing) {
    const double c0 = centre.x() + centre.y();
    for (double k = std::ceil((c0 - radius * M_SQRT2) / spacing);
         k * spacing <= c0 + radius * M_SQRT2; k += 1.0) {
        const double offset = (k * spacing - c0) / 2.0;  // along (1, 1)
        const double distance = std::fabs(offset) * M_SQRT2;
        // The loop's bounds admit lines that just touch the circle; skipping them also keeps the
        // square root's argument positive.
        if (distance >= radius) {
            continue;
        }
        const double half = std::sqrt(radius * radius - distance * distance) / M_SQRT2;
        const QPointF foot = centre + QPointF(offset, offset);
        painter.drawLine(foot + QPointF(-half, half), foot + QPointF(half, -half));
    }
}

void DrawPoints(const RegimeMap& map, const MapScene& scene, QPainter& painter) {
    const QPen hatchPen(MapFaultedHatch, scene.IntPx(2), Qt::SolidLine, Qt::FlatCap);
    const double spacing = scene.Px(9);
    for (const RegimeMapPoint& point : map.Points) {
        const QRectF area = scene.PointArea(point);
        const bool faulted = point.PointState == RegimeMapPoint::State::Faulted;
        const QColor fill = faulted ? MapFaultedFill
                            : point.PointState == RegimeMapPoint::State::Value
                                ? scene.Color(point.Value)
                                : QColor(Qt::white);
        if (map.Grid) {
            const QRect cell = area.toRect();
            // Cell edges are whole pixels, so filling without antialiasing makes neighbours meet
            // sharply, with no blended seam.
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.fillRect(cell, fill);
            if (faulted) {
                painter.save();
                painter.setClipRect(cell);
                painter.setPen(hatchPen);
                HatchRect(painter, cell, spacing);
                painter.restore();
            }
            continue;
        }
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(area);
        if (faulted) {
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.setPen(hatchPen);
            // Hatching comes after the fill and before the outline, which then covers the ends of
            // the chords. The lines stand closer than in a cell, 6 units instead of 9, because a
            // marker is normally 16 across and would otherwise show just one or two.
            HatchCircle(painter, area.center(), area.width() / 2 - scene.Px(1), spacing / 1.5);
            painter.setRenderHint(QPainter::Antialiasing, true);
        }
        painter.setPen(QPen(kInk, scene.Px(1.2)));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(area);
    }
    // Both the grid branch and an empty list can leave the hint as something else, so it is set
    // once more for what follows.
    painter.setRenderHint(QPainter::Antialiasing, true);
}

// Labels of a grid axis: every value, or every k-th when they would overlap.
std::size_t LabelStride(double labelExtent, double cellExtent) {
    // Labels 40 pixels wide on cells of 15 give a stride of ceil(2.67) = 3. The result must be at
    // least 1, since TicksAlong adds it to its index and would loop for ever on 0.
    return cellExtent <= 0.0
               ? 1
               : std::max<std::size_t>(
                     1, static_cast<std::size_t>(std::ceil(labelExtent / cellExtent)));
}

struct AxisTick {
    double position;  // pixel along the axis
    QString label;
};

// The ticks of the x axis (horizontal) or the y axis: on a grid one per column or row, every k-th
// labelled when labels would overlap; on a scattered map round numbers.
std::vector<AxisTick> TicksAlong(const RegimeMap& map, const MapScene& scene, bool horizontal,
                                 const QFontMetrics& metrics) {
    std::vector<AxisTick> ticks;
    if (map.Grid) {
        const std::vector<double>& values = horizontal ? scene.Xs() : scene.Ys();
        const auto edge = [&](std::size_t k) {
            return horizontal ? scene.ColumnEdge(k) : scene.RowEdge(k);
        };
        // Labels of the y axis are stacked, so their height decides the stride; those of the x
        // axis stand side by side, so the widest one does. The few extra units are the space
        // between two labels.
        double labelExtent = metrics.height() + scene.Px(4);
        if (horizontal) {
            int widest = 0;
            for (const double value : values) {
                widest = std::max(widest, metrics.horizontalAdvance(ValueText(value)));
            }
            labelExtent = widest + scene.Px(12);
        }
        const int length = horizontal ? scene.Plot().width() : scene.Plot().height();
        const std::size_t stride = LabelStride(
            labelExtent, static_cast<double>(length) / static_cast<double>(values.size()));
        // Starts at the lowest value and skips whole columns or rows: a skipped one gets neither
        // label nor tick mark. The tick stands in the middle of its cell, and dividing by 2.0
        // keeps half pixels, as 0 and 95 give 47.5.
        for (std::size_t i = 0; i < values.size(); i += stride) {
            ticks.push_back({(edge(i) + edge(i + 1)) / 2.0, ValueText(values[i])});
        }
        return ticks;
    }
    const auto [low, high] = horizontal ? scene.XRange() : scene.YRange();
    const Ticks spacing = TicksFor(low, high);
    for (const double value : Multiples(low, high, spacing.major)) {
        // A fixed number of decimals keeps the labels of one axis alike, such as 0.5 and 1.0
        // rather than 0.5 and 1.
        ticks.push_back({horizontal ? scene.MapX(value) : scene.MapY(value),
                         QString::number(value, 'f', spacing.decimals)});
    }
    return ticks;
}

void DrawAxes(const RegimeMap& map, const MapScene& scene, QPainter& painter) {
    const QRect& plot = scene.Plot();
    const int tick = scene.IntPx(7);
    const int gap = scene.IntPx(5);
    painter.setFont(MapFont(scene.Px(15)));
    const QFontMetrics metrics(painter.font());
    painter.setPen(QPen(kInk, scene.IntPx(1)));
    const int below = plot.top() + plot.height();
    for (const AxisTick& t : TicksAlong(map, scene, true, metrics)) {
        painter.drawLine(QPointF(t.position, below), QPointF(t.position, below + tick));
        // The box is far wider than the usual label and centred on the tick, so that centring the
        // text in it centres the label under the tick.
        const QRectF box(t.position - scene.Px(100), below + tick + gap, scene.Px(200),
                         metrics.height());
        painter.drawText(box, Qt::AlignHCenter | Qt::AlignTop, t.label);
    }
    for (const AxisTick& t : TicksAlong(map, scene, false, metrics)) {
        painter.drawLine(QPointF(plot.left() - tick, t.position), QPointF(plot.left(), t.position));
        const QRectF box(0, t.position - metrics.height() / 2.0, plot.left() - tick - gap,
                         metrics.height());
        painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, t.label);
    }

    painter.setFont(MapFont(scene.Px(18)));
    const QFontMetrics titleMetrics(painter.font());
    painter.drawText(QRectF(plot.left(), below + tick + gap + metrics.height() + scene.Px(8),
                            plot.width(), titleMetrics.height()),
                     Qt::AlignHCenter | Qt::AlignTop, map.XName);
    painter.save();
    // After the quarter turn, x runs up the picture and y to the right. The box, centred on the
    // new origin, thus spans the plot's height and starts 10 units from the picture's left side.
    // The restore below undoes the turn for later drawing.
    painter.translate(scene.Px(10), plot.center().y());
    painter.rotate(-90);
    painter.drawText(QRectF(-plot.height() / 2.0, 0, plot.height(), titleMetrics.height()),
                     Qt::AlignHCenter | Qt::AlignTop, map.YName);
    painter.restore();
}

void DrawSwatch(QPainter& painter, const MapScene& scene, const RegimeMapLegendEntry& entry) {
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(entry.Swatch, entry.Color);
    if (entry.Kind == RegimeMapPoint::State::Faulted) {
        painter.save();
        painter.setClipRect(entry.Swatch);
        painter.setPen(QPen(MapFaultedHatch, scene.IntPx(2), Qt::SolidLine, Qt::FlatCap));
        HatchRect(painter, entry.Swatch, scene.Px(9));
        painter.restore();
    }
    painter.setPen(QPen(kInk, 1));
    painter.setBrush(Qt::NoBrush);
    // A one-pixel outline drawn by drawRect reaches one pixel beyond the rectangle's right and
    // bottom; taking one off keeps the frame on the swatch.
    painter.drawRect(entry.Swatch.adjusted(0, 0, -1, -1));
    painter.setRenderHint(QPainter::Antialiasing, true);
}

// Tick values of a continuous colour bar: decades on a log scale (or its two ends when it spans
// less than one), round numbers on a linear one.
std::vector<double> ColorBarTicks(const RegimeMap& map, double low, double high) {
    std::vector<double> ticks;
    if (map.Log) {
        // The exponents of the powers of ten inside the range: 0.03 to 500 has logarithms -1.52
        // and 2.70, so the ticks are 0.1, 1, 10 and 100.
        for (double e = std::ceil(cr::Log10(low)); e <= std::floor(cr::Log10(high)); e += 1.0) {
            ticks.push_back(cr::Pow(10.0, e));
        }
        // The count of powers of ten decides, not the span: 20 to 500 holds just 100, and one tick
        // would not show the scale, so the ends 20 and 500 replace it.
        if (ticks.size() < 2) {
            ticks = {low, high};
        }
        return ticks;
    }
    // A single distinct value has no range to divide; its one tick lands in the middle of the bar,
    // where Position puts it.
    if (!(high > low)) {
        return {low};
    }
    return Multiples(low, high, TicksFor(low, high).major);
}

void DrawLegend(const RegimeMap& map, const MapScene& scene, QPainter& painter) {
    const QRect& plot = scene.Plot();
    const int left = scene.LegendLeft();
    const int width = map.Size.width() - left - scene.IntPx(6);
    painter.setPen(kInk);
    painter.setFont(MapFont(scene.Px(17), true));
    const QFontMetrics headingMetrics(painter.font());
    painter.drawText(QRect(left, plot.top(), width, headingMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     headingMetrics.elidedText(map.ValueName, Qt::ElideRight, width));

    painter.setFont(MapFont(scene.Px(15)));
    const QFontMetrics metrics(painter.font());
    // Laid out before the colour bar, which takes the space left above these entries.
    const std::vector<RegimeMapLegendEntry> legend = scene.Legend();
    for (const RegimeMapLegendEntry& entry : legend) {
        DrawSwatch(painter, scene, entry);
        const int textLeft = entry.Swatch.right() + scene.IntPx(10);
        painter.setPen(kInk);
        painter.drawText(QRect(textLeft, entry.Swatch.center().y() - metrics.height() / 2,
                               map.Size.width() - textLeft, metrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, entry.Label);
    }
    // A discrete map has been explained by its swatches, and without a finite value there are no
    // ends for a scale, nor a front() or back() to read below.
    if (map.Discrete || scene.Values().empty()) {
        return;
    }

    const QRect bar = scene.ColorBar(legend);
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (int y = bar.top(); y <= bar.bottom(); ++y) {
        // Dividing by the height less one gives the bottom row exactly 0 and the top row exactly
        // 1. The ticks below use the same formula in reverse, so each stands beside the colour its
        // value has on the map.
        const double t = bar.height() > 1 ? static_cast<double>(bar.bottom() - y) /
                                                static_cast<double>(bar.height() - 1)
                                          : 0.5;
        painter.fillRect(QRect(bar.left(), y, bar.width(), 1), Sequential(t));
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(kInk, 1));
    painter.drawRect(bar.adjusted(0, 0, -1, -1));
    const double low = scene.Values().front();
    const double high = scene.Values().back();
    for (const double value : ColorBarTicks(map, low, high)) {
        const double y = bar.bottom() - scene.Position(value) * (bar.height() - 1);
        painter.drawLine(QPointF(bar.right() + 1, y), QPointF(bar.right() + scene.Px(6), y));
        painter.drawText(QRectF(bar.right() + scene.Px(10), y - metrics.height() / 2.0,
                                map.Size.width() - bar.right(), metrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, QString::number(value, 'g', 4));
    }
}

}  // namespace

QColor MapDiscreteColor(std::size_t index) {
    // The colours repeat after twelve: index 12 looks like index 0.
    return kDiscretePalette[index % kDiscretePalette.size()];
}

// Sets aside room for the axes, heading and legend, and the plot takes the rest: 800 x 600 leaves
// 475 x 422 at (110, 86). The margins follow the smaller ratio, so extra width goes to the plot:
// 1200 x 600 leaves 875 x 422.
QRect RegimeMapPlotArea(QSize size) {
    const double scale = PictureScale(size);
    const auto px = [scale](double base) { return static_cast<int>(std::lround(base * scale)); };
    const int left = px(110);
    const int top = px(86);
    const int right = px(215);
    const int bottom = px(92);
    return QRect(left, top, std::max(1, size.width() - left - right),
                 std::max(1, size.height() - top - bottom));
}

// Sorts the whole map's coordinates for one answer, so a loop over points should use
// RegimeMapPointAreas, which builds a single scene. An index out of range throws std::out_of_range
// from at().
QRectF RegimeMapPointArea(const RegimeMap& map, std::size_t index) {
    return MapScene(map).PointArea(map.Points.at(index));
}

std::vector<QRectF> RegimeMapPointAreas(const RegimeMap& map) {
    const MapScene scene(map);
    std::vector<QRectF> areas;
    areas.reserve(map.Points.size());
    for (const RegimeMapPoint& point : map.Points) {
        areas.push_back(scene.PointArea(point));
    }
    return areas;
}

QColor RegimeMapColor(const RegimeMap& map, double value) {
    return MapScene(map).Color(value);
}

std::vector<RegimeMapLegendEntry> RegimeMapLegend(const RegimeMap& map) {
    return MapScene(map).Legend();
}

void RenderRegimeMap(const RegimeMap& given, QPainter& painter) {
    // Copied because the texts are filtered in place; the scene then refers to this copy, which
    // lives until the painting is done.
    RegimeMap map = given;
    for (QString* text : {&map.Title, &map.Caption, &map.XName, &map.YName, &map.ValueName}) {
        *text = VisibleText(*text);
    }
    const MapScene scene(map);
    const QRect& plot = scene.Plot();
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.fillRect(QRect(QPoint(0, 0), map.Size), Qt::white);

    DrawPictureHeading(painter, map.Size, map.Title, map.Caption);

    // Points go first, so that the frame and the axes lie over any marker that reaches the plot's
    // edge.
    DrawPoints(map, scene, painter);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(kInk, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(plot.adjusted(-1, -1, 0, 0));  // just outside the cells
    painter.setRenderHint(QPainter::Antialiasing, true);
    DrawAxes(map, scene, painter);
    DrawLegend(map, scene, painter);
    painter.restore();
}

}  // namespace orlimar
