// The orbit diagram's picture: every dot where the geometry says and in the colour of its run,
// faults on the axis, boundaries as lines, and the legend's entries.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "render/orbit_diagram.h"
#include "render/regime_map.h"

namespace orlimar {
namespace {

using Kind = OrbitDot::Kind;

// A fixed point, a 2-cycle, a run that did not settle, a fault and a boundary.
OrbitDiagram HandMade() {
    OrbitDiagram diagram;
    diagram.Title = QStringLiteral("max along k1");
    diagram.Caption = QStringLiteral("seed 1, 900 steps");
    diagram.XName = QStringLiteral("k1");
    diagram.YName = QStringLiteral("max");
    diagram.Dots = {{0.1, 1.0, Kind::Settled, 1},   {0.2, 0.5, Kind::Settled, 2},
                    {0.2, 1.5, Kind::Settled, 2},   {0.3, 0.8, Kind::Unsettled, 0},
                    {0.3, 1.2, Kind::Unsettled, 0}, {0.4, 0.0, Kind::Faulted, 0}};
    diagram.Boundaries = {0.15};
    return diagram;
}

QColor PixelAt(const QImage& image, QPointF point) {
    return image.pixelColor(point.toPoint());
}

TEST(OrbitDiagram, EachDotIsInTheColourOfItsRunWhereTheAxesPutIt) {
    const OrbitDiagram diagram = HandMade();
    const QImage image = OrbitPicture(diagram).Image();
    ASSERT_EQ(image.size(), QSize(800, 600));
    const QRect plot = OrbitPlotArea(diagram);
    for (std::size_t i = 0; i < diagram.Dots.size(); ++i) {
        const OrbitDot& dot = diagram.Dots[i];
        const QPointF centre = OrbitDotCentre(diagram, i);
        SCOPED_TRACE(testing::Message() << dot.X << ", " << dot.Y);
        EXPECT_TRUE(plot.contains(centre.toPoint()));
        EXPECT_EQ(PixelAt(image, centre), OrbitDotColor(diagram, dot));
    }
    // Periods take the map's palette in increasing order; tails are grey, faults sit on the axis.
    EXPECT_EQ(OrbitDotColor(diagram, diagram.Dots[0]), MapDiscreteColor(0));
    EXPECT_EQ(OrbitDotColor(diagram, diagram.Dots[1]), MapDiscreteColor(1));
    EXPECT_EQ(OrbitDotColor(diagram, diagram.Dots[3]), OrbitUnsettledColor);
    EXPECT_EQ(OrbitDotColor(diagram, diagram.Dots[5]), OrbitFaultColor);
    EXPECT_GT(OrbitDotCentre(diagram, 5).y(), OrbitDotCentre(diagram, 1).y());
    EXPECT_NEAR(OrbitDotCentre(diagram, 5).y(), plot.bottom(), 8.0);
    // Linear axes: the 2-cycle's dots lie one above the other, the fixed point's half way.
    const QPointF low = OrbitDotCentre(diagram, 1);
    const QPointF high = OrbitDotCentre(diagram, 2);
    EXPECT_EQ(low.x(), high.x());
    EXPECT_NEAR(OrbitDotCentre(diagram, 0).y(), (low.y() + high.y()) / 2.0, 1e-9);
    EXPECT_NEAR(low.x() - OrbitDotCentre(diagram, 0).x(), OrbitDotCentre(diagram, 3).x() - low.x(),
                1e-9);

    // The boundary runs from the top of the plot to its bottom, between the dots it separates.
    const int x = static_cast<int>(std::lround(OrbitBoundaryX(diagram, 0.15)));
    EXPECT_GT(x, OrbitDotCentre(diagram, 0).x());
    EXPECT_LT(x, low.x());
    for (const int y : {plot.top() + 2, plot.center().y(), plot.bottom() - 2}) {
        EXPECT_EQ(image.pixelColor(x, y), OrbitBoundaryColor) << y;
    }
}

TEST(OrbitDiagram, TheLegendNamesEachPeriodAndWhatElseIsDrawn) {
    const OrbitDiagram diagram = HandMade();
    const QImage image = OrbitPicture(diagram).Image();
    const std::vector<OrbitLegendEntry> legend = OrbitLegend(diagram);
    std::vector<QString> labels;
    for (const OrbitLegendEntry& entry : legend) {
        labels.push_back(entry.Label);
        EXPECT_EQ(image.pixelColor(entry.Swatch.center()), entry.Color)
            << entry.Label.toStdString();
    }
    EXPECT_EQ(labels, (std::vector<QString>{"period 1", "period 2", "not settled", "faulted (1)",
                                            "boundary"}));
}

TEST(OrbitDiagram, PeriodsBeyondTwelveShareTheLastEntry) {
    OrbitDiagram diagram;
    for (std::int64_t period = 1; period <= 14; ++period) {
        diagram.Dots.push_back({0.01 * static_cast<double>(period), 1.0, Kind::Settled, period});
    }
    const std::vector<OrbitLegendEntry> legend = OrbitLegend(diagram);
    ASSERT_EQ(legend.size(), 12u);
    EXPECT_EQ(legend[10].Label, QStringLiteral("period 11"));
    EXPECT_EQ(legend[11].Label, QString::fromUtf8("period \u2265 12"));
    EXPECT_EQ(OrbitDotColor(diagram, diagram.Dots[13]), legend[11].Color);
    EXPECT_NE(legend[10].Color, legend[11].Color);
}

// Labels of many digits (a narrow range far from zero) take room from the plot rather than run off
// the picture's left edge; the short ones of the hand-made diagram leave the map's plot area.
TEST(OrbitDiagram, TheWidestYLabelFitsLeftOfTheAxis) {
    EXPECT_EQ(OrbitPlotArea(HandMade()), RegimeMapPlotArea(HandMade().Size));
    OrbitDiagram diagram = HandMade();
    diagram.Dots = {{0.1, 12345.00012, Kind::Settled, 1}, {0.2, 12345.00019, Kind::Settled, 1}};
    diagram.Boundaries.clear();
    const QImage image = OrbitPicture(diagram).Image();
    const QRect plot = OrbitPlotArea(diagram);
    EXPECT_GT(plot.left(), RegimeMapPlotArea(diagram.Size).left());
    // Nothing is drawn left of the axis's name, which begins 10 pixels in.
    for (int y = plot.top(); y <= plot.bottom(); ++y) {
        for (int x = 0; x < 8; ++x) {
            ASSERT_EQ(image.pixelColor(x, y), QColor(Qt::white)) << x << ", " << y;
        }
    }
}

TEST(OrbitDiagram, SvgCarriesTheTitle) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(WritePictureSvg(OrbitPicture(HandMade()), buffer));
    EXPECT_TRUE(bytes.contains("<title>max along k1</title>"));
    EXPECT_TRUE(bytes.contains("</svg>"));
}

}  // namespace
}  // namespace orlimar
