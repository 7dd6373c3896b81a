// The regions picture: each group's cumulative distribution where its values put it, so that a
// parameter whose regime lies at its low end shows the group that holds at the top first.

#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>

#include "render/rsa_chart.h"

namespace orlimar {
namespace {

// Whether a pixel within `reach` of (x, y) has the colour `want` (antialiased edges aside).
bool ColourNear(const QImage& image, int x, int y, QColor want, int reach = 3) {
    for (int dy = -reach; dy <= reach; ++dy) {
        const QColor got = image.pixelColor(x, y + dy);
        if (std::abs(got.red() - want.red()) + std::abs(got.green() - want.green()) +
                std::abs(got.blue() - want.blue()) <
            40) {
            return true;
        }
    }
    return false;
}

TEST(RsaChart, EachGroupRisesWhereItsValuesLie) {
    RsaChart chart;
    chart.Title = QStringLiteral("Regional sensitivity of clusters>1");
    chart.HoldsName = QStringLiteral("clusters>1 holds");
    chart.OthersName = QStringLiteral("the others");
    // k1's regime at its low end; alpha's values alike in both groups; a third panel empty.
    chart.Parameters = {{QStringLiteral("k1"), {0.0, 0.1, 0.2}, {0.8, 0.9, 1.0}, 1.0},
                        {QStringLiteral("alpha"), {0.0, 1.0}, {0.0, 1.0}, 0.0},
                        {QStringLiteral("growth"), {}, {2.0}, 0.0}};
    chart.Size = QSize(1200, 560);
    const QImage image = RsaPicture(chart).Image();
    const QRect k1 = RsaPanelArea(chart, 0);
    const QRect alpha = RsaPanelArea(chart, 1);
    EXPECT_LT(k1.right(), alpha.left());
    EXPECT_EQ(k1.top(), alpha.top());
    // Halfway along k1's range every run that holds lies below, none of the others.
    const int middle = k1.center().x();
    EXPECT_TRUE(ColourNear(image, middle, k1.top(), RsaHoldsColor));
    EXPECT_TRUE(ColourNear(image, middle, k1.bottom(), RsaOthersColor));
    EXPECT_FALSE(ColourNear(image, middle, k1.bottom(), RsaHoldsColor));
}

}  // namespace
}  // namespace orlimar
