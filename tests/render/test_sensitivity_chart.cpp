// The sensitivity chart's picture: Sobol bars up or down from zero in their colours, with error
// bars reaching the intervals' ends; Morris points where their mu_star and sigma put them, to the
// right of and above one another as their numbers are; any size.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "render/sensitivity_chart.h"

namespace orlimar {
namespace {

SensitivityChart Sobol(QSize size = {800, 600}) {
    SensitivityChart chart;
    chart.Title = QStringLiteral("Sobol indices of max");
    chart.Size = size;
    chart.Parameters = {{QStringLiteral("k1"), 0.6, 0.05, 0.8, 0.1, 0, 0, 0},
                        {QStringLiteral("alpha"), -0.2, 0.05, 0.3, 0.02, 0, 0, 0},
                        {QStringLiteral("growth"), 0.1, 0.3, 0.15, 0.05, 0, 0, 0}};
    return chart;
}

// The topmost row of the ink that reaches up from row `y` in column x, before white.
int TopOfInk(const QImage& image, int x, int y) {
    while (y > 0 && QColor(image.pixel(x, y - 1)) != QColor(Qt::white)) {
        --y;
    }
    return y;
}

TEST(SensitivityChart, SobolBarsStandOnZeroInTheirColoursWithTheirIntervals) {
    for (const QSize size : {QSize(800, 600), QSize(1600, 900)}) {
        const SensitivityChart chart = Sobol(size);
        const QImage image = SensitivityPicture(chart).Image();
        ASSERT_EQ(image.size(), size);
        const QRect plot = SensitivityPlotArea(size);
        for (std::size_t i = 0; i < chart.Parameters.size(); ++i) {
            for (const bool total : {false, true}) {
                SCOPED_TRACE(std::to_string(i) + (total ? " ST" : " S1"));
                const QRectF bar = SobolBarArea(chart, i, total);
                EXPECT_TRUE(QRectF(plot).contains(bar));
                const QPoint inside(static_cast<int>(bar.left() + bar.width() / 6),
                                    static_cast<int>(bar.center().y()));
                EXPECT_EQ(QColor(image.pixel(inside)), total ? SobolTotalColor : SobolFirstColor);
            }
        }
        // A negative index hangs below the bars that stand on the same zero line.
        const QRectF down = SobolBarArea(chart, 1, false);
        const QRectF up = SobolBarArea(chart, 1, true);
        EXPECT_DOUBLE_EQ(down.top(), up.bottom());
        EXPECT_NEAR(down.height() / up.height(), 0.2 / 0.3, 0.02);
        // k1's ST error bar reaches from 0.7 to 0.9: 2 x 0.1 of a bar 0.8 high.
        const QRectF bar = SobolBarArea(chart, 0, true);
        const int x = static_cast<int>(bar.center().x());
        const int top = TopOfInk(image, x, static_cast<int>(bar.top()) - 1);
        const double perUnit = bar.height() / 0.8;
        EXPECT_NEAR(bar.top() - top, 0.1 * perUnit, 3.0 * size.height() / 600.0);
    }
}

TEST(SensitivityChart, MorrisPointsSitAtTheirMuStarAndSigma) {
    SensitivityChart chart;
    chart.ChartKind = SensitivityChart::Kind::MorrisPlane;
    chart.Parameters = {{QStringLiteral("k1"), 0, 0, 0, 0, 2.0, 0.3, 0.7},
                        {QStringLiteral("alpha"), 0, 0, 0, 0, 0.1, 0.1, 0.3},
                        {QStringLiteral("growth"), 0, 0, 0, 0, 0.4, 0.1, 0.3}};
    const QImage image = SensitivityPicture(chart).Image();
    const QRect plot = SensitivityPlotArea(chart.Size);
    const QPointF k1 = MorrisPointPosition(chart, 0);
    const QPointF alpha = MorrisPointPosition(chart, 1);
    const QPointF growth = MorrisPointPosition(chart, 2);
    for (const QPointF& point : {k1, alpha, growth}) {
        EXPECT_TRUE(QRectF(plot).contains(point));
        EXPECT_EQ(QColor(image.pixel(point.toPoint())), SobolFirstColor);
    }
    EXPECT_DOUBLE_EQ(alpha.y(), growth.y());
    EXPECT_NEAR((growth.x() - plot.left()) / (alpha.x() - plot.left()), 4.0, 1e-9);
    EXPECT_LT(k1.y(), alpha.y());
    EXPECT_NEAR((plot.bottom() + 1 - k1.y()) / (plot.bottom() + 1 - alpha.y()), 0.7 / 0.3, 1e-9);
}

// The heat map beside the bars: each pair in its square of the lower triangle, the largest |S2|
// in the full colour of its sign, a pair of 0 white.
TEST(SensitivityChart, PairsFillTheHeatMapInTheColourOfTheirSign) {
    SensitivityChart chart = Sobol({1200, 600});
    chart.Pairs = {{0, 1, 0.4, 0.1}, {0, 2, -0.4, 0.2}, {1, 2, 0.0, 0.05}};
    const QImage image = SensitivityPicture(chart).Image();
    const QRect bars = SensitivityPlotArea(chart.Size, true);
    EXPECT_LT(bars.right(), 1200 * 0.56);
    const QRectF k1Alpha = SobolPairCell(chart, 0);
    const QRectF k1Growth = SobolPairCell(chart, 1);
    const QRectF alphaGrowth = SobolPairCell(chart, 2);
    EXPECT_GT(k1Alpha.left(), bars.right());
    EXPECT_DOUBLE_EQ(k1Alpha.left(), k1Growth.left());       // the same column: k1
    EXPECT_DOUBLE_EQ(k1Growth.top(), alphaGrowth.top());     // the same row: growth
    EXPECT_DOUBLE_EQ(k1Growth.top(), k1Alpha.bottom());      // growth below alpha
    EXPECT_DOUBLE_EQ(alphaGrowth.left(), k1Growth.right());  // alpha right of k1
    EXPECT_TRUE(QRectF(QPointF(0, 0), QSizeF(chart.Size)).contains(alphaGrowth));
    // A corner of each square, away from its numbers.
    const auto corner = [&](const QRectF& cell) {
        return QColor(image.pixel((cell.topLeft() + QPointF(6, 6)).toPoint()));
    };
    EXPECT_EQ(corner(k1Alpha), PairPositiveColor);
    EXPECT_EQ(corner(k1Growth), PairNegativeColor);
    EXPECT_EQ(corner(alphaGrowth), QColor(Qt::white));
    // Without pairs the bars keep the whole width.
    EXPECT_EQ(SensitivityPlotArea(chart.Size), SensitivityPlotArea(chart.Size, false));
    EXPECT_GT(SensitivityPlotArea(chart.Size).right(), 1200 * 0.56);
}

TEST(SensitivityChart, PawnBarsAreTheMedianAndTheMaximum) {
    SensitivityChart chart;
    chart.ChartKind = SensitivityChart::Kind::PawnBars;
    SensitivityChartParameter k1{QStringLiteral("k1")};
    k1.PawnMedian = 0.2;
    k1.PawnMedianConf = 0.05;
    k1.PawnMax = 0.8;
    k1.PawnMaxConf = 0.05;
    SensitivityChartParameter alpha{QStringLiteral("alpha")};
    alpha.PawnMedian = 0.1;
    alpha.PawnMax = 0.15;
    chart.Parameters = {k1, alpha};
    const QImage image = SensitivityPicture(chart).Image();
    EXPECT_NEAR(SobolBarArea(chart, 0, true).height() / SobolBarArea(chart, 0, false).height(), 4.0,
                1e-9);
    EXPECT_NEAR(SobolBarArea(chart, 1, false).height() / SobolBarArea(chart, 0, false).height(),
                0.5, 1e-9);
    const QRectF median = SobolBarArea(chart, 0, false);
    EXPECT_EQ(QColor(image.pixel(QPointF(median.left() + 2, median.center().y()).toPoint())),
              SobolFirstColor);
}

// A parameter whose output falls as it rises (mu < 0) is a hollow ring, one that rises a disc.
TEST(SensitivityChart, MorrisMarkersShowTheSignOfMu) {
    SensitivityChart chart;
    chart.ChartKind = SensitivityChart::Kind::MorrisPlane;
    chart.Parameters = {{QStringLiteral("k1"), 0, 0, 0, 0, 2.0, 0.3, 0.7, -1.8},
                        {QStringLiteral("alpha"), 0, 0, 0, 0, 1.0, 0.1, 0.3, 0.9}};
    const QImage image = SensitivityPicture(chart).Image();
    const QPointF falls = MorrisPointPosition(chart, 0);
    const QPointF rises = MorrisPointPosition(chart, 1);
    EXPECT_EQ(QColor(image.pixel(falls.toPoint())), QColor(Qt::white));
    EXPECT_EQ(QColor(image.pixel((falls + QPointF(6, 0)).toPoint())), SobolFirstColor);  // ring
    EXPECT_EQ(QColor(image.pixel(rises.toPoint())), SobolFirstColor);
}

TEST(SensitivityChart, SvgCarriesTheTitle) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(WritePictureSvg(SensitivityPicture(Sobol()), buffer));
    EXPECT_TRUE(bytes.contains("<title>Sobol indices of max</title>"));
    EXPECT_TRUE(bytes.contains("</svg>"));
}

}  // namespace
}  // namespace orlimar
