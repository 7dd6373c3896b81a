/*
 * Turns a list of moves and lines in data coordinates into the pixels of the population chart.
 * PlotPopulation appends a curve to a ChartModel, whose Add stamps each element with the layer and
 * colour selected at that moment; RenderChart maps the elements through their layer's range each
 * time it paints. Adding elements notifies nobody: Clear and Render do, through Changed.
 * RenderChart paints background, caption and axes first, then the clipped curves, then the frame.
 * The schedule handed to the plotting functions counts elements and decides whether further
 * snapshots are replayed.
 */
#include "render/chart.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>

#include "model/fp_fault.h"
#include "render/axis_ticks.h"
#include "render/save_file.h"

namespace orlimar {
namespace {

constexpr int kMajorTickX = 7;
constexpr int kMajorTickY = 6;
constexpr int kMinorTick = 4;
constexpr int kLabelGap = 2;
constexpr int kCaptionTop = 4;
constexpr int kFontPixels = 11;
const char* const kCaption = "y = log(100 x population) || x = nr Zelle";

// SetRange, Range and SelectLayer go through this check before they read or write anything, so a
// bad number throws and leaves the model as it was.
int LayerIndex(int layer) {
    if (layer < 1 || layer > ChartModel::LayerCount) {
        throw std::out_of_range("chart layer " + std::to_string(layer) + " does not exist");
    }
    return layer - 1;
}

QFont ChartFont() {
    // Tahoma where a machine has it; otherwise the font the build installs, never whichever
    // sans-serif font the machine's other fonts make the default.
    QFont font;
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setStyleStrategy(QFont::NoAntialias);  // crisp text, identical in every export
    font.setPixelSize(kFontPixels);
    return font;
}

// Maps one axis of data coordinates linearly onto a pixel span; first maps Low, last maps High.
struct AxisMap {
    double low;
    double high;
    double first;
    double last;

    double operator()(double value) const {
        const double span = high - low;
        // An empty range would divide by zero, and a NaN or infinite span gives no usable scale,
        // so every value then lands on the first pixel. NaN passes the comparison with zero and is
        // caught by isfinite.
        if (!(span != 0.0) || !std::isfinite(span)) {
            return first;
        }
        return first + (value - low) / span * (last - first);
    }
};

AxisMap XMap(const ScaleRange& range) {
    return {range.Low, range.High, ChartDataLeft, ChartDataRight};
}

// Bottom comes first because pixel rows grow downwards while values grow upwards. With a range of
// 0 to 1, the value 0.5 gives 280 + 0.5 x (20 - 280) = 150.
AxisMap YMap(const ScaleRange& range) {
    return {range.Low, range.High, ChartDataBottom, ChartDataTop};
}

int Pixel(double coordinate) {
    return static_cast<int>(std::lround(coordinate));
}

// One axis of layer 1 along the data area's bottom (x) or left (y) edge, with its ticks pointing
// away from the data area and its labels beyond them.
void DrawAxis(QPainter& painter, const ScaleRange& range, ChartAxis axis) {
    const bool horizontal = axis == ChartAxis::X;
    const AxisMap map = horizontal ? XMap(range) : YMap(range);
    const int majorLength = horizontal ? kMajorTickX : kMajorTickY;
    const Ticks ticks = TicksFor(range.Low, range.High);
    const auto tick = [&](double value, int length) {
        const int p = Pixel(map(value));
        if (horizontal) {
            painter.drawLine(p, ChartDataBottom + 1, p, ChartDataBottom + length);
        } else {
            painter.drawLine(ChartDataLeft - length, p, ChartDataLeft - 1, p);
        }
        return p;
    };
    if (horizontal) {
        painter.drawLine(ChartDataLeft, ChartDataBottom, ChartDataRight, ChartDataBottom);
    } else {
        painter.drawLine(ChartDataLeft, ChartDataTop, ChartDataLeft, ChartDataBottom);
    }
    for (double value : Multiples(range.Low, range.High, ticks.minor)) {
        tick(value, kMinorTick);
    }
    const QFontMetrics metrics(painter.font());
    for (double value : Multiples(range.Low, range.High, ticks.major)) {
        const int p = tick(value, majorLength);
        const QString label = QString::number(value, 'f', ticks.decimals);
        const int width = metrics.horizontalAdvance(label);
        if (horizontal) {
            painter.drawText(p - width / 2,
                             ChartDataBottom + majorLength + kLabelGap + metrics.ascent(), label);
        } else {
            painter.drawText(ChartDataLeft - majorLength - kLabelGap - width,
                             p - metrics.height() / 2 + metrics.ascent(), label);
        }
    }
}

// The rightmost column the text inks, relative to its drawing origin. Measured by drawing it, since
// the font's metrics and the rasterised glyphs may differ by a pixel.
int InkRight(const QFont& font, const QString& text) {
    const QFontMetrics metrics(font);
    // The margin of four pixels catches ink outside the metrics' box. The text is drawn shifted by
    // -box.left(), so column x of the scratch image lies x + box.left() from the drawing origin:
    // with box.left() = -4, ink in column 104 gives 100.
    const QRect box = metrics.boundingRect(text).adjusted(-4, -4, 4, 4);
    QImage scratch(box.size(), QImage::Format_RGB32);
    scratch.fill(Qt::white);
    QPainter painter(&scratch);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(-box.left(), -box.top(), text);
    painter.end();
    for (int x = scratch.width() - 1; x >= 0; --x) {
        for (int y = 0; y < scratch.height(); ++y) {
            if (scratch.pixel(x, y) != qRgb(255, 255, 255)) {
                return x + box.left();
            }
        }
    }
    return metrics.horizontalAdvance(text) - 1;
}

void DrawCaption(QPainter& painter) {
    const QString caption = QString::fromUtf8(kCaption);
    const QFontMetrics metrics(painter.font());
    // Aligned on the ink, so that the last letter's rightmost pixel is the data area's last column.
    painter.drawText(ChartDataRight - InkRight(painter.font(), caption),
                     kCaptionTop + metrics.ascent(), caption);
}

// Cuts the segment a-b to the data area (Liang-Barsky). False when nothing of it is inside.
bool ClipToDataArea(QPointF& a, QPointF& b) {
    double t0 = 0.0;
    double t1 = 1.0;
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x() - ChartDataLeft, ChartDataRight - a.x(), a.y() - ChartDataTop,
                         ChartDataBottom - a.y()};
    // Each pass handles one edge: left, right, top, bottom. A negative p means the segment enters
    // across that edge and may raise t0; a positive p means it leaves and may lower t1. From x =
    // 40 to x = 60, the left edge gives p = -20, q = -10 and t = 0.5, so the cut line starts at x
    // = 50.
    for (int i = 0; i < 4; ++i) {
        // A segment parallel to the edge is either wholly beyond it or not limited by it. Handling
        // it here also keeps the division below away from zero.
        if (p[i] == 0.0) {
            if (q[i] < 0.0) {
                return false;
            }
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0) {
            t0 = std::max(t0, t);
        } else {
            t1 = std::min(t1, t);
        }
        if (t0 > t1) {
            return false;
        }
    }
    // Both ends are computed from the uncut start, so it is kept before a is overwritten.
    const QPointF start = a;
    a = QPointF(start.x() + t0 * dx, start.y() + t0 * dy);
    b = QPointF(start.x() + t1 * dx, start.y() + t1 * dy);
    return true;
}

void DrawElements(QPainter& painter, const ChartModel& chart) {
    bool has_point = false;
    QPointF previous;
    for (const ChartElement& element : chart.Elements()) {
        const QPointF point(XMap(chart.Range(element.Layer, ChartAxis::X))(element.X),
                            YMap(chart.Range(element.Layer, ChartAxis::Y))(element.Y));
        // A point that cannot be placed breaks the line: it is skipped, and a LineTo after it
        // draws nothing and only serves as the new start.
        if (!std::isfinite(point.x()) || !std::isfinite(point.y())) {
            has_point = false;
            continue;
        }
        if (element.Type == ChartElement::Kind::LineTo && has_point) {
            QPointF a = previous;
            QPointF b = point;
            if (ClipToDataArea(a, b)) {
                painter.setPen(QPen(element.Color, 0));
                painter.drawLine(Pixel(a.x()), Pixel(a.y()), Pixel(b.x()), Pixel(b.y()));
            }
        }
        // The uncut point is kept, so a line that leaves the data area and returns keeps its true
        // slope.
        previous = point;
        has_point = true;
    }
}

// log10(100 x population). Where the product would overflow a double the logarithm is formed as
// 2 + log10(population) instead, as a wider intermediate would have allowed.
double LogPopulation(double population) {
    // A population of 1 gives log10(100) = 2. For 1e307 the product exceeds the range of a double,
    // and the sum gives 2 + 307 = 309.
    const double product = 100.0 * population;
    if (!fp::IsFinite(product)) {
        return 2.0 + fp::Log10(population);
    }
    return fp::Log10(product);
}

}  // namespace

// Elements already added move with the new range at the next paint, since they are stored in data
// coordinates. The observer is not told of the change.
void ChartModel::SetRange(int layer, ChartAxis axis, double low, double high) {
    ranges_[LayerIndex(layer)][axis == ChartAxis::X ? 0 : 1] = ScaleRange{low, high};
}

ScaleRange ChartModel::Range(int layer, ChartAxis axis) const {
    return ranges_[LayerIndex(layer)][axis == ChartAxis::X ? 0 : 1];
}

void ChartModel::Clear() {
    elements_.clear();
    Changed();
}

void ChartModel::SelectLayer(int layer) {
    layer_ = LayerIndex(layer) + 1;
}

void ChartModel::SetDataColor(const QColor& color) {
    color_ = color;
}

void ChartModel::MoveTo(double x, double y) {
    Add(ChartElement::Kind::MoveTo, x, y);
}

void ChartModel::LineTo(double x, double y) {
    Add(ChartElement::Kind::LineTo, x, y);
}

void ChartModel::Render() {
    Changed();
}

void ChartModel::Add(ChartElement::Kind type, double x, double y) {
    elements_.push_back(ChartElement{type, x, y, color_, layer_});
}

void ChartModel::Changed() const {
    if (onChange_) {
        onChange_();
    }
}

void RenderChart(const ChartModel& chart, QPainter& painter, const QColor& surround) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    painter.fillRect(QRect(0, 0, ChartWidth, ChartHeight), surround);
    const QRect data(QPoint(ChartDataLeft, ChartDataTop), QPoint(ChartDataRight, ChartDataBottom));
    painter.fillRect(data, Qt::white);

    painter.setFont(ChartFont());
    painter.setPen(QPen(Qt::black, 0));
    DrawCaption(painter);
    DrawAxis(painter, chart.Range(1, ChartAxis::X), ChartAxis::X);
    DrawAxis(painter, chart.Range(1, ChartAxis::Y), ChartAxis::Y);

    painter.setClipRect(data);
    DrawElements(painter, chart);
    painter.setClipping(false);

    painter.setPen(QPen(Qt::black, 0));
    painter.setBrush(Qt::NoBrush);
    // With a one-pixel pen drawRect covers one pixel more than the rectangle's width and height,
    // hence the size less one. The frame comes last so that it lies over curve pixels on the edge.
    painter.drawRect(QRect(data.topLeft(), data.size() - QSize(1, 1)));
    painter.restore();
}

void RenderChart(const ChartModel& chart, QPainter& painter) {
    RenderChart(chart, painter, QGuiApplication::palette().color(QPalette::Window));
}

QSize ChartPicture::Size() const {
    return {ChartWidth, ChartHeight};
}

QString ChartPicture::Title() const {
    return QStringLiteral("Population chart");
}

void ChartPicture::Paint(QPainter& painter) const {
    RenderChart(chart_, painter);
}

QImage ChartPicture::Image() const {
    QImage image(ChartWidth, ChartHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    RenderChart(chart_, painter);
    painter.end();
    return image;
}

void SetRunScales(ChartModel& chart) {
    chart.SetRange(1, ChartAxis::X, RunSchedule::ChartX.Low, RunSchedule::ChartX.High);
    chart.SetRange(1, ChartAxis::Y, RunSchedule::ChartY.Low, RunSchedule::ChartY.High);
}

void PlotPopulation(ChartModel& chart, const PopulationArray& populations, RunSchedule& schedule) {
    chart.SelectLayer(1);
    chart.SetDataColor(Qt::black);
    // The ring closes here: the last cell is drawn at x = 0 as the left neighbour of cell 0, which
    // stands at x = 1. The logarithm is taken before MoveTo runs, so a fault adds no element, and
    // the count stays in step with the list.
    chart.MoveTo(0.0, LogPopulation(populations[CellCount - 1]));
    schedule.CountPlottedElement();
    for (int i = 0; i < CellCount; ++i) {
        chart.LineTo(i + 1.0, LogPopulation(populations[static_cast<std::size_t>(i)]));
        schedule.CountPlottedElement();
    }
    schedule.FinishCurve();
    chart.Render();
}

void ReplayCurves(ChartModel& chart, RunSchedule& schedule,
                  std::span<const PopulationArray> snapshots) {
    // PlotEnabled is read again before each snapshot, because FinishCurve inside PlotPopulation
    // may have switched it off; a curve that faults does not reach FinishCurve. The next curve
    // opens with a MoveTo, so it is not joined to the remains of a broken one.
    for (std::size_t i = 0; i < snapshots.size() && schedule.PlotEnabled; ++i) {
        try {
            PlotPopulation(chart, snapshots[i], schedule);
        } catch (const FloatingPointFault&) {
            // As in the window: the elements added before the fault stay; the next plot tick
            // tries again.
        }
    }
}

}  // namespace orlimar
