// The random population setup and the sources it draws from.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "model/ring_model.h"

namespace orlimar {
namespace {

// Hands out scripted draws; each attempt starts the next script line.
class ScriptedSource : public UniformSource {
  public:
    explicit ScriptedSource(std::vector<std::vector<double>> attempts)
        : attempts_(std::move(attempts)) {}
    void BeginAttempt() override {
        ++attemptsStarted;
        next_ = 0;
    }
    double Next() override {
        const auto& draws = attempts_.at(static_cast<std::size_t>(attemptsStarted - 1));
        return draws.at(next_++ % draws.size());
    }
    int attemptsStarted = 0;

  private:
    std::vector<std::vector<double>> attempts_;
    std::size_t next_ = 0;
};

class Setup : public ::testing::Test {
  protected:
    RingModel model;
};

TEST_F(Setup, SharesAndColoursFollowTheDraws) {
    ScriptedSource source({{0.5, 0.75, 0.0}});  // cells 0, 3, 6, ... draw 0.5; 1, 4, ... 0.75
    model.DrawRandomPopulation(source);
    EXPECT_EQ(model.Cells()[0].Population, 1.0 / 24.0);
    EXPECT_EQ(model.Cells()[0].Color, 255);
    EXPECT_EQ(model.Cells()[1].Population, 0.0625);
    EXPECT_EQ(model.Cells()[1].Color, 382);  // Round(382.5), ties to even
    EXPECT_EQ(model.Cells()[2].Population, 0.0);
    // The remainder of 8/24 + 8/16 summed in cell order: 1/6, off by the sum's rounding.
    EXPECT_EQ(model.Cells()[23].Population, 0x1.5555555555558p-3);
    EXPECT_EQ(model.Cells()[23].Color, 1020);
    EXPECT_EQ(model.Cells()[12].Dist[0], 2.0);  // the distance table is filled
}

TEST_F(Setup, AFailedAttemptLeavesNothingBehind) {
    // 23 draws of 0.99 exceed 1 in sum; the second attempt succeeds.
    ScriptedSource source({{0.99}, {0.25, 0.5}});
    model.DrawRandomPopulation(source);
    EXPECT_EQ(source.attemptsStarted, 2);
    for (int i = 0; i < 23; ++i) {
        const double expected = (i % 2 == 0 ? 0.25 : 0.5) * 2.0 / 24.0;
        EXPECT_EQ(model.Cells()[static_cast<std::size_t>(i)].Population, expected) << i;
        EXPECT_EQ(model.Cells()[static_cast<std::size_t>(i)].Color,
                  RingModel::SetupColor(expected));
    }
    EXPECT_GE(model.Cells()[23].Population, 0.0);
}

TEST_F(Setup, ARemainderOfExactlyZeroIsAccepted) {
    // Sixteen shares of 1/16 make exactly 1.
    std::vector<double> draws(23, 0.0);
    for (int i = 0; i < 16; ++i) {
        draws[static_cast<std::size_t>(i)] = 0.75;
    }
    ScriptedSource source({draws});
    model.DrawRandomPopulation(source);
    EXPECT_EQ(source.attemptsStarted, 1);
    EXPECT_EQ(model.Cells()[23].Population, 0.0);
    EXPECT_EQ(model.Cells()[23].Color, 0);
}

TEST_F(Setup, SeededSharesAreNonNegativeAndSumToOne) {
    for (std::uint64_t seed = 0; seed < 300; ++seed) {
        SeededSource source(seed);
        model.DrawRandomPopulation(source);
        double sum = 0.0;
        for (const Cell& cell : model.Cells()) {
            ASSERT_GE(cell.Population, 0.0) << "seed " << seed;
            ASSERT_LE(cell.Population, 1.0) << "seed " << seed;
            sum += cell.Population;
        }
        ASSERT_NEAR(sum, 1.0, 1e-14) << "seed " << seed;
    }
}

// The first draws of seed 42, from an independent implementation of the stream (mt19937_64, the
// top 53 bits of each number); a new attempt continues the stream.
TEST(UniformSources, SeededSourceIsTheDocumentedStreamAndNeverReseeds) {
    SeededSource source(42);
    source.BeginAttempt();
    EXPECT_EQ(source.Next(), 0.755155532954539);
    EXPECT_EQ(source.Next(), 0.6390313938546974);
    source.BeginAttempt();
    EXPECT_EQ(source.Next(), 0.7521452007480266);
    EXPECT_EQ(source.Next(), 0.13627268363243705);
}

// Two clock sources would draw the same numbers if an attempt did not reseed from the clock.
TEST(UniformSources, TheClockSourceReseedsOnEveryAttempt) {
    ClockReseededSource first;
    ClockReseededSource second;
    for (int attempt = 0; attempt < 3; ++attempt) {
        first.BeginAttempt();
        second.BeginAttempt();
        std::vector<double> a;
        std::vector<double> b;
        for (int i = 0; i < 23; ++i) {
            a.push_back(first.Next());
            b.push_back(second.Next());
        }
        EXPECT_NE(a, b) << attempt;
    }
}

TEST_F(Setup, TheSameSeedGivesTheSameSetup) {
    SeededSource first(2026);
    model.DrawRandomPopulation(first);
    const auto cells = model.Cells();
    SeededSource second(2026);
    model.DrawRandomPopulation(second);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        EXPECT_EQ(model.Cells()[i].Population, cells[i].Population);
        EXPECT_EQ(model.Cells()[i].Color, cells[i].Color);
    }
}

TEST_F(Setup, GivenSharesGetTheSetupColours) {
    std::array<double, CellCount> shares{};
    shares.fill(1.0 / 24.0);
    shares[3] = 0.0625;
    model.SetupFromShares(shares);
    EXPECT_EQ(model.Cells()[0].Color, 255);
    EXPECT_EQ(model.Cells()[3].Color, 382);
    EXPECT_EQ(model.Cells()[0].Dist[12], 2.0);
}

}  // namespace
}  // namespace orlimar
