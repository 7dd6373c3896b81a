// The simulation step: its formulas at their edges, its faults and what they leave stored, and
// the fast step's bit-for-bit agreement with the literal one.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "model/fp_fault.h"
#include "model/ring_model.h"

namespace orlimar {
namespace {

using Shares = std::array<double, CellCount>;

// The first value scales the attraction, the second the repulsion and the last is the growth
// factor, so {0, 0, ..., g} leaves a step with nothing but growth. The third enters the weights:
// the fault cases overflow them with -400.
const ModelParams kDesign{0.2, 1.0, 0.3, 0.05, 2.0};

// The default gives 24 equal shares that sum to 1 up to rounding. Other values need not sum to 1,
// and many cases below start far from it.
Shares Uniform(double share = 1.0 / 24.0) {
    Shares s;
    s.fill(share);
    return s;
}

// Works on its own copy, so calls can be nested in a case table. If a cell is listed twice the
// last entry wins, and each index must lie in 0 to CellCount - 1 because operator[] does not check
// it.
Shares With(Shares shares, std::initializer_list<std::pair<int, double>> changes) {
    for (const auto& [cell, share] : changes) {
        shares[static_cast<std::size_t>(cell)] = share;
    }
    return shares;
}

RingModel MakeModel(const Shares& shares, const ModelParams& params) {
    RingModel model;
    model.SetupFromShares(shares);
    model.SetParams(params);
    return model;
}

// Comparing patterns is stricter than == on doubles: +0 and -0 differ, while a NaN matches a NaN
// with the same bits.
std::uint64_t Bits(double value) {
    return std::bit_cast<std::uint64_t>(value);
}

// Every field the step writes, compared bit for bit.
::testing::AssertionResult SameState(const RingModel& a, const RingModel& b) {
    for (std::size_t i = 0; i < a.Cells().size(); ++i) {
        const Cell& x = a.Cells()[i];
        const Cell& y = b.Cells()[i];
        // The distances in Dist are left out of the comparison.
        if (Bits(x.Population) != Bits(y.Population) || Bits(x.Attraction) != Bits(y.Attraction) ||
            Bits(x.Repulsion) != Bits(y.Repulsion) || Bits(x.Potential) != Bits(y.Potential) ||
            x.Color != y.Color) {
            // Reports the first differing cell only. Attraction and repulsion are compared but not
            // printed, and the stream shortens doubles, so a message can show two equal-looking
            // sides.
            return ::testing::AssertionFailure()
                   << "cell " << i << ": population " << x.Population << " vs " << y.Population
                   << ", potential " << x.Potential << " vs " << y.Potential << ", colour "
                   << x.Color << " vs " << y.Color;
        }
    }
    return ::testing::AssertionSuccess();
}

// Turns a trap into a value, so that "no fault" can be compared like any fault kind. The model
// keeps whatever the step stored before it threw, and an exception of another type passes through
// and fails the test.
std::optional<FpFaultKind> StepFault(RingModel& model, bool literal) {
    try {
        literal ? model.SimStepLiteral() : model.SimStep();
    } catch (const FloatingPointFault& fault) {
        return fault.Kind();
    }
    return std::nullopt;
}

TEST(SimStep, WithoutForcesEveryPopulationIsMultipliedByGrowth) {
    for (double growth : {1.0, 2.0, 0.5}) {
        // The third and fourth parameters stay nonzero, so zero potentials must come from the two
        // force factors. Cell 3 with growth 0.5, for example, must hold exactly the double 0.1 *
        // 0.5, and cell 7 must stay 0.
        RingModel model =
            MakeModel(With(Uniform(), {{3, 0.1}, {7, 0.0}}), {0, 0, 0.3, 0.05, growth});
        // A copy is needed: Cells() refers to the model's own array, which shows the new state
        // after the step.
        const std::array<Cell, CellCount> before = model.Cells();
        model.SimStep();
        for (std::size_t i = 0; i < before.size(); ++i) {
            EXPECT_EQ(model.Cells()[i].Potential, 0.0);
            EXPECT_EQ(Bits(model.Cells()[i].Population), Bits(before[i].Population * growth))
                << "growth " << growth << ", cell " << i;
        }
    }
}

// With equal shares on a perfectly even ring all potentials would agree, so a spread after a
// single step can come only from the distances and the rounding of the sums.
TEST(SimStep, UniformSharesDriftApartBecausePixelsAreRounded) {
    RingModel model = MakeModel(Uniform(), kDesign);
    model.SimStep();
    double lowest = model.Cells()[0].Potential;
    double highest = lowest;
    for (const Cell& cell : model.Cells()) {
        lowest = std::min(lowest, cell.Potential);
        highest = std::max(highest, cell.Potential);
    }
    EXPECT_LT(lowest, highest);
    // Starts at 1 because one step has already run, which makes 20000 in all.
    for (int step = 1; step < 20000; ++step) {
        model.SimStep();
    }
    double smallest = 1.0;
    double largest = 0.0;
    for (const Cell& cell : model.Cells()) {
        smallest = std::min(smallest, cell.Population);
        largest = std::max(largest, cell.Population);
    }
    // Written as a product, so a smallest population of 0 needs no division. A ratio above 100 is
    // far beyond last-bit noise.
    EXPECT_GT(largest, 100.0 * smallest);
}

TEST(SimStep, AnEmptyCellStaysEmpty) {
    RingModel model = MakeModel(With(Uniform(), {{7, 0.0}}), kDesign);
    for (int step = 0; step < 3000; ++step) {
        model.SimStep();
        // A pattern of all zero bits is +0 alone, so -0 or a tiny subnormal remainder would fail
        // here.
        ASSERT_EQ(Bits(model.Cells()[7].Population), 0u) << "step " << step;
        ASSERT_EQ(model.Cells()[7].Color, 0);
    }
}

TEST(SimStep, ColoursScaleByTheRoundedFactorOfTheLargestPopulation) {
    const ModelParams still{0, 0, 0, 0, 1};  // populations stay as they are
    struct Case {
        std::string what;
        Shares shares;
        std::vector<std::pair<int, std::int32_t>> colors;
    };
    // The factor is 255 / max rounded to an integer, and a colour is population * factor, rounded
    // again. For 0.0998 the factor is 2555 and 0.0197648 * 2555 = 50.4990 gives 50. For max 510
    // the quotient 0.5 is a tie that goes to the even 0, while 509 gives 0.50098 and so 1, which
    // lets a colour reach 509, above 255. With max 0.5 the factor is 510, and -0.25 * 510 = -127.5
    // goes to the even -128.
    const Case cases[] = {
        {"max 0.3: factor 850", With(Uniform(0.01), {{0, 0.3}, {1, 0.1}}), {{0, 255}, {1, 85}}},
        // The unrounded factor 2555.1 would give 51 for the second cell.
        {"max 0.0998: factor 2555",
         With(Uniform(0.01), {{4, 0.0998}, {5, 0.0197648}}),
         {{4, 255}, {5, 50}, {6, 26}}},
        {"max 510: factor 0", With(Uniform(1.0), {{2, 510.0}}), {{2, 0}, {3, 0}}},
        {"max 509: factor 1", With(Uniform(1.5), {{2, 509.0}}), {{2, 509}, {3, 2}}},
        {"negative cells keep their sign", With(Uniform(0.5), {{8, -0.25}}), {{0, 255}, {8, -128}}},
    };
    for (const Case& c : cases) {
        RingModel model = MakeModel(c.shares, still);
        model.SimStep();
        for (const auto& [cell, color] : c.colors) {
            EXPECT_EQ(model.Cells()[static_cast<std::size_t>(cell)].Color, color)
                << c.what << ", cell " << cell;
        }
    }
}

// A fault stops the step at the first value that would have trapped. `check` sees the state
// before and after.
struct FaultCase {
    std::string what;
    Shares shares;
    ModelParams params;
    FpFaultKind fault;
    // Receives the literal model's cells as `after`; the fast model needs no check of its own
    // because the two states have already been compared.
    std::function<void(const std::array<Cell, CellCount>& before,
                       const std::array<Cell, CellCount>& after)>
        check;
};

// Covers `first` up to the last cell and says nothing about the cells below it, which a case must
// check itself if the step reached them.
void ExpectUnchangedFrom(const std::array<Cell, CellCount>& before,
                         const std::array<Cell, CellCount>& after, std::size_t first,
                         double Cell::*field) {
    for (std::size_t i = first; i < before.size(); ++i) {
        EXPECT_EQ(Bits(after[i].*field), Bits(before[i].*field)) << "cell " << i;
    }
}

// Separate from the function above because Color is an integer and does not fit a pointer to a
// double member.
void ExpectColoursUnchangedFrom(const std::array<Cell, CellCount>& before,
                                const std::array<Cell, CellCount>& after, std::size_t first) {
    for (std::size_t i = first; i < before.size(); ++i) {
        EXPECT_EQ(after[i].Color, before[i].Color) << "cell " << i;
    }
}

// The cases follow the step's order: the forces and potential of a cell, then the new populations,
// then one colour factor for the whole ring, then the colours cell by cell. Each check therefore
// expects new values before the fault and old ones from there on. The largest population is never
// below 0, so a ring of negative cells divides by 0. With 1e-300 the factor would be 2.55e302, far
// above the 64-bit limit of about 9.2e18.
const FaultCase kFaultCases[] = {
    {"every new population is negative: 255 / 0",
     Uniform(),
     {0, 0, 0, 0, -1},
     FpFaultKind::DivisionByZero,
     [](const auto& before, const auto& after) {
         for (const Cell& cell : after) {
             EXPECT_EQ(cell.Population, -1.0 / 24.0);  // passes 1 to 3 are stored
         }
         ExpectColoursUnchangedFrom(before, after, 0);
     }},
    {"every new population is zero",
     Uniform(),
     {0.2, 1, 0.3, 0.05, 0},
     FpFaultKind::DivisionByZero,
     [](const auto& before, const auto& after) { ExpectColoursUnchangedFrom(before, after, 0); }},
    {"the factor does not fit 64 bits",
     Uniform(1e-300),
     {0, 0, 0, 0, 1},
     FpFaultKind::InvalidOperation,
     [](const auto& before, const auto& after) { ExpectColoursUnchangedFrom(before, after, 0); }},
    {"a weight overflows: nothing of the first cell is stored",
     Uniform(),
     {0.2, 1, -400, 0.05, 2},
     FpFaultKind::Overflow,
     [](const auto& before, const auto& after) {
         // The weights are needed before the first attraction can be summed, so even cell 0 keeps
         // its old value.
         ExpectUnchangedFrom(before, after, 0, &Cell::Attraction);
         ExpectUnchangedFrom(before, after, 0, &Cell::Population);
     }},
    {"the repulsion of cell 0 overflows after its attraction",
     With(Uniform(0.0), {{0, 2.0}}),
     {1, DBL_MAX, 0, 0, 1},
     FpFaultKind::Overflow,
     [](const auto& before, const auto& after) {
         // The attraction is 1 * 2.0 and fits, whereas the repulsion DBL_MAX * 2.0 does not. Cell
         // 1 keeps its old attraction, which shows that a cell's two forces are computed together,
         // not in separate passes over the ring.
         EXPECT_EQ(after[0].Attraction, 2.0);
         ExpectUnchangedFrom(before, after, 0, &Cell::Repulsion);
         ExpectUnchangedFrom(before, after, 1, &Cell::Attraction);
     }},
    {"the potential of cell 0 overflows",
     With(Uniform(0.0), {{0, 1.0}}),
     {DBL_MAX, -DBL_MAX, 0, 0, 1},
     FpFaultKind::Overflow,
     [](const auto& before, const auto& after) {
         // Each force fits by itself, but the potential is their difference, DBL_MAX - (-DBL_MAX),
         // which is out of range.
         EXPECT_EQ(after[0].Attraction, DBL_MAX);
         EXPECT_EQ(after[0].Repulsion, -DBL_MAX);
         ExpectUnchangedFrom(before, after, 0, &Cell::Potential);
     }},
    {"growth overflows at cell 5",
     With(Uniform(1e-10), {{5, 1e10}}),
     {0, 0, 0, 0, 1e300},
     FpFaultKind::Overflow,
     [](const auto& before, const auto& after) {
         // The cells before the fault reach 1e290, whereas cell 5 would need 1e10 * 1e300 = 1e310,
         // above the largest double of about 1.8e308.
         for (std::size_t i = 0; i < 5; ++i) {
             EXPECT_EQ(after[i].Population, 1e-10 * 1e300) << i;
         }
         ExpectUnchangedFrom(before, after, 5, &Cell::Population);
         ExpectColoursUnchangedFrom(before, after, 0);
     }},
    {"the colour of cell 3 does not round",
     With(Uniform(0.0), {{0, 1e-16}, {3, -1e10}}),
     {0, 0, 0, 0, 1},
     FpFaultKind::InvalidOperation,
     [](const auto& before, const auto& after) {
         // The factor 255 / 1e-16 = 2.55e18 still fits 64 bits, so cells 0 to 2 get their colours.
         // Cell 3 would need -1e10 * 2.55e18 = -2.55e28, which no integer colour can hold.
         EXPECT_EQ(after[0].Color, 255);
         EXPECT_EQ(after[1].Color, 0);
         ExpectColoursUnchangedFrom(before, after, 3);
     }},
};

TEST(SimStepFaults, StopAtTheFaultingValueWithTheSameStateInBothSteps) {
    for (const FaultCase& c : kFaultCases) {
        SCOPED_TRACE(c.what);
        RingModel literal = MakeModel(c.shares, c.params);
        RingModel fast = MakeModel(c.shares, c.params);
        // Taken by value before either step runs, since a reference would show the state after the
        // fault.
        const std::array<Cell, CellCount> before = literal.Cells();
        EXPECT_EQ(StepFault(literal, true), c.fault);
        EXPECT_EQ(StepFault(fast, false), c.fault);
        EXPECT_TRUE(SameState(literal, fast));
        c.check(before, literal.Cells());
    }
}

TEST(SimStepFaults, TheNextStepRunsAsUsual) {
    RingModel model = MakeModel(Uniform(), {0, 0, 0, 0, -1});
    EXPECT_EQ(StepFault(model, false), FpFaultKind::DivisionByZero);
    model.SetParams({0, 0, 0, 0, -1});
    EXPECT_EQ(StepFault(model, false), std::nullopt);  // negative twice is positive again
    EXPECT_EQ(model.Cells()[0].Population, 1.0 / 24.0);
    // The faulted step stored -1/24 everywhere and this one turns it into 1/24, so the factor is
    // 255 * 24 = 6120 and the colour is 255 again.
    EXPECT_EQ(model.Cells()[0].Color, 255);
}

// The cells the window and the exports read are filled from the step's arrays: after every kind
// of change they must show the state that the next step starts from, also through a reference
// taken before the change.
TEST(SimStepCells, ShowTheStateAfterEveryChange) {
    RingModel model;
    const std::array<Cell, CellCount>& cells = model.Cells();
    SeededSource source(7);
    // The changes run in this order on one model, each starting from the state the previous one
    // left. The faulting step must stay last, because the checks after the loop read what it
    // stored.
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"setup from shares",
         [&] {
             model.SetupFromShares(With(Uniform(), {{2, 0.1}}));
         }},
        {"fast step", [&] { model.SimStep(); }},
        {"second fast step", [&] { model.SimStep(); }},
        {"literal step", [&] { model.SimStepLiteral(); }},
        {"new populations",
         [&] {
             model.SetPopulations(With(Uniform(), {{5, 0.2}}));
         }},
        {"random setup", [&] { model.DrawRandomPopulation(source); }},
        {"fast step after it", [&] { model.SimStep(); }},
        {"a step that faults part way",
         [&] {
             model.SetPopulations(With(Uniform(0.0), {{0, 1e300}}));
             EXPECT_EQ(StepFault(model, false), FpFaultKind::Overflow);
         }},
    };
    // The lambdas run only inside the loop, so these parameters are in force from the first change
    // on.
    model.SetParams(kDesign);
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        change();
        // The address must not move, or the reads through `cells` below would no longer look at
        // the model's current array. This call to Cells() also comes before those reads in each
        // round.
        ASSERT_EQ(&model.Cells(), &cells);
        const PopulationArray populations = model.Populations();
        for (std::size_t i = 0; i < cells.size(); ++i) {
            EXPECT_EQ(Bits(cells[i].Population), Bits(populations[i])) << i;
            EXPECT_EQ(Bits(cells[i].Attraction), Bits(model.Attractions()[i])) << i;
            EXPECT_EQ(Bits(cells[i].Repulsion), Bits(model.Repulsions()[i])) << i;
            EXPECT_EQ(Bits(cells[i].Potential), Bits(model.Potentials()[i])) << i;
            EXPECT_EQ(cells[i].Color, model.Colors()[i]) << i;
        }
    }
    // The average overflowed: every force is the new one, every population the old one.
    EXPECT_EQ(cells[0].Attraction, 0.2 * 1e300);
    EXPECT_EQ(cells[0].Population, 1e300);
}

// The fast step must give the literal step's bits in every state a run can reach: ordinary runs,
// populations decaying through the subnormal range to zero, and runs that end in a fault.
TEST(SimStepIdentity, FastStepMatchesTheLiteralStepBitForBit) {
    struct Run {
        std::string what;
        // When set, the seed decides the start and `shares` is ignored, which is why the seeded
        // runs leave it empty.
        std::optional<std::uint64_t> seed;  // random setup, else `shares`
        Shares shares;
        ModelParams params;
        int steps;
    };
    std::vector<Run> runs = {
        {"uniform, design parameters", std::nullopt, Uniform(), kDesign, 4000},
        {"seeded, design parameters", 5, {}, kDesign, 4000},
        {"subnormal shares", std::nullopt,
         With(Uniform(), {{4, 1e-305}, {9, 3e-310}, {15, 4.9e-324}}), kDesign, 3000},
        {"decay to zero", std::nullopt, Uniform(), {0.01, 0.02, 0.3, 0.05, 0.5}, 3000},
        {"negative alpha until overflow", 11, {}, {1.5, 0.5, -3, 0.1, 1.3}, 3000},
        {"negative shares", std::nullopt, With(Uniform(), {{2, -0.01}}), kDesign, 3000},
    };
    // The fixed seed repeats the same engine numbers on each run. The distribution's mapping to
    // doubles is left to the standard library, so the parameters may differ between platforms.
    std::mt19937_64 random(1234);
    std::uniform_real_distribution<double> param(-2.0, 3.0);
    for (int i = 0; i < 6; ++i) {
        // The growth lies between 0.5 - 2/3, about -0.17, and 1.5, so shrinking, growing and
        // sign-changing runs are all possible. Braces evaluate left to right, which fixes which
        // draw goes to which parameter.
        const ModelParams p{param(random), param(random), param(random), param(random),
                            0.5 + param(random) / 3};
        runs.push_back({"random parameters " + std::to_string(i),
                        100u + static_cast<unsigned>(i),
                        {},
                        p,
                        2000});
    }
    for (const Run& run : runs) {
        SCOPED_TRACE(run.what);
        // The uniform shares are only a placeholder that the setup below replaces; the parameters
        // stay.
        RingModel literal = MakeModel(Uniform(), run.params);
        if (run.seed) {
            SeededSource source(*run.seed);
            literal.DrawRandomPopulation(source);
        } else {
            literal.SetupFromShares(run.shares);
        }
        // Copied after the setup, so both models start from identical bits and the random source
        // is drawn from once.
        RingModel fast = literal;
        for (int step = 1; step <= run.steps; ++step) {
            const auto literalFault = StepFault(literal, true);
            const auto fastFault = StepFault(fast, false);
            ASSERT_EQ(literalFault, fastFault) << "step " << step;
            // Compared before the loop can end on a fault, so the partly stored state of a faulted
            // step is covered too. Each model continues from its own result, and stopping at the
            // first mismatch keeps the reported step the one where they parted.
            ASSERT_TRUE(SameState(literal, fast)) << "step " << step;
            // Testing one side is enough, as the two results were just found equal.
            if (literalFault) {
                break;
            }
        }
    }
}

}  // namespace
}  // namespace orlimar
