// Cell positions and the distance table.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "ring_model.h"

namespace orlimar {
namespace {

// A new model's distances are all zero, so SetUp runs CalcDistances for every cell before a test
// reads Dist.
class RingGeometry : public ::testing::Test {
  protected:
    void SetUp() override {
        for (int i = 0; i < CellCount; ++i) {
            model.CalcDistances(i);
        }
    }
    const TCell& cell(int i) const { return model.Cells.at(static_cast<std::size_t>(i)); }
    RingModel model;
};

TEST_F(RingGeometry, CellsLieOnTheRingCounterClockwiseFromTheBottom) {
    struct Case {
        int cell, x, y;
    };
    // Centre (200, 200), radius 100, 15 degrees a cell, y growing downwards. Cell 1: x = 200 + 100
    // sin 15° = 225.9, rounded to 226; y = 200 + 100 cos 15° = 296.6, rounded to 297.
    const Case cases[] = {{0, 200, 300}, {1, 226, 297},  {3, 271, 271},  {6, 300, 200},
                          {9, 271, 129}, {12, 200, 100}, {18, 100, 200}, {23, 174, 297}};
    ASSERT_EQ(model.Cells.size(), 24u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell);
        EXPECT_EQ(cell(c.cell).X, c.x);
        EXPECT_EQ(cell(c.cell).Y, c.y);
        EXPECT_EQ(cell(c.cell).Radius, 8);
    }
}

TEST_F(RingGeometry, NewCellsStartAtZero) {
    // The fixture's own model already has its distances filled in.
    RingModel fresh;
    for (const TCell& c : fresh.Cells) {
        EXPECT_EQ(c.Population, 0.0);
        EXPECT_EQ(c.Potential, 0.0);
        EXPECT_EQ(c.Color, 0);
        for (double d : c.Dist) {
            EXPECT_EQ(d, 0.0);
        }
    }
}

TEST_F(RingGeometry, DistanceTableIsSymmetricWithZeroDiagonal) {
    EXPECT_EQ(cell(0).Dist[0], 0.0);
    // Cells 0 and 12 are 200 pixels apart, which is 2 in units of the radius.
    EXPECT_EQ(cell(0).Dist[12], 2.0);
    for (int i = 0; i < CellCount; ++i) {
        EXPECT_EQ(cell(i).Dist[i], 0.0);
        for (int k = 0; k < CellCount; ++k) {
            // Compared as bits, because == would let 0.0 pass for -0.0.
            EXPECT_EQ(std::bit_cast<std::uint64_t>(cell(i).Dist[k]),
                      std::bit_cast<std::uint64_t>(cell(k).Dist[i]))
                << i << "," << k;
        }
    }
}

TEST_F(RingGeometry, NeighbourDistancesComeFromRoundedPixels) {
    // Cells 0 and 1 differ by 26 and 3 pixels: sqrt(676 + 9) / 100 = 0.261725, against 0.261052
    // for the exact chord.
    EXPECT_NEAR(cell(0).Dist[1], 0.261725046566048, 1e-15);
    // The exact circle's chord, which the window shows at start-up.
    EXPECT_NEAR(RingModel::NeighbourDistance(), 0.261052384439294, 1e-15);
    EXPECT_EQ(
        RingModel::NeighbourDistance(),
        RingModel::Distance(0, 1, std::sin(RingModel::AngleStep), std::cos(RingModel::AngleStep)));
}

}  // namespace
}  // namespace orlimar
