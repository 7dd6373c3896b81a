// The step's derivative against central finite differences of the literal step, at states of
// every kind the model meets, and its vector product against the matrix.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "model/jacobian.h"
#include "model/ring_model.h"
#include "model/uniform_source.h"
#include "tests/support/step_differences.h"

namespace orlimar {
namespace {

// Each test walks the one list that States() builds, where a case pairs a named starting
// population with its parameters, so a case added there reaches them all. The checks lean on one
// another: At must give the literal step's bits, its kernel and literal passes must agree,
// Jacobian is then held against differences of the literal step, and Apply against Jacobian.
// Values are compared by bit pattern, derivatives within relative tolerances. Failure messages
// carry the case name, since the loops go on after a failed EXPECT.
const ModelParams kDesign{0.2, 1.0, 0.3, 0.05, 2.0};

PopulationArray Uniform(double share) {
    PopulationArray s;
    s.fill(share);
    return s;
}

PopulationArray Seeded(std::uint64_t seed) {
    RingModel model;
    SeededSource source(seed);
    model.DrawRandomPopulation(source);
    return model.Populations();
}

PopulationArray AfterSteps(PopulationArray state, const ModelParams& params, int steps) {
    RingModel model = ModelAt(state, params);
    for (int s = 0; s < steps; ++s) {
        model.SimStep();
    }
    return model.Populations();
}

// The 24 shares are drawn independently and not scaled afterwards, so their total is about 1.2 on
// average, not 1. The engine's sequence is fixed by the standard but the distribution's is not, so
// no exact value from here should be pinned.
PopulationArray RandomShares(std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> share(0.0, 0.1);
    PopulationArray s;
    for (double& p : s) {
        p = share(random);
    }
    return s;
}

// The state is a function, so it is built only when a test reaches the case. A case that gives no
// parameters runs with kDesign.
struct StateCase {
    std::string name;
    std::function<PopulationArray()> state;
    ModelParams params = kDesign;
};

std::vector<StateCase> States() {
    // Three cells of an ordinary seeded state are pushed below 2^-1022, the smallest normal
    // double: 12345 and 16384 units of 2^-1074, and a negative one of 16 units. The lambda below
    // copies the array, because the returned list outlives this local.
    PopulationArray subnormal = Seeded(3);
    subnormal[2] = std::bit_cast<double>(std::uint64_t{12345});
    subnormal[9] = 0x1p-1060;
    subnormal[17] = -0x1p-1070;
    return {
        {"uniform", [] { return Uniform(1.0 / 24.0); }},
        {"seeded", [] { return Seeded(7); }},
        {"random", [] { return RandomShares(11); }},
        {"settled", [] { return AfterSteps(Seeded(5), kDesign, 20000); }},
        {"strong attraction", [] { return Seeded(9); }, ModelParams{0.9, 1.0, 0.3, 0.05, 2.0}},
        // Largest new share just above the colour factor's limit (about 2.8e-17).
        {"near the colour fault", [] { return Uniform(2e-16); }},
        // New shares near 1e300, just short of an overflow.
        {"near an overflow", [] { return Uniform(3e99); }, ModelParams{0.2, 1.0, 0.3, 0.05, 1.5}},
        {"subnormal shares", [subnormal] { return subnormal; }},
    };
}

TEST(StepDerivative, TakesTheLiteralStepsValues) {
    for (const StateCase& c : States()) {
        const PopulationArray state = c.state();
        const StepDerivative derivative(c.params);
        const StepDerivative::Point point = derivative.At(state);
        // The model starts from the same state and takes exactly one step, so its populations and
        // potentials belong to the same step as the point's.
        RingModel model = ModelAt(state, c.params);
        model.SimStepLiteral();
        const PopulationArray literal = model.Populations();
        for (std::size_t i = 0; i < CellCount; ++i) {
            EXPECT_EQ(std::bit_cast<std::uint64_t>(point.next[i]),
                      std::bit_cast<std::uint64_t>(literal[i]))
                << c.name << ", cell " << i;
            EXPECT_EQ(std::bit_cast<std::uint64_t>(point.potential[i]),
                      std::bit_cast<std::uint64_t>(model.Potentials()[i]))
                << c.name << ", cell " << i;
        }
    }
}

// At takes the step's kernel where it can, the literal passes where the kernel turns a state
// down; either way the same bits.
TEST(StepDerivative, KernelAndLiteralPassesAgree) {
    // These two extra shares lie past the limits that the list's near-fault cases stop short of.
    // They stay out of States() because other tests run the literal step on that list, and it
    // reports a fault by throwing.
    std::vector<StateCase> cases = States();
    cases.push_back({"colour fault", [] { return Uniform(1e-18); }});
    cases.push_back({"overflow", [] { return Uniform(1e200); }});
    for (const StateCase& c : cases) {
        const PopulationArray state = c.state();
        const StepDerivative derivative(c.params);
        const StepDerivative::Point fast = derivative.At(state);
        const StepDerivative::Point literal = derivative.LiteralAt(state);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(fast.reference),
                  std::bit_cast<std::uint64_t>(literal.reference))
            << c.name;
        for (std::size_t i = 0; i < CellCount; ++i) {
            EXPECT_EQ(std::bit_cast<std::uint64_t>(fast.next[i]),
                      std::bit_cast<std::uint64_t>(literal.next[i]))
                << c.name << ", cell " << i;
            EXPECT_EQ(std::bit_cast<std::uint64_t>(fast.potential[i]),
                      std::bit_cast<std::uint64_t>(literal.potential[i]))
                << c.name << ", cell " << i;
        }
    }
}

TEST(StepDerivative, MatchesCentralDifferencesOfTheLiteralStep) {
    for (const StateCase& c : States()) {
        const PopulationArray state = c.state();
        const StepMatrix jacobian = StepDerivative(c.params).Jacobian(state);
        const StepMatrix differences = DifferenceJacobian(state, c.params);
        double largest = 0.0;
        for (const auto& row : jacobian) {
            for (double entry : row) {
                largest = std::max(largest, std::fabs(entry));
            }
        }
        // Below this an entry is tiny: the differences' rounding, about 1e-10 of the largest
        // entry, is more than it.
        const double tiny = 1e-4 * largest;
        int compared = 0;
        for (std::size_t i = 0; i < CellCount; ++i) {
            for (std::size_t k = 0; k < CellCount; ++k) {
                const double exact = jacobian[i][k];
                const double estimate = differences[i][k];
                // With a largest entry of 2, tiny is 2e-4: an entry of 0.01 may be off by 1e-8,
                // while one of 1e-6 falls to the other branch and may be off by 2e-10. The two
                // limits meet at tiny, so an entry near the border is judged alike on either side.
                if (std::fabs(exact) >= tiny) {
                    ++compared;
                    EXPECT_LE(std::fabs(estimate - exact), 1e-6 * std::fabs(exact))
                        << c.name << ": dp'" << i << "/dp" << k << " = " << exact
                        << ", differences give " << estimate;
                } else {
                    EXPECT_LE(std::fabs(estimate - exact), 1e-6 * tiny)
                        << c.name << ": tiny dp'" << i << "/dp" << k;
                }
            }
        }
        EXPECT_GE(compared, CellCount) << c.name;  // at least the diagonal
    }
}

TEST(StepDerivative, ProductMatchesTheMatrix) {
    // One generator serves all cases, so each gets a different vector, and reordering States()
    // changes which vector a case meets.
    std::mt19937_64 random(1);
    std::normal_distribution<double> normal;
    for (const StateCase& c : States()) {
        const StepDerivative derivative(c.params);
        const StepDerivative::Point point = derivative.At(c.state());
        const StepMatrix jacobian = derivative.Jacobian(point);
        PopulationArray v;
        for (double& x : v) {
            x = normal(random);
        }
        const PopulationArray product = derivative.Apply(point, v);
        for (std::size_t i = 0; i < CellCount; ++i) {
            double sum = 0.0;
            double size = 0.0;
            for (std::size_t k = 0; k < CellCount; ++k) {
                sum += jacobian[i][k] * v[k];
                // The tolerance scales with the sum of magnitudes because terms of opposite sign
                // can cancel. If terms near 1 and -1 leave 1e-10, size is still about 2 and the
                // limit 2e-13, whereas a limit relative to the sum would be far below the rounding
                // of the terms.
                size += std::fabs(jacobian[i][k] * v[k]);
            }
            EXPECT_LE(std::fabs(product[i] - sum), 1e-13 * size) << c.name << ", cell " << i;
        }
    }
}

}  // namespace
}  // namespace orlimar
