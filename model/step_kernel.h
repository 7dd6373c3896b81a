#pragma once
// The arithmetic of one model step for all 24 cells at once, vectorised across cells.
//
// Every sum keeps the literal order (cell j = 0 .. 23), every product and sum is rounded once, as
// in the literal step, so the results are the literal step's bits. Two kernels, each a function of
// its own built from the same pieces (the sums, the forces and potential, the average, the growth,
// the colours):
//
// - The ordinary kernel works on the values as they are.
// - The tail kernel serves states with tiny populations (subnormal or close to it). Many processors
//   handle a subnormal operand or result in slow microcode, so this kernel keeps every value
//   multiplied by 2^256, where all of them are ordinary normal doubles, and rounds a product whose
//   true value is subnormal onto the subnormal grid itself (from the product and its exact error,
//   an explicit fused multiply-add). Sums need no correction: an exact sum of grid values rounds
//   the same at either scale. Groups of tiny terms that a bound proves absorbed by the sums they
//   join are skipped. When one of its preconditions fails the tail kernel declines and the ordinary
//   kernel runs instead, which is equally exact, only slower on such processors.
//
// Neither kernel raises faults: when a stored value would not be finite or a colour would not
// round, the result says so and the literal step must be run to fail at the right point.

#include <bit>
#include <cstdint>
#include <limits>
#include <span>

#include "model/cell.h"

namespace orlimar {

struct StepWeights {
    alignas(64) double alpha[CellCount][CellCount];  // [j][i] = e^(-1 * Alpha * Dist[j][i])
    alignas(64) double beta[CellCount][CellCount];
    // Per row j, the smallest and largest nonzero magnitude of both tables' weights.
    double smallest[CellCount];
    double largest[CellCount];
    // Every nonzero weight is at least 2^-150, the tail kernel's lower bound for multipliers.
    bool tailReady;
};

// Both tables from the 24 cells' distances, e^(-1 * Alpha * Dist) evaluated as the literal step
// does (correctly rounded, once per distinct argument), and their summaries. Unchecked: an
// overflowing weight is reported by the step that uses it, at the cell where the literal evaluation
// would fail.
void FillStepWeights(StepWeights& weights, double alpha, double beta, const Cell* cells);

struct StepFactors {
    double K1;
    double K2;
    double Growth;
};

struct StepResult {
    alignas(64) double attraction[CellCount];
    alignas(64) double repulsion[CellCount];
    alignas(64) double potential[CellCount];
    alignas(64) double population[CellCount];
    alignas(64) std::int32_t color[CellCount];
    // The largest new population of the last step computed into this result and the colour
    // factor it gave. A result kept from step to step lets a step whose largest population is the
    // same, as it stays for long stretches of a settled or slowly decaying run, reuse the factor
    // instead of waiting for its division. NaN matches no largest population.
    double colourLargest = std::numeric_limits<double>::quiet_NaN();
    double colourFactor = 0.0;
};

enum class StepOutcome {
    Done,      // `result` holds the step
    Declined,  // the tail kernel cannot prove this step exact; run the ordinary kernel
    Faulty,    // some stored value is not finite or a colour does not round: run the literal step
};

// Below this magnitude (and not zero) a population is tiny.
inline constexpr double TinyPopulation = 0x1p-800;

// Whether a population is tiny but not zero.
inline bool IsTinyPopulation(double population) {
    // Magnitudes as integers order as the values do; minus one sends zero to the top.
    const std::uint64_t magnitude = std::bit_cast<std::uint64_t>(population) & ~(1ULL << 63);
    return magnitude - 1 < std::bit_cast<std::uint64_t>(TinyPopulation) - 1;
}

// True when the tail kernel should take the step: some population is tiny but not zero.
inline bool HasTinyPopulation(std::span<const double, CellCount> population) {
    bool any = false;
    for (double p : population) {
        any = any | IsTinyPopulation(p);  // not ||, so that it vectorises
    }
    return any;
}

// True when this processor computes with subnormal numbers much more slowly than with normal
// ones, so that the tail kernel pays off. Some processors take no penalty, and there the ordinary
// kernel is faster on tiny populations too. Measured once per process; the choice changes the
// speed only, never a result.
bool SubnormalsAreSlow();

using StepKernel = StepOutcome (*)(const StepWeights& weights,
                                   const double (&population)[CellCount],
                                   const StepFactors& factors, StepResult& result);

// The kernels for this processor's vector width, and whether the tail kernel is worth asking,
// chosen once per process. A caller stepping many times keeps them instead of asking again.
struct StepKernels {
    StepKernel ordinary;
    StepKernel tail;
    bool useTail;  // SubnormalsAreSlow()
};
const StepKernels& StepKernelsOfThisProcessor();

StepOutcome ComputeOrdinaryStep(const StepWeights& weights, const double (&population)[CellCount],
                                const StepFactors& factors, StepResult& result);

StepOutcome ComputeTailStep(const StepWeights& weights, const double (&population)[CellCount],
                            const StepFactors& factors, StepResult& result);

}  // namespace orlimar
