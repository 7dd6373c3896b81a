/*
 * Computes the layout of an orbit diagram, paints it, and answers where its parts lie. An
 * OrbitScene turns the diagram into axis ranges, frames, period colours and legend rows; the
 * drawing helpers read these and hold no layout of their own. The query functions build the same
 * scene from the same diagram, so their answers follow the painted picture. Rendering goes from
 * back to front: background and heading, boundaries, dots, exponents, then axes and legend.
 */
#include "render/orbit_diagram.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include "render/axis_ticks.h"
#include "render/picture_style.h"
#include "render/regime_map.h"
#include "render/save_file.h"

namespace orlimar {
namespace {

const QColor kInk = PictureInk;

// Periods beyond this many share the last colour and legend entry.
constexpr std::size_t kMaxPeriodEntries = 12;

// The constructor does the whole layout and the methods only read it, so a scene can be shared by
// the drawing steps. It keeps a reference to the diagram, which must outlive it and stay unchanged
// while it is in use.
class OrbitScene {
  public:
    // The steps depend on each other: ranges come first, then the split between plot and panel,
    // and last the left edge, because the label widths follow from the ranges.
    explicit OrbitScene(const OrbitDiagram& diagram)
        : diagram_(diagram),
          scale_(PictureScale(diagram.Size)),
          plot_(RegimeMapPlotArea(diagram.Size)) {
        // Boundaries and exponents widen the x range along with the dots, so a boundary outside
        // the scanned values is still in the picture.
        std::vector<double> xs = diagram.Boundaries;
        std::vector<double> ys;
        for (const OrbitDot& dot : diagram.Dots) {
            xs.push_back(dot.X);
            // A faulted run counts for the x range and the legend's total, but its Y is unused and
            // must not stretch the y range.
            if (dot.DotKind == OrbitDot::Kind::Faulted) {
                ++faulted_;
                continue;
            }
            unsettled_ += dot.DotKind == OrbitDot::Kind::Unsettled ? 1 : 0;
            if (dot.DotKind == OrbitDot::Kind::Settled) {
                periods_.push_back(dot.Period);
                unstable_ += dot.Unstable ? 1 : 0;
            }
            // One NaN or infinity would spoil the range, so such a Y is left out; the run still
            // counts in the legend's totals.
            if (std::isfinite(dot.Y)) {
                ys.push_back(dot.Y);
            }
        }
        // The panel always shows zero: whether an exponent is above it is what the panel is for.
        std::vector<double> exponents{0.0};
        for (const OrbitExponent& exponent : diagram.Exponents) {
            xs.push_back(exponent.X);
            if (std::isfinite(exponent.Value)) {
                exponents.push_back(exponent.Value);
            }
        }
        // Sorting and removing duplicates makes a period's index its colour number: runs of
        // periods 4, 1, 2, 4 give 1, 2, 4, and period 4 takes the third colour.
        std::sort(periods_.begin(), periods_.end());
        periods_.erase(std::unique(periods_.begin(), periods_.end()), periods_.end());
        xRange_ = Padded(xs, 0.03);
        yRange_ = Padded(ys, 0.06);
        exponentRange_ = Padded(exponents, 0.08);
        // The gap comes off first and the rest is split 70 to 30. At scale 1 a height of 422 loses
        // 22 to the gap, leaving 280 for the plot and 120 for the panel, whose lower edge is where
        // the undivided plot ended.
        if (!diagram.Exponents.empty()) {
            const int whole = plot_.height();
            const int gap = IntPx(22);
            const int panel = static_cast<int>(std::lround(0.3 * (whole - gap)));
            plot_.setHeight(std::max(1, whole - gap - panel));
            panel_ = QRect(plot_.left(), plot_.top() + whole - panel, plot_.width(), panel);
        }
        // The plot gives up width on the left where the widest y label would not fit between the
        // axis's name and its ticks; a picture whose labels fit keeps the map's plot area.
        const QFontMetrics metrics(LabelFont());
        std::vector<std::pair<double, QString>> labels = LabelsOf(yRange_);
        // Both frames share one left edge so that their x axes line up, hence the widest label of
        // either one decides.
        if (HasPanel()) {
            const std::vector<std::pair<double, QString>> more = LabelsOf(exponentRange_);
            labels.insert(labels.end(), more.begin(), more.end());
        }
        int widest = 0;
        for (const auto& [value, text] : labels) {
            widest = std::max(widest, metrics.horizontalAdvance(text));
        }
        // This adds up, from the picture's left edge, what DrawFrame places there: the turned
        // name, a gap, the label, a gap and the tick. At scale 1, with a name 22 high and a label
        // 40 wide, it is 10 + 22 + 5 + 40 + 5 + 7 = 89. A change to either place needs the same
        // change in the other.
        const int needed = NameLeft() + QFontMetrics(NameFont()).height() + LabelGap() + widest +
                           LabelGap() + TickLength();
        // (Labels too wide for any room, of reals far beyond the model's, still leave a plot.)
        plot_.setLeft(std::clamp(needed, plot_.left(), std::max(plot_.left(), plot_.right() / 2)));
        // Moving only the left edge leaves the right one in place, so the legend does not shift.
        if (HasPanel()) {
            panel_.setLeft(plot_.left());
        }
    }

    double Px(double base) const { return base * scale_; }
    // The minimum of 1 keeps lines, gaps and ticks from vanishing in small pictures, and a pen of
    // width 0 would be drawn as a hairline that ignores scaling.
    int IntPx(double base) const { return std::max(1, static_cast<int>(std::lround(Px(base)))); }
    const QRect& Plot() const { return plot_; }
    QFont LabelFont() const { return PictureFont(Px(15)); }
    QFont NameFont() const { return PictureFont(Px(18)); }
    int TickLength() const { return IntPx(7); }
    int LabelGap() const { return IntPx(5); }
    int NameLeft() const { return static_cast<int>(std::ceil(Px(10))); }

    // A y axis's ticks over `range` and their labels.
    static std::vector<std::pair<double, QString>> LabelsOf(
        const std::pair<double, double>& range) {
        const Ticks ticks = TicksFor(range.first, range.second);
        std::vector<std::pair<double, QString>> labels;
        for (const double value : Multiples(range.first, range.second, ticks.major)) {
            labels.emplace_back(value, QString::number(value, 'f', ticks.decimals));
        }
        return labels;
    }
    const std::pair<double, double>& XRange() const { return xRange_; }
    const std::pair<double, double>& YRange() const { return yRange_; }
    const std::pair<double, double>& ExponentRange() const { return exponentRange_; }
    bool HasPanel() const { return !diagram_.Exponents.empty(); }
    const QRect& Panel() const { return panel_; }
    // The lowest frame of the picture, whose x axis carries the labels.
    const QRect& Lowest() const { return HasPanel() ? panel_ : plot_; }

    // Panel and plot have the same left edge and width, so this one mapping serves both.
    double MapX(double x) const { return plot_.left() + Along(x, xRange_) * plot_.width(); }
    // The lower edge is top plus height, because QRect's bottom() is one pixel less. The low end
    // of the range lands on that edge and the high end on the top.
    double MapY(double y) const {
        return plot_.top() + plot_.height() - Along(y, yRange_) * plot_.height();
    }
    // Without exponents the panel is an empty rectangle at the origin, and the result is 0.
    double MapExponent(double value) const {
        return panel_.top() + panel_.height() - Along(value, exponentRange_) * panel_.height();
    }
    double DotRadius() const { return std::max(1.5, Px(2.6)); }
    // An unstable cycle's ring: as wide as a dot, its inside left clear.
    double RingWidth() const { return std::max(1.0, Px(1.6)); }
    // A pen straddles its path, so half its width is added. At scale 1 the path has radius 2.6 +
    // 0.8 = 3.4 and the stroke covers 2.6 to 4.2, which leaves a dot's area clear.
    double RingRadius() const { return DotRadius() + RingWidth() / 2.0; }
    double MarkHeight() const { return std::max(5.0, Px(10.0)); }

    // A fault's centre is half a mark height above the lower edge, matching the triangle from
    // FaultMark.
    QPointF Centre(const OrbitDot& dot) const {
        if (dot.DotKind == OrbitDot::Kind::Faulted) {
            return {MapX(dot.X), plot_.top() + plot_.height() - MarkHeight() / 2.0};
        }
        return {MapX(dot.X), MapY(dot.Y)};
    }

    // The period's index in the sorted list picks the colour, capped at 11, so with 14 distinct
    // periods the last three share one. A period that no settled dot has gets the colour of the
    // next larger one listed.
    QColor PeriodColor(std::int64_t period) const {
        const auto at = static_cast<std::size_t>(
            std::lower_bound(periods_.begin(), periods_.end(), period) - periods_.begin());
        return MapDiscreteColor(std::min(at, kMaxPeriodEntries - 1));
    }

    QColor Color(const OrbitDot& dot) const {
        switch (dot.DotKind) {
            case OrbitDot::Kind::Settled:
                return PeriodColor(dot.Period);
            case OrbitDot::Kind::Unsettled:
                return OrbitUnsettledColor;
            case OrbitDot::Kind::Faulted:
                break;
        }
        return OrbitFaultColor;
    }

    // A triangle standing on the x axis at the run's value.
    QPolygonF FaultMark(double x) const {
        const double bottom = plot_.top() + plot_.height();
        const double h = MarkHeight();
        return QPolygonF(
            {QPointF(x - h * 0.6, bottom), QPointF(x + h * 0.6, bottom), QPointF(x, bottom - h)});
    }

    // Entries are gathered first and placed afterwards, because the row height depends on how many
    // there are.
    std::vector<OrbitLegendEntry> Legend() const {
        using Kind = OrbitLegendEntry::Kind;
        std::vector<OrbitLegendEntry> entries;
        for (std::size_t i = 0; i < periods_.size() && i < kMaxPeriodEntries; ++i) {
            // Only the twelfth entry can stand for a group, and only if more periods follow. With
            // exactly 12 periods it names its own; with 14 it reads as "at least" the twelfth
            // smallest.
            const bool grouped = i + 1 == kMaxPeriodEntries && periods_.size() > kMaxPeriodEntries;
            entries.push_back({(grouped ? QStringLiteral("%1 \u2265 %2") : QStringLiteral("%1 %2"))
                                   .arg(diagram_.PeriodName)
                                   .arg(periods_[i]),
                               {},
                               Kind::Period,
                               PeriodColor(periods_[i])});
        }
        if (unstable_ > 0) {
            entries.push_back({QStringLiteral("unstable cycle"), {}, Kind::Unstable, kInk});
        }
        if (unsettled_ > 0) {
            entries.push_back(
                {QStringLiteral("not settled"), {}, Kind::Unsettled, OrbitUnsettledColor});
        }
        if (faulted_ > 0) {
            entries.push_back(
                {QStringLiteral("faulted (%1)").arg(faulted_), {}, Kind::Faulted, OrbitFaultColor});
        }
        if (!diagram_.Boundaries.empty()) {
            entries.push_back({QStringLiteral("boundary"), {}, Kind::Boundary, OrbitBoundaryColor});
        }
        // The first row starts below the room that DrawLegend uses for its heading.
        const int top = plot_.top() + IntPx(34);
        const int count = static_cast<int>(entries.size());
        // Rows shrink to fit the upper plot, which is shorter when there is a panel: 240 pixels
        // for 10 entries give rows of 24 instead of 32 at scale 1. The test for zero avoids a
        // division by zero.
        const int rowHeight = count == 0 ? 0 : std::min(IntPx(32), (plot_.bottom() - top) / count);
        // The swatch stays 4 pixels smaller than its row so that neighbours do not touch, but is
        // at least 4 itself. A row of 24 gives 20, a row of 32 the full 22.
        const int swatch = std::max(4, std::min(IntPx(22), rowHeight - 4));
        int y = top;
        for (OrbitLegendEntry& entry : entries) {
            entry.Swatch = QRect(LegendLeft(), y + (rowHeight - swatch) / 2, swatch, swatch);
            y += rowHeight;
        }
        return entries;
    }

    int LegendLeft() const { return plot_.right() + IntPx(34); }

  private:
    // Widens the values' extent by a share of it on each side: 2 to 12 with a share of 0.03
    // becomes 1.7 to 12.3. Equal values have no extent, so the margin is a tenth of their size or
    // at least 0.5: a lone 20 gives 18 to 22, a lone 0 gives -0.5 to 0.5. No values give 0 to 1.
    static std::pair<double, double> Padded(std::vector<double> values, double share) {
        if (values.empty()) {
            return {0.0, 1.0};
        }
        const auto [low, high] = std::minmax_element(values.begin(), values.end());
        const double span = *high - *low;
        const double margin = span > 0.0 ? share * span : std::max(0.5, std::fabs(*low) * 0.1);
        return {*low - margin, *high + margin};
    }
    // The fraction is not clamped, so a value outside the range maps outside the frame. A range
    // without extent puts everything in the middle instead of dividing by zero.
    static double Along(double v, const std::pair<double, double>& range) {
        const double span = range.second - range.first;
        return span > 0.0 ? (v - range.first) / span : 0.5;
    }

    const OrbitDiagram& diagram_;
    double scale_;
    QRect plot_;
    // Sorted and without duplicates, as the binary search in PeriodColor requires; settled runs
    // only.
    std::vector<std::int64_t> periods_;
    std::pair<double, double> xRange_{0.0, 1.0};
    std::pair<double, double> yRange_{0.0, 1.0};
    std::pair<double, double> exponentRange_{0.0, 1.0};
    // Stays empty without exponents, which DrawBoundaries relies on to skip it.
    QRect panel_;
    int unstable_ = 0;
    int unsettled_ = 0;
    int faulted_ = 0;
};

void DrawDots(const OrbitDiagram& diagram, const OrbitScene& scene, QPainter& painter) {
    const QRect& plot = scene.Plot();
    painter.save();
    // Dots near the edge are cut at the frame; the restore at the end lifts the clip again, or it
    // would hide the axes' labels.
    painter.setClipRect(plot);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    const double r = scene.DotRadius();
    const QPen ring(Qt::black, scene.RingWidth());
    // Grey tails first, so that the cycles stay visible where they meet.
    for (const OrbitDot::Kind kind : {OrbitDot::Kind::Unsettled, OrbitDot::Kind::Settled}) {
        for (const OrbitDot& dot : diagram.Dots) {
            if (dot.DotKind != kind || !std::isfinite(dot.Y)) {
                continue;
            }
            // The flag is heeded for settled runs only, as in the count behind the legend's entry.
            if (dot.Unstable && kind == OrbitDot::Kind::Settled) {
                // A ring leaves what lies under it visible, and its centre shows it is hollow.
                QPen pen = ring;
                pen.setColor(scene.Color(dot));
                painter.setPen(pen);
                painter.setBrush(Qt::NoBrush);
                painter.drawEllipse(scene.Centre(dot), scene.RingRadius(), scene.RingRadius());
                // The filled dots that follow expect no outline, so the pen is taken away again.
                painter.setPen(Qt::NoPen);
                continue;
            }
            painter.setBrush(scene.Color(dot));
            painter.drawEllipse(scene.Centre(dot), r, r);
        }
    }
    // Fault marks come last and so lie over any dot near the x axis.
    painter.setBrush(OrbitFaultColor);
    for (const OrbitDot& dot : diagram.Dots) {
        if (dot.DotKind == OrbitDot::Kind::Faulted) {
            painter.drawPolygon(scene.FaultMark(scene.MapX(dot.X)));
        }
    }
    painter.restore();
}

// Boundaries are crisp lines of whole pixels, so that a thin one keeps its colour; they cross the
// panel too, where an exponent's change lines up with them.
void DrawBoundaries(const OrbitDiagram& diagram, const OrbitScene& scene, QPainter& painter) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(OrbitBoundaryColor, scene.IntPx(1.0), Qt::SolidLine, Qt::FlatCap));
    for (const QRect& frame : {scene.Plot(), scene.Panel()}) {
        if (frame.isEmpty()) {
            continue;
        }
        // Setting a clip replaces the one before, so the panel's clip is not intersected with the
        // plot's.
        painter.setClipRect(frame);
        for (const double x : diagram.Boundaries) {
            const int at = static_cast<int>(std::lround(scene.MapX(x)));
            painter.drawLine(at, frame.top(), at, frame.bottom());
        }
    }
    painter.restore();
}

// The exponents joined in order of x (a value without one breaks the line), over the zero line.
void DrawExponents(const OrbitDiagram& diagram, const OrbitScene& scene, QPainter& painter) {
    const QRect& panel = scene.Panel();
    painter.save();
    painter.setClipRect(panel);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(OrbitZeroLineColor, scene.IntPx(1.0), Qt::SolidLine, Qt::FlatCap));
    const int zero = static_cast<int>(std::lround(scene.MapExponent(0.0)));
    painter.drawLine(panel.left(), zero, panel.right(), zero);
    // A sorted copy leaves the diagram's order alone, which the index of OrbitExponentCentre
    // refers to. Points with the same x keep their given order.
    std::vector<OrbitExponent> ordered = diagram.Exponents;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const OrbitExponent& a, const OrbitExponent& b) { return a.X < b.X; });
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(OrbitExponentColor, scene.Px(1.2)));
    QPolygonF line;
    // Draws the points gathered so far and starts afresh. With values at x = 1 and 2, none at 3
    // and one at 4, it draws a line from 1 to 2 and nothing for 4, which shows only as a dot from
    // the loop below.
    const auto flush = [&] {
        if (line.size() > 1) {
            painter.drawPolyline(line);
        }
        line.clear();
    };
    for (const OrbitExponent& exponent : ordered) {
        if (!std::isfinite(exponent.Value)) {
            flush();
            continue;
        }
        line << QPointF(scene.MapX(exponent.X), scene.MapExponent(exponent.Value));
    }
    // The last stretch has no gap after it to end it, so it is drawn here.
    flush();
    painter.setPen(Qt::NoPen);
    painter.setBrush(OrbitExponentColor);
    const double r = scene.DotRadius() * 0.75;
    for (const OrbitExponent& exponent : ordered) {
        if (std::isfinite(exponent.Value)) {
            painter.drawEllipse(QPointF(scene.MapX(exponent.X), scene.MapExponent(exponent.Value)),
                                r, r);
        }
    }
    painter.restore();
}

// One frame's box, its y axis (ticks, labels, the name turned up beside them) and its x ticks, with
// their labels and the x axis's name under the lowest frame only.
void DrawFrame(const OrbitScene& scene, const QRect& frame,
               const std::vector<std::pair<double, QString>>& yLabels,
               const std::function<double(double)>& mapY, const QString& yName,
               const QString& xName, QPainter& painter) {
    const int tick = scene.TickLength();
    const int gap = scene.LabelGap();
    const bool lowest = frame == scene.Lowest();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(kInk, 1));
    painter.setBrush(Qt::NoBrush);
    // Growing the rectangle by one at the top and left puts the outline just outside the area: a
    // frame from 100 with width 500 gets its vertical lines at 99 and 600, so no drawn content is
    // covered.
    painter.drawRect(frame.adjusted(-1, -1, 0, 0));
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setFont(scene.LabelFont());
    const QFontMetrics metrics(painter.font());
    painter.setPen(QPen(kInk, scene.IntPx(1)));
    const int below = frame.top() + frame.height();
    const auto [xLow, xHigh] = scene.XRange();
    const Ticks xTicks = TicksFor(xLow, xHigh);
    // Both frames take their ticks from the same x range, so the ticks under the plot stand right
    // above those under the panel.
    for (const double value : Multiples(xLow, xHigh, xTicks.major)) {
        const double x = scene.MapX(value);
        painter.drawLine(QPointF(x, below), QPointF(x, below + tick));
        if (lowest) {
            painter.drawText(
                QRectF(x - scene.Px(100), below + tick + gap, scene.Px(200), metrics.height()),
                Qt::AlignHCenter | Qt::AlignTop, QString::number(value, 'f', xTicks.decimals));
        }
    }
    for (const auto& [value, text] : yLabels) {
        const double y = mapY(value);
        painter.drawLine(QPointF(frame.left() - tick, y), QPointF(frame.left(), y));
        painter.drawText(
            QRectF(0, y - metrics.height() / 2.0, frame.left() - tick - gap, metrics.height()),
            Qt::AlignRight | Qt::AlignVCenter, text);
    }
    painter.setFont(scene.NameFont());
    const QFontMetrics titleMetrics(painter.font());
    if (lowest) {
        // The name clears the tick, the gap and one line of tick labels before its own space of 8.
        painter.drawText(QRectF(frame.left(), below + tick + gap + metrics.height() + scene.Px(8),
                                frame.width(), titleMetrics.height()),
                         Qt::AlignHCenter | Qt::AlignTop, xName);
    }
    // Once turned, the text runs upwards and its height extends to the right from 10 scaled
    // pixels, the strip that the constructor reserved.
    painter.save();
    painter.translate(scene.Px(10), frame.center().y());
    painter.rotate(-90);
    // A name longer than a short panel is tall reaches past its ends rather than lose letters.
    const double along = std::max<double>(frame.height(), titleMetrics.horizontalAdvance(yName));
    painter.drawText(QRectF(-along / 2.0, 0, along, titleMetrics.height()),
                     Qt::AlignHCenter | Qt::AlignTop, yName);
    painter.restore();
}

void DrawAxes(const OrbitDiagram& diagram, const OrbitScene& scene, QPainter& painter) {
    DrawFrame(
        scene, scene.Plot(), OrbitScene::LabelsOf(scene.YRange()),
        [&scene](double y) { return scene.MapY(y); }, diagram.YName, diagram.XName, painter);
    if (scene.HasPanel()) {
        DrawFrame(
            scene, scene.Panel(), OrbitScene::LabelsOf(scene.ExponentRange()),
            [&scene](double y) { return scene.MapExponent(y); }, diagram.ExponentName,
            diagram.XName, painter);
    }
}

void DrawLegend(const OrbitDiagram& diagram, const OrbitScene& scene, QPainter& painter) {
    using Kind = OrbitLegendEntry::Kind;
    const int left = scene.LegendLeft();
    painter.setPen(kInk);
    painter.setFont(PictureFont(scene.Px(17), true));
    const QFontMetrics headingMetrics(painter.font());
    // The heading is level with the plot's top, in the space that the legend's rows leave free.
    painter.drawText(
        QRect(left, scene.Plot().top(), diagram.Size.width() - left, headingMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("runs"));
    painter.setFont(PictureFont(scene.Px(15)));
    const QFontMetrics metrics(painter.font());
    for (const OrbitLegendEntry& entry : scene.Legend()) {
        const QRectF swatch(entry.Swatch);
        // Smoothing is off for the boundary's sample only, so that it looks as crisp as the lines
        // in the plot.
        painter.setRenderHint(QPainter::Antialiasing, entry.EntryKind != Kind::Boundary);
        if (entry.EntryKind == Kind::Boundary) {
            const int x = entry.Swatch.center().x();
            painter.setPen(QPen(entry.Color, scene.IntPx(1.0), Qt::SolidLine, Qt::FlatCap));
            painter.drawLine(x, entry.Swatch.top(), x, entry.Swatch.bottom());
        } else if (entry.EntryKind == Kind::Unstable) {
            painter.setPen(QPen(entry.Color, scene.RingWidth()));
            painter.setBrush(Qt::NoBrush);
            const double r = swatch.width() / 3.0;
            painter.drawEllipse(swatch.center(), r, r);
        } else if (entry.EntryKind == Kind::Faulted) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(entry.Color);
            painter.drawPolygon(QPolygonF({swatch.bottomLeft(), swatch.bottomRight(),
                                           QPointF(swatch.center().x(), swatch.top())}));
        } else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(entry.Color);
            const double r = swatch.width() / 3.0;
            painter.drawEllipse(swatch.center(), r, r);
        }
        // The text starts a fixed distance after the swatch and may run to the picture's right
        // edge, centred on the swatch's height.
        const int textLeft = entry.Swatch.right() + scene.IntPx(10);
        painter.setPen(kInk);
        painter.drawText(QRect(textLeft, entry.Swatch.center().y() - metrics.height() / 2,
                               diagram.Size.width() - textLeft, metrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, entry.Label);
    }
}

}  // namespace

QRect OrbitPlotArea(const OrbitDiagram& diagram) {
    return OrbitScene(diagram).Plot();
}

// An index past the last dot throws std::out_of_range.
QPointF OrbitDotCentre(const OrbitDiagram& diagram, std::size_t index) {
    return OrbitScene(diagram).Centre(diagram.Dots.at(index));
}

// This is the exact position; DrawBoundaries rounds it to a whole pixel, so the painted line can
// be up to half a pixel away.
double OrbitBoundaryX(const OrbitDiagram& diagram, double x) {
    return OrbitScene(diagram).MapX(x);
}

QRect OrbitExponentArea(const OrbitDiagram& diagram) {
    return OrbitScene(diagram).Panel();
}

QPointF OrbitExponentCentre(const OrbitDiagram& diagram, std::size_t index) {
    const OrbitScene scene(diagram);
    const OrbitExponent& exponent = diagram.Exponents.at(index);
    return {scene.MapX(exponent.X), scene.MapExponent(exponent.Value)};
}

// Rounded in the same way as in DrawExponents, so it names the row the line is painted on.
double OrbitZeroLineY(const OrbitDiagram& diagram) {
    return static_cast<double>(std::lround(OrbitScene(diagram).MapExponent(0.0)));
}

QColor OrbitDotColor(const OrbitDiagram& diagram, const OrbitDot& dot) {
    return OrbitScene(diagram).Color(dot);
}

std::vector<OrbitLegendEntry> OrbitLegend(const OrbitDiagram& diagram) {
    return OrbitScene(diagram).Legend();
}

// The scene is built once and passed to each step. The axes and the legend change pen, brush and
// font without restoring them, so the outer save and restore give the caller its painter state
// back.
void RenderOrbitDiagram(const OrbitDiagram& diagram, QPainter& painter) {
    const OrbitScene scene(diagram);
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.fillRect(QRect(QPoint(0, 0), diagram.Size), Qt::white);
    DrawPictureHeading(painter, diagram.Size, diagram.Title, diagram.Caption);
    DrawBoundaries(diagram, scene, painter);
    DrawDots(diagram, scene, painter);
    if (scene.HasPanel()) {
        DrawExponents(diagram, scene, painter);
    }
    DrawAxes(diagram, scene, painter);
    DrawLegend(diagram, scene, painter);
    painter.restore();
}

}  // namespace orlimar
