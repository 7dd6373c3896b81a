// The step kernels against the literal step, bit for bit: the tail kernel through the long tail
// of a uniform run, on random states full of tiny, zero and mixed-sign populations, and on
// products that fall exactly halfway between two subnormal numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "model/fp_fault.h"
#include "model/ring_model.h"
#include "model/step_kernel.h"
#include "tests/model/random_states.h"
#include "tests/support/sanitizers.h"

namespace orlimar {
namespace {

using Kernel = StepOutcome (*)(const StepWeights&, const double (&)[CellCount], const StepFactors&,
                               StepResult&);

const ModelParams kDesign{0.2, 1.0, 0.3, 0.05, 2.0};

std::uint64_t Bits(double value) {
    return std::bit_cast<std::uint64_t>(value);
}

// A model and the kernels' view of it: weights for its parameters, its populations, and a result
// for each kernel, kept from step to step as the model keeps its own (a result remembers its last
// colour factor).
struct Bench {
    RingModel model;
    StepWeights weights{};
    StepResult tail;
    StepResult ordinary;

    void SetParams(const ModelParams& params) {
        model.SetParams(params);
        FillStepWeights(weights, params.Alpha, params.Beta, model.Cells().data());
    }

    StepOutcome Run(Kernel kernel, StepResult& result) const {
        double population[CellCount];
        std::ranges::copy(model.Populations(), population);
        const ModelParams& p = model.Params();
        return kernel(weights, population, StepFactors{p.K1, p.K2, p.Growth}, result);
    }

    bool HasTiny() const { return HasTinyPopulation(model.Populations()); }
};

// A kernel's result against the state the literal step left.
::testing::AssertionResult SameAsLiteral(const StepResult& r, const RingModel& literal) {
    for (int i = 0; i < CellCount; ++i) {
        const Cell& cell = literal.Cells()[static_cast<std::size_t>(i)];
        const std::pair<double, double> fields[] = {{r.attraction[i], cell.Attraction},
                                                    {r.repulsion[i], cell.Repulsion},
                                                    {r.potential[i], cell.Potential},
                                                    {r.population[i], cell.Population}};
        for (const auto& [kernel, expected] : fields) {
            if (Bits(kernel) != Bits(expected)) {
                return ::testing::AssertionFailure()
                       << "cell " << i << ": " << kernel << " instead of " << expected;
            }
        }
        if (r.color[i] != cell.Color) {
            return ::testing::AssertionFailure()
                   << "cell " << i << ": colour " << r.color[i] << " instead of " << cell.Color;
        }
    }
    return ::testing::AssertionSuccess();
}

std::optional<FpFaultKind> LiteralFault(RingModel& model) {
    try {
        model.SimStepLiteral();
    } catch (const FloatingPointFault& fault) {
        return fault.Kind();
    }
    return std::nullopt;
}

// Runs both kernels on the bench's state, then the literal step on it, and checks that each
// kernel either declines or gives the literal step's result (or its fault). Returns the tail
// kernel's outcome.
StepOutcome CheckKernels(Bench& bench, const std::string& where) {
    StepResult& tail = bench.tail;
    StepResult& ordinary = bench.ordinary;
    const StepOutcome tailOutcome = bench.Run(ComputeTailStep, tail);
    const StepOutcome ordinaryOutcome = bench.Run(ComputeOrdinaryStep, ordinary);
    const bool faulted = LiteralFault(bench.model).has_value();
    EXPECT_NE(ordinaryOutcome, StepOutcome::Declined) << where;
    for (const auto& [name, outcome, result] :
         {std::tuple{"tail", tailOutcome, &tail},
          std::tuple{"ordinary", ordinaryOutcome, &ordinary}}) {
        if (outcome == StepOutcome::Done) {
            EXPECT_FALSE(faulted) << name << " kernel, " << where;
            EXPECT_TRUE(SameAsLiteral(*result, bench.model)) << name << " kernel, " << where;
        } else if (outcome == StepOutcome::Faulty) {
            EXPECT_TRUE(faulted) << name << " kernel, " << where;
        }
    }
    return tailOutcome;
}

// A state made for a test: its shares, its parameters and its name in messages.
struct MadeState {
    std::array<double, CellCount> shares;
    ModelParams params;
    std::string where;
};

// The kernels on each made state in turn (see CheckKernels), up to the first failure; how many of
// them the tail kernel took.
int TailKernelTakes(const std::vector<MadeState>& states) {
    Bench bench;
    int done = 0;
    for (const MadeState& state : states) {
        bench.model.SetupFromShares(state.shares);
        bench.SetParams(state.params);
        done += CheckKernels(bench, state.where) == StepOutcome::Done ? 1 : 0;
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << state.where;
            break;
        }
    }
    return done;
}

void SetUniform(RingModel& model) {
    std::array<double, CellCount> shares;
    shares.fill(1.0 / 24.0);
    model.SetupFromShares(shares);
}

// The design parameters reach subnormal populations after about 180,000 steps; larger K1 and
// alpha much sooner. Every step of a tail must be taken by the tail kernel, exactly.
TEST(TailKernel, FollowsTheLiteralStepThroughLongTails) {
    struct Tail {
        ModelParams params;
        int from;
        int to;
    };
    const Tail tails[] = {
        {kDesign, 180000, 180000 + 220000 / SanitizedFraction},
        {{0.5, 1.0, 0.6, 0.05, 2.0}, 0, 8000},
        {{0.35, 1.0, 0.4, 0.05, 2.0}, 0, 30000},
    };
    for (const Tail& t : tails) {
        Bench bench;
        SetUniform(bench.model);
        bench.SetParams(t.params);
        for (int step = 0; step < t.from; ++step) {
            bench.model.SimStep();
        }
        int tinySteps = 0;
        for (int step = t.from + 1; step <= t.to; ++step) {
            const bool tiny = bench.HasTiny();
            const StepOutcome outcome = CheckKernels(bench, "step " + std::to_string(step));
            if (tiny) {
                ASSERT_EQ(outcome, StepOutcome::Done) << "K1 " << t.params.K1 << ", step " << step;
                ++tinySteps;
            }
            if (::testing::Test::HasFailure()) {
                FAIL() << "K1 " << t.params.K1 << ", step " << step;
            }
        }
        EXPECT_GT(tinySteps, (t.to - t.from) / 4) << "K1 " << t.params.K1;
    }
}

TEST(TailKernel, MatchesTheLiteralStepOnRandomStates) {
    constexpr int kStatesPerParams = 2500 / SanitizedFraction;
    std::mt19937_64 random(20261215);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Factors of -0 make products of -0, which the literal step keeps.
    std::vector<ModelParams> params = {
        kDesign, {0.5, 1.0, 0.6, 0.05, 2.0}, {0, 0, 0, 0, 0.5}, {-0.0, -0.0, 0.3, 0.05, 2.0}};
    for (int i = 0; i < 97; ++i) {
        params.push_back({unit(random), 2 * unit(random), unit(random), unit(random) / 2,
                          0.5 + 2.5 * unit(random)});
    }
    Bench bench;
    int done = 0;
    for (const ModelParams& p : params) {
        bench.SetParams(p);
        for (int state = 0; state < kStatesPerParams; ++state) {
            PopulationArray populations;
            for (double& population : populations) {
                population = RandomPopulation(random);
            }
            bench.model.SetPopulations(populations);
            const StepOutcome outcome =
                CheckKernels(bench, "random state " + std::to_string(state));
            done += outcome == StepOutcome::Done ? 1 : 0;
            if (::testing::Test::HasFailure()) {
                FAIL() << "K1 " << p.K1 << ", alpha " << p.Alpha << ", state " << state;
            }
        }
    }
    // Most random states must be taken by the tail kernel, or this test proves little.
    EXPECT_GT(done, 100 * kStatesPerParams / 2);
}

// Tiny populations in the first cells add up before any other population joins the sums, and the
// sum may change the first other population's products where each of them alone would not. Each
// state here has k nearly-largest subnormal populations first, then one whose products lie around
// 2^54 times their sum (so that the sum is kept, rounded away or absorbed), and nothing else: with
// a huge K1 and Growth the sums show in the potentials and the new populations get colours.
TEST(TailKernel, AddsUpLeadingTinyPopulationsBeforeTheFirstOther) {
    std::mt19937_64 random(20261216);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<MadeState> states;
    for (const int k : {1, 2, 3, 7, 16, 23}) {
        for (int exponent = -995; exponent <= -955; ++exponent) {
            std::array<double, CellCount> shares{};
            for (int i = 0; i < k; ++i) {
                shares[static_cast<std::size_t>(i)] =
                    std::bit_cast<double>((1ULL << 52) - 1 - random() % 1024);
            }
            shares[static_cast<std::size_t>(k)] = std::ldexp(1.0 + unit(random), exponent);
            states.push_back({shares,
                              {0x1p920, 0.0, 0.01, 0.005, 0x1p945},
                              "k " + std::to_string(k) + ", 2^" + std::to_string(exponent)});
        }
    }
    // Where the sum is not absorbed the kernel must take some of these states, or this proves
    // little.
    EXPECT_GT(TailKernelTakes(states), 6 * 41 / 4);
}

// Forces below the smallest normal number: populations around 2^-900 times an attraction of
// about 2^-140 give subnormal attractions, which must be rounded onto the subnormal grid; a huge
// repulsion and growth keep the potentials multipliers and the colours in range.
TEST(TailKernel, RoundsSubnormalForcesOntoTheGrid) {
    std::mt19937_64 random(20261217);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<MadeState> states;
    for (const double k1 : {0x1p-150, 0x1p-140, 0x1p-128}) {
        for (int state = 0; state < 40; ++state) {
            std::array<double, CellCount> shares{};
            for (double& share : shares) {
                share = std::ldexp(1.0 + unit(random), -930 + static_cast<int>(random() % 60));
            }
            states.push_back(
                {shares,
                 {k1, 0x1p800, 0.3, 0.05, 0x1p899},
                 "K1 " + std::to_string(std::log2(k1)) + ", state " + std::to_string(state)});
        }
    }
    EXPECT_GT(TailKernelTakes(states), 3 * 40 / 2);
}

// Without forces a new population is Growth * population. With subnormal populations and these
// growth rates many exact products lie on the midpoint between two subnormal numbers (ties go to
// the even one) or a hair beside it.
TEST(TailKernel, RoundsSubnormalProductsToNearestEven) {
    const double growths[] = {0.5,  0.5 + 0x1p-53, 0.5 - 0x1p-54, 1.5, 0.25,
                              0.75, -0.5,          1.0 + 0x1p-52, 3.0, 0x1p52 + 0.5};
    const std::uint64_t spacings[] = {1, 2, 3, 5, 7, (1ULL << 52) - 1, 1ULL << 51};
    for (double growth : growths) {
        Bench bench;
        bench.SetParams({0, 0, 0, 0, growth});
        std::array<double, CellCount> shares{};
        shares[0] = 0.5;
        for (std::size_t i = 0; i < std::size(spacings); ++i) {
            shares[1 + i] = std::bit_cast<double>(spacings[i]);
            shares[12 + i] = -std::bit_cast<double>(spacings[i]);
        }
        shares[23] = -0.0;
        bench.model.SetupFromShares(shares);
        bench.SetParams({0, 0, 0, 0, growth});
        const std::string where = "growth " + std::to_string(growth);
        const StepOutcome outcome = CheckKernels(bench, where);
        if (growth > 0) {  // a negative growth leaves a subnormal largest population
            EXPECT_EQ(outcome, StepOutcome::Done) << where;
        }
    }
}

}  // namespace
}  // namespace orlimar
