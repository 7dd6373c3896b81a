/*
 * Draws estimates, with bars of plus and minus Conf, against n on a log2 axis: one panel for each
 * distinct index, one line for each series with points. The layout is derived afresh from the
 * chart on each call: ConvergencePanels numbers the panels, ConvergencePanelArea gives their
 * pixels, NRange and PanelRange set the axes, and Map joins these into a position. The panels
 * share the n range, while each has its own value range. Colours follow the label, in the panels
 * as in the legend. ConvergencePointPosition uses the same functions as the drawing and so returns
 * the centre of the drawn marker.
 */
#include "render/convergence_chart.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "model/correct_maths.h"
#include "render/axis_ticks.h"
#include "render/picture_style.h"
#include "render/save_file.h"

namespace orlimar {
namespace {

constexpr std::size_t kPanelsPerRow = 3;

// Okabe and Ito's colours, which stay apart for readers with a colour vision deficiency; a panel
// with more lines than these repeats them.
constexpr std::array<QColor, 8> kLineColors{{
    {0, 114, 178},
    {230, 159, 0},
    {0, 158, 115},
    {204, 121, 167},
    {86, 180, 233},
    {213, 94, 0},
    {240, 228, 66},
    {0, 0, 0},
}};

double Scale(const ConvergenceChart& chart) {
    return PictureScale(chart.Size);
}

// The labels of the series, in the order they first appear: one legend entry and colour each.
std::vector<QString> Labels(const ConvergenceChart& chart) {
    std::vector<QString> labels;
    for (const ConvergenceSeries& series : chart.Series) {
        if (std::find(labels.begin(), labels.end(), series.Label) == labels.end()) {
            labels.push_back(series.Label);
        }
    }
    return labels;
}

// The legend's height under the panels: rows of up to six labels.
double LegendHeight(const ConvergenceChart& chart) {
    // Rounds up to whole rows of six: 7 labels give (7 + 5) / 6 = 2 rows, so 2 x 26 + 16 = 68 base
    // pixels. DrawLegend relies on the same row height and column count and puts 8 of the 16 above
    // the first row.
    const std::size_t rows = (Labels(chart).size() + 5) / 6;
    return static_cast<double>(rows) * 26.0 * Scale(chart) + 16.0 * Scale(chart);
}

// The range of the n axis (log2) shared by the panels, and of one panel's values.
std::pair<double, double> NRange(const ConvergenceChart& chart) {
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    for (const ConvergenceSeries& series : chart.Series) {
        for (const ConvergencePoint& point : series.Points) {
            low = std::min(low, cr::Log2(point.N));
            high = std::max(high, cr::Log2(point.N));
        }
    }
    // A single distinct n leaves the range empty, so it is widened by 0.5 each way: n = 8 gives 3,
    // then 2.5 to 3.5, and 2.4 to 3.6 with the padding. Without points low is still infinite and
    // the range becomes 0 to 1 before padding. high is set from the new low, so the order of the
    // two lines matters.
    if (!(high > low)) {
        low = std::isfinite(low) ? low - 0.5 : 0.0;
        high = low + 1.0;
    }
    const double pad = (high - low) * 0.1;
    return {low - pad, high + pad};
}

struct ValueRange {
    double low = 0.0;
    double high = 1.0;
    Ticks ticks;
};

ValueRange PanelRange(const ConvergenceChart& chart, const QString& index) {
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    for (const ConvergenceSeries& series : chart.Series) {
        if (series.Index != index) {
            continue;
        }
        for (const ConvergencePoint& point : series.Points) {
            // A Conf that is zero, negative or NaN counts as no interval, which matches the test
            // in DrawPanel that leaves out its bar.
            const double conf = point.Conf > 0.0 ? point.Conf : 0.0;
            low = std::min(low, point.Estimate - conf);
            high = std::max(high, point.Estimate + conf);
        }
    }
    if (!(high > low) || !std::isfinite(high - low)) {
        low = std::isfinite(low) ? low - 0.5 : 0.0;
        high = low + 1.0;
    }
    ValueRange range;
    range.ticks = TicksFor(low, high);
    const double minor = range.ticks.minor;
    // The range grows outwards to whole minor steps. The 1e-9 absorbs rounding: 0.3 / 0.1 comes
    // out just below 3 in doubles, and a bare floor would give 2 and add an empty step under the
    // data.
    range.low = minor > 0.0 ? std::floor(low / minor + 1e-9) * minor : low;
    range.high = minor > 0.0 ? std::ceil(high / minor - 1e-9) * minor : high;
    if (!(range.high > range.low)) {
        range.high = range.low + 1.0;
    }
    return range;
}

std::size_t PanelOf(const ConvergenceChart& chart, const QString& index) {
    const std::vector<QString> panels = ConvergencePanels(chart);
    return static_cast<std::size_t>(std::find(panels.begin(), panels.end(), index) -
                                    panels.begin());
}

// The horizontal shift of a series within its panel, so that the intervals of lines at the same n
// stand side by side rather than on top of one another.
double Shift(const ConvergenceChart& chart, std::size_t series) {
    const QString& index = chart.Series.at(series).Index;
    std::size_t rank = 0;
    std::size_t count = 0;
    // rank ends as the number of earlier series in the same panel, count as the number of all of
    // them. Three series get -7, 0 and 7 base pixels, two get -3.5 and 3.5, so the group stays
    // centred on its n. Series without points take a place too.
    for (std::size_t s = 0; s < chart.Series.size(); ++s) {
        if (chart.Series[s].Index == index) {
            rank = s == series ? count : rank;
            ++count;
        }
    }
    return (static_cast<double>(rank) - static_cast<double>(count - 1) / 2.0) * 7.0 * Scale(chart);
}

QPointF Map(const ConvergenceChart& chart, const QRect& area, const ValueRange& values, double n,
            double estimate, double shift = 0.0) {
    const auto [low, high] = NRange(chart);
    // Both divisions rely on NRange and PanelRange having widened an empty range. Width and height
    // are used because QRect's right() and bottom() fall one pixel short of the far edge. For n =
    // 8 in a range of 2.4 to 3.6 the fraction is 0.6 / 1.2, the middle of the panel.
    const double x = area.left() + (cr::Log2(n) - low) / (high - low) * area.width() + shift;
    const double y = area.top() + area.height() -
                     (estimate - values.low) / (values.high - values.low) * area.height();
    return {x, y};
}

void DrawPanel(const ConvergenceChart& chart, std::size_t panel, const QString& index,
               QPainter& painter) {
    const double scale = Scale(chart);
    const auto px = [scale](double base) { return base * scale; };
    const QRect area = ConvergencePanelArea(chart, panel);
    const ValueRange values = PanelRange(chart, index);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(PictureInk, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(area.adjusted(-1, -1, 0, 0));

    painter.setFont(PictureFont(px(17), true));
    const QFontMetrics title(painter.font());
    painter.drawText(
        QRectF(area.left(), area.top() - title.height() - px(4), area.width(), title.height()),
        Qt::AlignHCenter | Qt::AlignBottom, index);

    painter.setFont(PictureFont(px(13)));
    const QFontMetrics metrics(painter.font());
    const double tick = px(5);
    for (const double value : Multiples(values.low, values.high, values.ticks.major)) {
        const double y = Map(chart, area, values, 1.0, value).y();
        painter.drawLine(QPointF(area.left() - tick, y), QPointF(area.left(), y));
        painter.drawText(QRectF(area.left() - px(64), y - metrics.height() / 2.0,
                                px(64) - tick - px(3), metrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(value, 'f', values.ticks.decimals));
    }
    // The zero line is drawn only strictly inside the range, since at either end it would fall on
    // the frame. The ink pen is set again afterwards for the n ticks.
    if (values.low < 0.0 && values.high > 0.0) {
        painter.setPen(QPen(QColor(190, 190, 190), 1, Qt::DashLine));
        const double y = Map(chart, area, values, 1.0, 0.0).y();
        painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        painter.setPen(QPen(PictureInk, 1));
    }
    // The values of n come from every series of the chart, not just this panel's, in step with the
    // shared NRange, so the panels carry the same ticks. Each distinct n is labelled once.
    std::vector<double> ns;
    for (const ConvergenceSeries& series : chart.Series) {
        for (const ConvergencePoint& point : series.Points) {
            if (std::find(ns.begin(), ns.end(), point.N) == ns.end()) {
                ns.push_back(point.N);
            }
        }
    }
    for (const double n : ns) {
        const double x = Map(chart, area, values, n, 0.0).x();
        painter.drawLine(QPointF(x, area.bottom()), QPointF(x, area.bottom() + tick));
        painter.drawText(QRectF(x - px(40), area.bottom() + tick + px(2), px(80), metrics.height()),
                         Qt::AlignHCenter | Qt::AlignTop, QString::number(n, 'g', 10));
    }
    painter.drawText(QRectF(area.left(), area.bottom() + tick + px(2) + metrics.height(),
                            area.width(), metrics.height()),
                     Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("n"));

    // The clip keeps shifted markers and bars from spilling over the frame. The matching restore
    // lifts it before the next panel draws its title and labels outside its own area.
    painter.save();
    painter.setClipRect(area);
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (std::size_t s = 0; s < chart.Series.size(); ++s) {
        const ConvergenceSeries& series = chart.Series[s];
        if (series.Index != index || series.Points.empty()) {
            continue;
        }
        const QColor color = ConvergenceSeriesColor(chart, s);
        const double shift = Shift(chart, s);
        painter.setPen(QPen(color, px(1.8)));
        QPainterPath line;
        for (std::size_t i = 0; i < series.Points.size(); ++i) {
            const QPointF at =
                Map(chart, area, values, series.Points[i].N, series.Points[i].Estimate, shift);
            if (i == 0) {
                line.moveTo(at);
            } else {
                line.lineTo(at);
            }
        }
        // The marker loop below leaves a filled brush behind; without this reset the path of the
        // next series would be filled as a shape. The line goes first so that bars and markers lie
        // on top of it.
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(line);
        for (const ConvergencePoint& point : series.Points) {
            const QPointF at = Map(chart, area, values, point.N, point.Estimate, shift);
            if (point.Conf > 0.0) {
                const QPointF low =
                    Map(chart, area, values, point.N, point.Estimate - point.Conf, shift);
                const QPointF high =
                    Map(chart, area, values, point.N, point.Estimate + point.Conf, shift);
                painter.setPen(QPen(color, px(1.2)));
                painter.drawLine(low, high);
                painter.drawLine(low - QPointF(px(4), 0), low + QPointF(px(4), 0));
                painter.drawLine(high - QPointF(px(4), 0), high + QPointF(px(4), 0));
            }
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawEllipse(at, px(4), px(4));
        }
    }
    painter.restore();
}

void DrawLegend(const ConvergenceChart& chart, QPainter& painter) {
    const double scale = Scale(chart);
    const auto px = [scale](double base) { return base * scale; };
    const std::vector<QString> labels = Labels(chart);
    painter.setFont(PictureFont(px(15)));
    const QFontMetrics metrics(painter.font());
    const double top = chart.Size.height() - LegendHeight(chart) + px(8);
    const double column = (chart.Size.width() - px(40)) / 6.0;
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        // Entry i = 7 goes to column 1 of row 1, both counted from 0. The swatches use the same
        // label order and the same wrap of the colours as ConvergenceSeriesColor; if one changed
        // alone, the legend would no longer match the lines.
        const double x = px(20) + column * static_cast<double>(i % 6);
        const double y = top + px(26) * static_cast<double>(i / 6);
        painter.fillRect(QRectF(x, y + px(3), px(22), px(14)), kLineColors[i % kLineColors.size()]);
        painter.setPen(PictureInk);
        painter.drawText(
            QRectF(x + px(30), y, column - px(34), metrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter,
            metrics.elidedText(labels[i], Qt::ElideRight, static_cast<int>(column - px(34))));
    }
}

}  // namespace

std::vector<QString> ConvergencePanels(const ConvergenceChart& chart) {
    std::vector<QString> panels;
    for (const ConvergenceSeries& series : chart.Series) {
        if (std::find(panels.begin(), panels.end(), series.Index) == panels.end()) {
            panels.push_back(series.Index);
        }
    }
    return panels;
}

QRect ConvergencePanelArea(const ConvergenceChart& chart, std::size_t panel) {
    const double scale = Scale(chart);
    // A chart without series is laid out as one panel, which keeps the divisions by columns and
    // rows away from zero. Four panels give 3 columns and (4 + 2) / 3 = 2 rows, with panel 3
    // starting the second row; two panels share the full width.
    const std::size_t panels = std::max<std::size_t>(1, ConvergencePanels(chart).size());
    const std::size_t columns = std::min(panels, kPanelsPerRow);
    const std::size_t rows = (panels + kPanelsPerRow - 1) / kPanelsPerRow;
    const double top = 90 * scale;
    const double bottom = chart.Size.height() - LegendHeight(chart);
    const double cellWidth = (chart.Size.width() - 20 * scale) / static_cast<double>(columns);
    const double cellHeight = (bottom - top) / static_cast<double>(rows);
    const double left = 10 * scale + cellWidth * static_cast<double>(panel % kPanelsPerRow);
    const double cellTop = top + cellHeight * static_cast<double>(panel / kPanelsPerRow);
    // Room for the tick labels on the left, the panel's title above and n below.
    const int x = static_cast<int>(std::lround(left + 70 * scale));
    const int y = static_cast<int>(std::lround(cellTop + 30 * scale));
    // Of the 90 base pixels taken off the width, 70 lie left and 20 right; of the 80 taken off the
    // height, 30 lie above and 50 below. The lower limit of 1 keeps a very small picture from
    // giving an empty or negative area.
    const int width = std::max(1, static_cast<int>(std::lround(cellWidth - 90 * scale)));
    const int height = std::max(1, static_cast<int>(std::lround(cellHeight - 80 * scale)));
    return {x, y, width, height};
}

QColor ConvergenceSeriesColor(const ConvergenceChart& chart, std::size_t series) {
    // The colour goes by the label's place among the distinct labels, not by the series number,
    // and the ninth label takes the first colour again. A series number that does not exist throws
    // std::out_of_range from at().
    const std::vector<QString> labels = Labels(chart);
    const auto at = std::find(labels.begin(), labels.end(), chart.Series.at(series).Label);
    return kLineColors[static_cast<std::size_t>(at - labels.begin()) % kLineColors.size()];
}

QPointF ConvergencePointPosition(const ConvergenceChart& chart, std::size_t series,
                                 std::size_t point) {
    const ConvergenceSeries& s = chart.Series.at(series);
    const ConvergencePoint& p = s.Points.at(point);
    return Map(chart, ConvergencePanelArea(chart, PanelOf(chart, s.Index)),
               PanelRange(chart, s.Index), p.N, p.Estimate, Shift(chart, series));
}

void RenderConvergenceChart(const ConvergenceChart& chart, QPainter& painter) {
    // The panels and the legend change font, pen, brush and hints; the matching restore gives the
    // caller its painter state back. The white fill covers the whole picture, so it has to precede
    // the rest.
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.fillRect(QRect(QPoint(0, 0), chart.Size), Qt::white);
    DrawPictureHeading(painter, chart.Size, chart.Title, chart.Caption);
    const std::vector<QString> panels = ConvergencePanels(chart);
    for (std::size_t i = 0; i < panels.size(); ++i) {
        DrawPanel(chart, i, panels[i], painter);
    }
    DrawLegend(chart, painter);
    painter.restore();
}

}  // namespace orlimar
