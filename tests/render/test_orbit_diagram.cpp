// The orbit diagram's picture: every dot where the geometry says and in the colour of its run,
// unstable cycles as rings, faults on the axis, boundaries as lines, the legend's entries, and the
// exponents' panel under the dots.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <cmath>
#include <cstdlib>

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

// The darkest pixel within `radius` of `centre`: what a ring drawn around it is made of.
QColor DarkestAround(const QImage& image, QPoint centre, int radius) {
    QColor darkest(Qt::white);
    for (int y = centre.y() - radius; y <= centre.y() + radius; ++y) {
        for (int x = centre.x() - radius; x <= centre.x() + radius; ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.lightness() < darkest.lightness()) {
                darkest = c;
            }
        }
    }
    return darkest;
}

// Whether `seen` is `wanted` give or take antialiasing's blend with white.
bool NearlyOver(QColor seen, QColor wanted) {
    return std::abs(seen.red() - wanted.red()) < 40 &&
           std::abs(seen.green() - wanted.green()) < 40 &&
           std::abs(seen.blue() - wanted.blue()) < 40;
}

TEST(OrbitDiagram, AnUnstableCycleIsARingOfItsPeriodsColour) {
    OrbitDiagram diagram = HandMade();
    diagram.Dots[1].Unstable = true;  // one state of the 2-cycle
    diagram.Dots[2].Unstable = true;
    const QImage image = OrbitPicture(diagram).Image();
    for (const std::size_t i : {1u, 2u}) {
        const QPoint centre = OrbitDotCentre(diagram, i).toPoint();
        EXPECT_EQ(image.pixelColor(centre), QColor(Qt::white)) << i;
        EXPECT_TRUE(NearlyOver(DarkestAround(image, centre, 5), MapDiscreteColor(1))) << i;
    }
    EXPECT_EQ(image.pixelColor(OrbitDotCentre(diagram, 0).toPoint()), MapDiscreteColor(0));
}

TEST(OrbitDiagram, TheLegendNamesEachPeriodAndWhatElseIsDrawn) {
    OrbitDiagram diagram = HandMade();
    diagram.Dots[1].Unstable = true;
    const QImage image = OrbitPicture(diagram).Image();
    const std::vector<OrbitLegendEntry> legend = OrbitLegend(diagram);
    std::vector<QString> labels;
    for (const OrbitLegendEntry& entry : legend) {
        labels.push_back(entry.Label);
        if (entry.EntryKind == OrbitLegendEntry::Kind::Unstable) {
            EXPECT_EQ(image.pixelColor(entry.Swatch.center()), QColor(Qt::white));
            EXPECT_TRUE(NearlyOver(DarkestAround(image, entry.Swatch.center(), 8), entry.Color));
        } else {
            EXPECT_EQ(image.pixelColor(entry.Swatch.center()), entry.Color)
                << entry.Label.toStdString();
        }
    }
    EXPECT_EQ(labels, (std::vector<QString>{"period 1", "period 2", "unstable cycle", "not settled",
                                            "faulted (1)", "boundary"}));
    // Without an unstable cycle the legend does not name one.
    EXPECT_EQ(OrbitLegend(HandMade()).size(), legend.size() - 1);
}

// The hand-made diagram's values with an exponent each, the fault's missing.
OrbitDiagram WithExponents() {
    OrbitDiagram diagram = HandMade();
    diagram.Size = QSize(800, 800);
    diagram.Exponents = {{0.1, -0.02}, {0.2, -0.005}, {0.3, 0.01}, {0.4, std::nan("")}};
    return diagram;
}

TEST(OrbitDiagram, TheExponentsAreAPanelUnderTheDotsOnTheSameXAxis) {
    const OrbitDiagram diagram = WithExponents();
    const QImage image = OrbitPicture(diagram).Image();
    ASSERT_EQ(image.size(), QSize(800, 800));
    const QRect plot = OrbitPlotArea(diagram);
    const QRect panel = OrbitExponentArea(diagram);
    EXPECT_TRUE(OrbitExponentArea(HandMade()).isEmpty());
    // Under the dots, as wide, about 30% of their height together.
    EXPECT_EQ(panel.left(), plot.left());
    EXPECT_EQ(panel.right(), plot.right());
    EXPECT_GT(panel.top(), plot.bottom() + 10);
    EXPECT_EQ(panel.bottom(), RegimeMapPlotArea(diagram.Size).bottom());
    EXPECT_NEAR(panel.height(), 0.3 * (plot.height() + panel.height()), 30.0);

    const double zero = OrbitZeroLineY(diagram);
    EXPECT_EQ(image.pixelColor(panel.left() + 2, static_cast<int>(zero)), OrbitZeroLineColor);
    for (std::size_t i = 0; i + 1 < diagram.Exponents.size(); ++i) {
        const QPointF at = OrbitExponentCentre(diagram, i);
        SCOPED_TRACE(i);
        EXPECT_TRUE(panel.contains(at.toPoint()));
        // Each value's exponent stands under its dots, above zero when it is positive.
        EXPECT_NEAR(at.x(), OrbitDotCentre(diagram, i == 0 ? 0 : 2 * i - 1).x(), 1e-9);
        EXPECT_EQ(at.y() < zero, diagram.Exponents[i].Value > 0.0);
        EXPECT_EQ(image.pixelColor(at.toPoint()), OrbitExponentColor);
    }
    // The line joins neighbouring values and stops at the one without an exponent.
    const QPointF a = OrbitExponentCentre(diagram, 1);
    const QPointF b = OrbitExponentCentre(diagram, 2);
    EXPECT_TRUE(NearlyOver(DarkestAround(image, ((a + b) / 2.0).toPoint(), 1), OrbitExponentColor));
    const double fault = OrbitDotCentre(diagram, 5).x();
    for (int y = panel.top() + 1; y < panel.bottom(); ++y) {
        if (y != static_cast<int>(zero)) {
            ASSERT_EQ(image.pixelColor(static_cast<int>(fault), y), QColor(Qt::white)) << y;
        }
    }
    // The boundary crosses the panel too.
    const int x = static_cast<int>(std::lround(OrbitBoundaryX(diagram, 0.15)));
    EXPECT_EQ(image.pixelColor(x, panel.center().y()), OrbitBoundaryColor);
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
