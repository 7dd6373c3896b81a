// Cell positions and the distance table.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "model/correct_maths.h"
#include "model/ring_model.h"

namespace orlimar {
namespace {

class RingGeometry : public ::testing::Test {
  protected:
    void SetUp() override {
        for (int i = 0; i < CellCount; ++i) {
            model.CalcDistances(i);
        }
    }
    const Cell& cell(int i) const { return model.Cells().at(static_cast<std::size_t>(i)); }
    RingModel model;
};

// Every cell of a new model, counter-clockwise on screen from the bottom; the rounding of the
// pixel positions is what makes the distances uneven.
TEST_F(RingGeometry, CellsLieOnTheRingCounterClockwiseFromTheBottom) {
    const int positions[CellCount][2] = {{200, 300}, {226, 297}, {250, 287}, {271, 271}, {287, 250},
                                         {297, 226}, {300, 200}, {297, 174}, {287, 150}, {271, 129},
                                         {250, 113}, {226, 103}, {200, 100}, {174, 103}, {150, 113},
                                         {129, 129}, {113, 150}, {103, 174}, {100, 200}, {103, 226},
                                         {113, 250}, {129, 271}, {150, 287}, {174, 297}};
    const RingModel fresh;
    for (int i = 0; i < CellCount; ++i) {
        SCOPED_TRACE(i);
        const Cell& c = fresh.Cells()[static_cast<std::size_t>(i)];
        EXPECT_EQ(c.X, positions[i][0]);
        EXPECT_EQ(c.Y, positions[i][1]);
        EXPECT_EQ(c.Radius, 8);
    }
}

TEST_F(RingGeometry, DistanceTableIsSymmetricWithZeroDiagonal) {
    EXPECT_EQ(cell(0).Dist[0], 0.0);
    EXPECT_EQ(cell(0).Dist[12], 2.0);
    for (int i = 0; i < CellCount; ++i) {
        EXPECT_EQ(cell(i).Dist[i], 0.0);
        for (int k = 0; k < CellCount; ++k) {
            EXPECT_EQ(std::bit_cast<std::uint64_t>(cell(i).Dist[k]),
                      std::bit_cast<std::uint64_t>(cell(k).Dist[i]))
                << i << "," << k;
        }
    }
}

TEST_F(RingGeometry, NeighbourDistancesComeFromRoundedPixels) {
    EXPECT_NEAR(cell(0).Dist[1], 0.261725046566048, 1e-15);
    // The exact circle's chord, which the window shows at start-up.
    EXPECT_NEAR(RingModel::NeighbourDistance(), 0.261052384439294, 1e-15);
    // From the correctly rounded sine and cosine of the angle step (their Taylor series summed in
    // 80-digit decimals), whatever the C library's would give.
    constexpr double sine = 0x1.0907dc192cf18p-2;
    constexpr double cosine = 0x1.ee8dd4748c683p-1;
    EXPECT_EQ(cr::Sin(RingModel::AngleStep), sine);
    EXPECT_EQ(cr::Cos(RingModel::AngleStep), cosine);
    EXPECT_EQ(RingModel::NeighbourDistance(), RingModel::Distance(0, 1, sine, cosine));
}

}  // namespace
}  // namespace orlimar
