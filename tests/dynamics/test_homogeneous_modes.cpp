// The homogeneous state (a fixed point of the literal step) and the modes its Jacobian's
// eigenvalues are assigned to, against finite differences and the figures the design parameters
// are known to give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "dynamics/fourier_modes.h"
#include "model/ring_model.h"
#include "tests/support/step_differences.h"

namespace orlimar {
namespace {

// Fixes four of the five parameters so that these tests vary k1 alone; k1 0.2 gives what they call
// the design parameters. The values go in by position, so they depend on the order of ModelParams'
// fields.
ModelParams WithK1(double k1) {
    return {k1, 1.0, 0.3, 0.05, 2.0};
}

TEST(HomogeneousState, IsAFixedPointOfTheLiteralStep) {
    for (double k1 : {0.05, 0.2, 0.3}) {
        const ModelParams params = WithK1(k1);
        const HomogeneousState state = FindHomogeneousState(StepDerivative(params));
        ASSERT_TRUE(state.Found()) << k1;
        const PopulationArray next = LiteralStep(state.population, params);
        double largest = 0.0;
        for (std::size_t i = 0; i < CellCount; ++i) {
            largest = std::max(largest, std::fabs(next[i] - state.population[i]));
        }
        // The bound is relative to the largest population: 1e-15 is about four and a half times a
        // double's epsilon, so one step may move a cell by rounding only.
        EXPECT_LE(largest,
                  1e-15 * *std::max_element(state.population.begin(), state.population.end()))
            << k1;
        // Exact equality, not nearness: the residual has to be this same quotient, the largest
        // change of a cell over the largest population. Another norm, or another order of
        // operations, can differ in the last bit and fail here.
        EXPECT_EQ(largest / *std::max_element(state.population.begin(), state.population.end()),
                  state.residual);
    }
    // The design parameters: c near 0.0268, the 24 shares summing to about 0.642, and not all
    // equal (the ring is uneven).
    const HomogeneousState design = FindHomogeneousState(StepDerivative(WithK1(0.2)));
    // The two figures belong together: 24 cells at 0.02676 sum to 0.64224, within 1e-4 of the
    // total expected below, although the cells themselves differ.
    EXPECT_NEAR(design.start, 0.02676, 1e-4);
    EXPECT_NEAR(std::accumulate(design.population.begin(), design.population.end(), 0.0), 0.6423,
                1e-4);
    EXPECT_NE(design.population[0], design.population[1]);
}

TEST(HomogeneousState, IsNoneWithoutAPositiveRoot) {
    struct Case {
        const char* name;
        ModelParams params;
    };
    const Case cases[] = {
        {"no forces", {0.0, 0.0, 0.3, 0.05, 2.0}},
        {"negative discriminant", {0.1, 0.0, 0.3, 0.05, 0.5}},
        {"no growth", {0.2, 1.0, 0.3, 0.05, 0.0}},
        {"overflowing weights", {0.2, 1.0, -1000.0, 0.05, 2.0}},
    };
    for (const Case& c : cases) {
        const ModeAnalysis analysis = AnalyseModes(c.params);
        EXPECT_FALSE(analysis.homogeneous.Found()) << c.name;
        EXPECT_EQ(HomogeneousName(analysis.homogeneous), "none") << c.name;
        // Zero is also the prediction for a stable state, such as k1 0.05 further down, so it
        // cannot show alone that no state was found; the name and the empty eigenvalues do.
        EXPECT_EQ(analysis.predictedClusters, 0) << c.name;
        EXPECT_TRUE(analysis.eigenvalues.empty()) << c.name;
        // NaN compares unequal even to itself, so an equality check could not pass here.
        EXPECT_TRUE(std::isnan(analysis.growth[2])) << c.name;
    }
}

TEST(Modes, EigenvaluesMatchThoseOfADifferenceJacobian) {
    for (double k1 : {0.1, 0.2, 0.5}) {
        const ModeAnalysis analysis = AnalyseModes(WithK1(k1));
        // Of a Jacobian made independently of the derivative's formula.
        const std::vector<Complex> estimate =
            Eigenvalues(DifferenceJacobian(analysis.homogeneous.population, WithK1(k1)));
        // Fatal on a mismatch, because the loop below indexes both lists with the same n.
        ASSERT_EQ(analysis.eigenvalues.size(), estimate.size());
        for (std::size_t n = 0; n < estimate.size(); ++n) {
            // Compared by position, so both lists must come in the same order, conjugate pairs
            // included. The tolerance leaves room for the error of finite differences.
            EXPECT_LE(std::abs(analysis.eigenvalues[n].value - estimate[n]), 1e-6)
                << "k1 " << k1 << ", eigenvalue " << n;
        }
    }
}

TEST(Modes, EigenvectorsAreEigenvectorsOfUnitLength) {
    const StepDerivative derivative(WithK1(0.5));
    const HomogeneousState state = FindHomogeneousState(derivative);
    const StepMatrix jacobian = derivative.Jacobian(state.population);
    int complex = 0;
    for (const EigenPair& pair : EigenPairs(jacobian)) {
        complex += pair.value.imag() != 0.0 ? 1 : 0;
        double length = 0.0;
        for (std::size_t i = 0; i < CellCount; ++i) {
            Complex image = 0.0;
            for (std::size_t k = 0; k < CellCount; ++k) {
                image += jacobian[i][k] * pair.vector[k];
            }
            EXPECT_LE(std::abs(image - pair.value * pair.vector[i]), 1e-12) << pair.value;
            // std::norm is the squared modulus, so this sums squares, and unit length can be
            // checked against 1 without a root.
            length += std::norm(pair.vector[i]);
        }
        EXPECT_NEAR(length, 1.0, 1e-14);
    }
    // A matrix with complex pairs, so that both halves of a pair are checked.
    StepMatrix rotation{};
    // Each 2 by 2 block has the eigenvalues plus and minus i times the root of (1 + row): row 0
    // gives ±i, row 2 gives ±i√3. The growing entry keeps the pairs distinct. Stepping by two
    // stays in bounds because the cell count is even.
    for (std::size_t i = 0; i < CellCount; i += 2) {
        rotation[i][i + 1] = -1.0 - static_cast<double>(i);
        rotation[i + 1][i] = 1.0;
    }
    for (const EigenPair& pair : EigenPairs(rotation)) {
        ++complex;
        for (std::size_t i = 0; i < CellCount; ++i) {
            Complex image = 0.0;
            for (std::size_t k = 0; k < CellCount; ++k) {
                image += rotation[i][k] * pair.vector[k];
            }
            EXPECT_LE(std::abs(image - pair.value * pair.vector[i]), 1e-12) << pair.value;
        }
    }
    EXPECT_GE(complex, CellCount);
}

TEST(Modes, PredictTheClustersTheDesignParametersAreKnownFor) {
    struct Case {
        double k1;
        int predicted;
        double leading;
    };
    // Stable below k1 0.2 (|lambda| 0.9998 and closer to 1), modes 2 and 3 growing at 0.2, mode 1
    // leading from 0.3.
    const Case cases[] = {
        {0.05, 0, 0.99979}, {0.15, 0, 0.99999}, {0.2, 2, 1.00088}, {0.3, 1, 1.01008}};
    for (const Case& c : cases) {
        const ModeAnalysis analysis = AnalyseModes(WithK1(c.k1));
        // This carries the verdict on stability: at k1 0.15 the expected 0.99999 with its
        // tolerance of 1e-5 reaches 1.0, so the modulus check cannot tell shrinking from neutral.
        EXPECT_EQ(analysis.predictedClusters, c.predicted) << c.k1;
        EXPECT_NEAR(analysis.Leading(), c.leading, 1e-5) << c.k1;
        // The first eigenvalue must be the leading one, and its mode's growth the identical
        // double, not one recomputed by another route.
        EXPECT_EQ(analysis.growth[static_cast<std::size_t>(analysis.eigenvalues.front().mode)],
                  analysis.Leading())
            << c.k1;
    }
    const ModeAnalysis design = AnalyseModes(WithK1(0.2));
    // Modes 2 and 3 lie 0.00042 apart, far more than the tolerance, so these two checks also
    // settle which of them leads.
    EXPECT_NEAR(design.growth[2], 1.00088, 1e-5);
    EXPECT_NEAR(design.growth[3], 1.00046, 1e-5);
    EXPECT_LT(design.growth[1], 1.0);
    // The uniform direction shrinks fast: total population is what the fixed point pins.
    EXPECT_LT(design.growth[0], 0.1);
}

TEST(Modes, SharesOfPureFourierModes) {
    for (int m = 0; m < ModeCount; ++m) {
        std::vector<Complex> vector(CellCount);
        for (int j = 0; j < CellCount; ++j) {
            // The phase mixes cosine and sine parts, so a share that counted only one would fall
            // short. The vector is not of unit length (for mode 0 its squares sum to about 21.9),
            // so the shares must be normalised to reach 1. The wave closes on itself only with 24
            // cells.
            vector[static_cast<std::size_t>(j)] = std::cos(2.0 * M_PI * m * j / 24.0 + 0.3);
        }
        const std::array<double, ModeCount> shares = ModeShares(vector);
        for (int n = 0; n < ModeCount; ++n) {
            EXPECT_NEAR(shares[static_cast<std::size_t>(n)], n == m ? 1.0 : 0.0, 1e-12)
                << "mode " << m << ", share of " << n;
        }
    }
}

}  // namespace
}  // namespace orlimar
