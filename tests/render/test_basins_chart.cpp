// The census picture: each band in the colour of its class, each fault a colour of its own, and a
// legend whose long labels (a fault's message with its English) go on over more lines.

#include <gtest/gtest.h>

#include <QImage>
#include <set>
#include <utility>

#include "render/basins_chart.h"
#include "render/orbit_diagram.h"
#include "render/regime_map.h"

namespace orlimar {
namespace {

using Kind = BasinBand::Kind;

const QString kDivision =
    QStringLiteral("Gleitkommadivision durch Null (floating-point division by zero)");
const QString kOverflow = QStringLiteral("Gleitkommaüberlauf (floating-point overflow)");

// Three values: a settled attractor and runs that did not settle, then the two faults, then one
// fault alone.
BasinsChart HandMade() {
    BasinsChart chart;
    chart.Title = QStringLiteral("basins along k1");
    chart.Caption = QStringLiteral("4 starts a point");
    chart.XName = QStringLiteral("k1");
    chart.Bands = {{0.1, 0.75, 1, QStringLiteral("1 cluster, period 1"), Kind::Settled},
                   {0.1, 0.25, 2, QStringLiteral("not settled"), Kind::Unsettled},
                   {0.2, 0.5, 3, kOverflow, Kind::Faulted},
                   {0.2, 0.5, 4, kDivision, Kind::Faulted},
                   {0.3, 1.0, 3, kOverflow, Kind::Faulted}};
    return chart;
}

TEST(BasinsChart, EachFaultHasAColourOfItsOwn) {
    const BasinsChart chart = HandMade();
    std::set<QRgb> colours;
    for (const BasinBand& band : chart.Bands) {
        colours.insert(BasinColor(chart, band).rgb());
    }
    EXPECT_EQ(colours.size(), 4u);  // the one fault in two places keeps its colour
    EXPECT_EQ(BasinColor(chart, chart.Bands[0]), MapDiscreteColor(0));
    EXPECT_EQ(BasinColor(chart, chart.Bands[1]), OrbitUnsettledColor);
    EXPECT_EQ(BasinColor(chart, chart.Bands[2]), OrbitFaultColor);
    EXPECT_EQ(BasinColor(chart, chart.Bands[4]), BasinColor(chart, chart.Bands[2]));

    // The middle column: overflow below, division by zero above, in their colours.
    const QImage image = BasinsPicture(chart).Image();
    const QRect plot = BasinsPlotArea(chart.Size);
    const int x = plot.left() + plot.width() / 2;
    EXPECT_EQ(image.pixelColor(x, plot.top() + plot.height() * 3 / 4), OrbitFaultColor);
    EXPECT_EQ(image.pixelColor(x, plot.top() + plot.height() / 4),
              BasinColor(chart, chart.Bands[3]));
}

TEST(BasinsChart, ALongLabelGoesOnOverMoreLinesInsteadOfBeingCutOff) {
    const BasinsChart chart = HandMade();
    const QImage image = BasinsPicture(chart).Image();
    const QRect plot = BasinsPlotArea(chart.Size);
    // The legend's text, right of its swatches: the lines of ink, each a run of inked rows.
    const int textLeft = plot.right() + 34 + 22;
    int lines = 0;
    bool inked = false;
    for (int y = plot.top(); y < image.height(); ++y) {
        bool row = false;
        for (int x = textLeft; x < image.width() && !row; ++x) {
            row = image.pixelColor(x, y).lightness() < 160;
        }
        lines += row && !inked ? 1 : 0;
        inked = row;
    }
    // The heading, two one-line labels, and at least two lines for each fault.
    EXPECT_GE(lines, 7);
}

TEST(BasinsChart, EveryValueHasItsColumnWhicheverWayTheGridRuns) {
    for (const bool descending : {false, true}) {
        BasinsChart chart;
        chart.XName = QStringLiteral("alpha");
        chart.Bands = {{0.3, 1.0, 1, QStringLiteral("1 cluster, period 1"), Kind::Settled},
                       {0.5, 1.0, 2, QStringLiteral("2 clusters, period 2"), Kind::Settled}};
        if (descending) {
            std::swap(chart.Bands[0], chart.Bands[1]);
        }
        const QImage image = BasinsPicture(chart).Image();
        const QRect plot = BasinsPlotArea(chart.Size);
        // Half a step of room either side: 0.3 is centred a quarter of the way across, 0.5 at
        // three quarters.
        const int y = plot.top() + plot.height() / 2;
        for (const BasinBand& band : chart.Bands) {
            const double along = band.X < 0.4 ? 0.25 : 0.75;
            const int x = plot.left() + static_cast<int>(along * plot.width());
            EXPECT_EQ(image.pixelColor(x, y), BasinColor(chart, band))
                << "descending " << descending << ", x " << band.X;
        }
    }
}

}  // namespace
}  // namespace orlimar
