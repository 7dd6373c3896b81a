/*
 * Draws stacked columns, one per distinct X among the bands, with axes and a legend. A Scene is
 * built first from the whole chart: it fixes the axis range and gives each settled or fault label
 * an index in order of first appearance. The column, axis and legend passes then read that one
 * Scene, which is why a band and its legend entry agree on colour and the ticks line up with the
 * columns. The passes run in a fixed order on one painter, and the outer save and restore return
 * the caller's state.
 */
#include "render/basins_chart.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include "render/axis_ticks.h"
#include "render/orbit_diagram.h"
#include "render/picture_style.h"
#include "render/regime_map.h"
#include "render/save_file.h"

namespace orlimar {
namespace {

// Attractors beyond this many share the last colour and legend entry.
constexpr std::size_t kMaxEntries = 12;

// Each fault its own colour, in order of first appearance: dark red, the orbit diagram's, then
// colours the palette and the grey of unsettled runs keep clear of.
constexpr std::array<QColor, 3> kFaultColors{{OrbitFaultColor, {75, 40, 15}, {235, 130, 120}}};

// The layout and colour lookup shared by the drawing passes, computed once from the chart and not
// changed afterwards.
struct Scene {
    explicit Scene(const BasinsChart& chart)
        : scale(PictureScale(chart.Size)), plot(BasinsPlotArea(chart.Size)) {
        for (const BasinBand& band : chart.Bands) {
            xs.push_back(band.X);
            // The size is taken before the insertion, so the first label gets 0, the next 1.
            // emplace refuses a label already present, so labels grows only with new ones and
            // labels[i] stays the label whose index is i.
            if (band.BandKind == BasinBand::Kind::Settled &&
                settled.emplace(band.Label, settled.size()).second) {
                labels.push_back(band.Label);
            }
            if (band.BandKind == BasinBand::Kind::Faulted) {
                faults.emplace(band.Label, faults.size());
            }
        }
        // The grid may run either way along the axis (0.5,0.3 as well as 0.3,0.5).
        std::sort(xs.begin(), xs.end());
        // unique drops only neighbours that are equal, so the sort has to come first.
        xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
        low = xs.empty() ? 0.0 : xs.front();
        // Without bands the range is 0 to 1 before widening, so MapX still has a width to divide
        // by.
        high = xs.empty() ? 1.0 : xs.back();
        // Half a step of room at either end, for the first and last columns.
        const double half =
            xs.size() > 1 ? (high - low) / static_cast<double>(xs.size() - 1) / 2.0 : 0.5;
        // Values 0.3 and 0.5 give a half step of 0.1 and an axis from 0.2 to 0.6; a single value
        // 0.5 gives 0 to 1. With uneven values the half step comes from their mean spacing.
        low -= half;
        high += half;
    }

    double Px(double base) const { return base * scale; }
    // Never below 1, so pens, ticks and gaps do not vanish in a small picture.
    int IntPx(double base) const { return std::max(1, static_cast<int>(std::lround(Px(base)))); }
    double MapX(double x) const { return plot.left() + (x - low) / (high - low) * plot.width(); }
    // Fraction 0 lies at the bottom edge and 1 at the top, since y grows downwards.
    double MapY(double f) const { return plot.top() + plot.height() * (1.0 - f); }

    // The band's label must come from the chart the Scene was built from: at() throws
    // std::out_of_range for a settled or fault label it has not seen. Settled indices from 11 up
    // share one colour, and a fourth fault takes the first fault's colour again.
    QColor Color(const BasinBand& band) const {
        switch (band.BandKind) {
            case BasinBand::Kind::Settled:
                return MapDiscreteColor(std::min(settled.at(band.Label), kMaxEntries - 1));
            case BasinBand::Kind::Unsettled:
                return OrbitUnsettledColor;
            case BasinBand::Kind::Faulted:
                break;
        }
        return kFaultColors[faults.at(band.Label) % kFaultColors.size()];
    }

    // Where the column of the value at `index` of xs begins and ends.
    std::pair<double, double> Column(std::size_t index) const {
        // Inner edges are midpoints between neighbours, so adjacent columns meet without a gap or
        // overlap: with 0.3 and 0.5 they meet at 0.4. The outermost columns reach the widened ends
        // of the axis.
        const double left = index == 0 ? low : (xs[index - 1] + xs[index]) / 2.0;
        const double right = index + 1 == xs.size() ? high : (xs[index] + xs[index + 1]) / 2.0;
        return {MapX(left), MapX(right)};
    }

    double scale;
    QRect plot;
    // Distinct values in ascending order; Column and DrawColumns index into it.
    std::vector<double> xs;
    double low = 0.0;
    double high = 1.0;
    std::map<QString, std::size_t> settled;  // what an attractor is -> palette index
    std::map<QString, std::size_t> faults;   // a fault's label -> its colour's index
    std::vector<QString> labels;
};

void DrawColumns(const BasinsChart& chart, const Scene& scene, QPainter& painter) {
    painter.save();
    // With antialiasing on, edges that fall between pixels would blend and show seams between
    // touching pieces.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    for (std::size_t index = 0; index < scene.xs.size(); ++index) {
        // Not a walk in step with xs: the bands come in the grid's order, which need not be xs's.
        std::vector<const BasinBand*> here;
        for (const BasinBand& band : chart.Bands) {
            // Exact comparison works because xs holds unaltered copies of the bands' X.
            if (band.X == scene.xs[index]) {
                here.push_back(&band);
            }
        }
        // Ordering by Attractor puts the lowest number at the bottom of the column, whatever order
        // the bands come in.
        std::sort(here.begin(), here.end(), [](const BasinBand* a, const BasinBand* b) {
            return a->Attractor < b->Attractor;
        });
        const auto [left, right] = scene.Column(index);
        double below = 0.0;
        for (const BasinBand* piece : here) {
            const double top = below + piece->Fraction;
            painter.setBrush(scene.Color(*piece));
            // A sum of fractions that rounding carries past 1 is held at the top of the plot.
            painter.drawRect(QRectF(QPointF(left, scene.MapY(std::min(top, 1.0))),
                                    QPointF(right, scene.MapY(below))));
            // Attractors of one kind share a colour; a thin line tells them apart.
            if (below > 0.0) {
                painter.setPen(QPen(Qt::white, 1));
                painter.drawLine(QPointF(left, scene.MapY(below)),
                                 QPointF(right, scene.MapY(below)));
                // Back to no pen, or the next piece would get a white outline.
                painter.setPen(Qt::NoPen);
            }
            below = top;
        }
    }
    painter.restore();
}

void DrawAxes(const BasinsChart& chart, const Scene& scene, QPainter& painter) {
    const QRect& plot = scene.plot;
    const int tick = scene.IntPx(7);
    const int gap = scene.IntPx(5);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(PictureInk, 1));
    painter.setBrush(Qt::NoBrush);
    // Grown by one pixel to the left and top, the frame runs just outside the plot's pixels and
    // does not cover the columns.
    painter.drawRect(plot.adjusted(-1, -1, 0, 0));
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setFont(PictureFont(scene.Px(15)));
    const QFontMetrics metrics(painter.font());
    painter.setPen(QPen(PictureInk, scene.IntPx(1)));
    // Not plot.bottom(), which in a QRect is one pixel less than top plus height; this matches
    // MapY(0).
    const int below = plot.top() + plot.height();
    const Ticks xTicks = TicksFor(scene.low, scene.high);
    for (const double value : Multiples(scene.low, scene.high, xTicks.major)) {
        const double x = scene.MapX(value);
        painter.drawLine(QPointF(x, below), QPointF(x, below + tick));
        painter.drawText(
            QRectF(x - scene.Px(100), below + tick + gap, scene.Px(200), metrics.height()),
            Qt::AlignHCenter | Qt::AlignTop, QString::number(value, 'f', xTicks.decimals));
    }
    for (const double value : {0.0, 0.25, 0.5, 0.75, 1.0}) {
        const double y = scene.MapY(value);
        painter.drawLine(QPointF(plot.left() - tick, y), QPointF(plot.left(), y));
        painter.drawText(
            QRectF(0, y - metrics.height() / 2.0, plot.left() - tick - gap, metrics.height()),
            Qt::AlignRight | Qt::AlignVCenter, QString::number(value, 'f', 2));
    }
    painter.setFont(PictureFont(scene.Px(18)));
    const QFontMetrics titleMetrics(painter.font());
    painter.drawText(QRectF(plot.left(), below + tick + gap + metrics.height() + scene.Px(8),
                            plot.width(), titleMetrics.height()),
                     Qt::AlignHCenter | Qt::AlignTop, chart.XName);
    painter.save();
    // After the turn, local x runs up the page and local y to the right, so a box centred on x = 0
    // centres the title on the plot's height.
    painter.translate(scene.Px(10), plot.center().y());
    painter.rotate(-90);
    painter.drawText(QRectF(-plot.height() / 2.0, 0, plot.height(), titleMetrics.height()),
                     Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("fraction of starts"));
    painter.restore();
}

void DrawLegend(const BasinsChart& chart, const Scene& scene, QPainter& painter) {
    struct Entry {
        QString label;
        QColor color;
    };
    std::vector<Entry> entries;
    for (std::size_t i = 0; i < scene.labels.size() && i < kMaxEntries; ++i) {
        // With 13 settled labels the twelfth entry stands for the last two, which Color also gives
        // one colour; with exactly 12 it keeps its own label.
        const bool grouped = i + 1 == kMaxEntries && scene.labels.size() > kMaxEntries;
        entries.push_back(
            {grouped ? QStringLiteral("other kinds") : scene.labels[i], MapDiscreteColor(i)});
    }
    // Runs that did not settle, and each fault, once.
    std::vector<QString> seen;
    for (const BasinBand& band : chart.Bands) {
        if (band.BandKind != BasinBand::Kind::Settled &&
            std::find(seen.begin(), seen.end(), band.Label) == seen.end()) {
            seen.push_back(band.Label);
            entries.push_back({band.Label, scene.Color(band)});
        }
    }
    const int left = scene.plot.right() + scene.IntPx(34);
    painter.setPen(PictureInk);
    painter.setFont(PictureFont(scene.Px(17), true));
    const QFontMetrics headingMetrics(painter.font());
    painter.drawText(
        QRect(left, scene.plot.top(), chart.Size.width() - left, headingMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("attractors"));
    painter.setFont(PictureFont(scene.Px(13)));
    const QFontMetrics metrics(painter.font());
    const int top = scene.plot.top() + scene.IntPx(34);
    const int count = static_cast<int>(entries.size());
    // Rows shrink when there are many entries, so that single-line ones fit beside the plot; the
    // zero case avoids dividing by no entries.
    const int rowHeight =
        count == 0 ? 0 : std::min(scene.IntPx(28), (scene.plot.bottom() - top) / count);
    const int swatch = std::max(4, std::min(scene.IntPx(18), rowHeight - 4));
    int y = top;
    for (const Entry& entry : entries) {
        const QRect box(left, y + (rowHeight - swatch) / 2, swatch, swatch);
        painter.fillRect(box, entry.color);
        const int textLeft = box.right() + scene.IntPx(8);
        const int textWidth = chart.Size.width() - textLeft - scene.IntPx(4);
        const int textTop = box.center().y() - metrics.height() / 2;
        painter.setPen(PictureInk);
        if (metrics.horizontalAdvance(entry.label) <= textWidth) {
            painter.drawText(
                QRect(textLeft, textTop, chart.Size.width() - textLeft, metrics.height()),
                Qt::AlignLeft | Qt::AlignVCenter, entry.label);
            y += rowHeight;
            continue;
        }
        // A long label (a fault's message with its English) goes on over more lines, the first
        // beside its swatch; a word too long for a line is cut short.
        const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
        // Measured in a box 100 lines high, so the height returned is what the wrapped text needs
        // at this width.
        const QRect text = metrics.boundingRect(
            QRect(textLeft, textTop, textWidth, 100 * metrics.height()), flags, entry.label);
        painter.save();
        painter.setClipRect(QRect(textLeft, textTop, textWidth, text.height()));
        painter.drawText(QRect(textLeft, textTop, textWidth, text.height()), flags, entry.label);
        painter.restore();
        // The first line is already counted in rowHeight, so only the further lines are added.
        y += rowHeight + text.height() - metrics.height();
    }
}

}  // namespace

// Takes the regime map's area, so a change to that layout moves this plot too.
QRect BasinsPlotArea(QSize size) {
    return RegimeMapPlotArea(size);
}

// Builds a whole Scene for each call, since a band's colour depends on the labels that came before
// it in the chart.
QColor BasinColor(const BasinsChart& chart, const BasinBand& band) {
    return Scene(chart).Color(band);
}

void RenderBasinsChart(const BasinsChart& chart, QPainter& painter) {
    const Scene scene(chart);
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    // The background goes first because it covers the whole picture; the axes follow the columns
    // so that their lines stay on top.
    painter.fillRect(QRect(QPoint(0, 0), chart.Size), Qt::white);
    DrawPictureHeading(painter, chart.Size, chart.Title, chart.Caption);
    DrawColumns(chart, scene, painter);
    DrawAxes(chart, scene, painter);
    DrawLegend(chart, scene, painter);
    painter.restore();
}

}  // namespace orlimar
