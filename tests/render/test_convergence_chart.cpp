// The convergence picture: one panel per index in the order the series name them, every series
// through its estimates on a logarithmic n axis, its intervals drawn in its colour.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <algorithm>
#include <cstdlib>

#include "render/convergence_chart.h"

namespace orlimar {
namespace {

ConvergenceChart Chart() {
    ConvergenceChart chart;
    chart.Title = QStringLiteral("Convergence of the Sobol indices of max");
    chart.Series = {
        {QStringLiteral("S1"),
         QStringLiteral("k1"),
         {{16, 0.5, 0.2}, {32, 0.6, 0.1}, {64, 0.6, 0.05}}},
        {QStringLiteral("S1"),
         QStringLiteral("alpha"),
         {{16, 0.1, 0.2}, {32, 0.1, 0.1}, {64, 0.2, 0.05}}},
        {QStringLiteral("ST"),
         QStringLiteral("k1"),
         {{16, 0.9, 0.3}, {32, 0.8, 0.1}, {64, 0.8, 0.05}}},
        {QStringLiteral("mu"),
         QStringLiteral("alpha"),
         {{16, -2.0, -1}, {32, -1.0, -1}, {64, 1.0, -1}}},
    };
    return chart;
}

TEST(ConvergenceChart, PanelsInTheirOrderAndPointsWhereTheirNumbersPutThem) {
    for (const QSize size : {QSize(1200, 800), QSize(600, 400)}) {
        ConvergenceChart chart = Chart();
        chart.Size = size;
        const std::vector<QString> panels = ConvergencePanels(chart);
        ASSERT_EQ(panels.size(), 3u);
        EXPECT_EQ(panels[0], QStringLiteral("S1"));
        EXPECT_EQ(panels[2], QStringLiteral("mu"));
        const QRect s1 = ConvergencePanelArea(chart, 0);
        const QRect st = ConvergencePanelArea(chart, 1);
        EXPECT_LT(s1.right(), st.left());
        EXPECT_EQ(s1.top(), st.top());
        EXPECT_TRUE(QRect(QPoint(0, 0), size).contains(ConvergencePanelArea(chart, 2)));

        // n doubles: equal steps to the right; k1 above alpha where its S1 is larger.
        const QPointF a = ConvergencePointPosition(chart, 0, 0);
        const QPointF b = ConvergencePointPosition(chart, 0, 1);
        const QPointF c = ConvergencePointPosition(chart, 0, 2);
        EXPECT_NEAR(b.x() - a.x(), c.x() - b.x(), 1e-9);
        EXPECT_GT(b.x(), a.x());
        EXPECT_LT(b.y(), a.y());
        EXPECT_DOUBLE_EQ(b.y(), c.y());
        const QPointF alpha = ConvergencePointPosition(chart, 1, 0);
        EXPECT_GT(alpha.y(), a.y());
        EXPECT_NEAR(alpha.x(), a.x(), 20.0 * size.width() / 1200.0);  // side by side at one n
        for (std::size_t series = 0; series < chart.Series.size(); ++series) {
            for (std::size_t point = 0; point < 3; ++point) {
                const QPointF at = ConvergencePointPosition(chart, series, point);
                const QRect panel = ConvergencePanelArea(chart, series < 2 ? 0 : series - 1);
                EXPECT_TRUE(QRectF(panel).contains(at)) << series << " " << point;
            }
        }
    }
}

TEST(ConvergenceChart, EachLabelHasItsColourAndItsIntervalsAreDrawnInIt) {
    ConvergenceChart chart = Chart();
    EXPECT_EQ(ConvergenceSeriesColor(chart, 0), ConvergenceSeriesColor(chart, 2));  // k1 twice
    EXPECT_NE(ConvergenceSeriesColor(chart, 0), ConvergenceSeriesColor(chart, 1));
    EXPECT_EQ(ConvergenceSeriesColor(chart, 1), ConvergenceSeriesColor(chart, 3));  // alpha
    const QImage image = ConvergencePicture(chart).Image();
    ASSERT_EQ(image.size(), chart.Size);
    // Above k1's first S1 point, within its interval (0.5 +- 0.2), the line of its error bar.
    const QPointF at = ConvergencePointPosition(chart, 0, 0);
    const QPointF two = ConvergencePointPosition(chart, 0, 2);
    const double perUnit = (at.y() - ConvergencePointPosition(chart, 0, 1).y()) / 0.1;
    const QPoint inside = QPointF(at.x(), at.y() - 0.15 * perUnit).toPoint();
    // The bar is antialiased: the pixel nearest its colour across the bar's width.
    const QColor ink = ConvergenceSeriesColor(chart, 0);
    int nearest = 3 * 255;
    for (int dx = -2; dx <= 2; ++dx) {
        const QColor c(image.pixel(inside + QPoint(dx, 0)));
        nearest =
            std::min(nearest, std::abs(c.red() - ink.red()) + std::abs(c.green() - ink.green()) +
                                  std::abs(c.blue() - ink.blue()));
    }
    EXPECT_LT(nearest, 90);
    EXPECT_EQ(QColor(image.pixel(two.toPoint())), ConvergenceSeriesColor(chart, 0));
}

TEST(ConvergenceChart, SvgCarriesTheTitle) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(WritePictureSvg(ConvergencePicture(Chart()), buffer));
    EXPECT_TRUE(bytes.contains("<title>Convergence of the Sobol indices of max</title>"));
}

}  // namespace
}  // namespace orlimar
