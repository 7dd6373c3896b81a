#pragma once
// The ring model: 24 cells on a circle, their distance table, the random setup and the step.
//
// Standard C++ only. Results are bit-exact: every sum and product is formed in the order given
// below and the library is built without floating-point contraction. A floating-point fault throws
// FloatingPointFault at the first stored value that would have trapped; everything stored before it
// keeps its new value, everything after it its old one.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "model/cell.h"
#include "model/model_params.h"
#include "model/step_kernel.h"
#include "model/uniform_source.h"

namespace orlimar {

class RingModel {
  public:
    // The angle between neighbouring cells: the double nearest to 2 * 3.14159265358 / 24.
    static constexpr double AngleStep = 0.26179938779833334;

    // The 24 cells at their pixel positions, in cell-number order; a setup gives them their
    // populations, colours and distance tables.
    RingModel();

    // Euclidean distance; the sum of the squares is formed before the root.
    static double Distance(double x1, double y1, double x2, double y2);

    // The distance between neighbouring positions on the exact unit circle.
    static double NeighbourDistance();

    // Fills cell i's distance table (Cell::Dist) from the cells' rounded pixel positions, in ring
    // units.
    void CalcDistances(int i);

    // A fresh random distribution summing to 1: each of cells 0..22 gets U * 2 / 24, cell 23 the
    // remainder; an attempt whose remainder is negative is repeated whole. Also recomputes the
    // distance table and the colours. Potentials are left as they were.
    void DrawRandomPopulation(UniformSource& source);

    // Starts from given shares instead of random ones (colours and distances as in a setup).
    void SetupFromShares(const std::array<double, CellCount>& shares);

    // The colour a setup gives to a share: Round(share * 24 * 255).
    static std::int32_t SetupColor(double population);

    // One step of the model. SimStep reuses weights cached per parameter set and loops so that the
    // compiler can vectorise across cells; SimStepLiteral evaluates every exponential in place.
    // Both give the same bits and fail at the same point with the same stored state.
    void SimStep();
    void SimStepLiteral();
    // The literal step with another exponential in place of the correctly rounded fp::Exp (which
    // SimStepLiteral passes): for the benchmarks, which time the C library's beside it.
    void SimStepLiteralWith(double (*exp)(double));

    const ModelParams& Params() const { return params_; }
    void SetParams(const ModelParams& params);

    // The populations of the 24 cells.
    PopulationArray Populations() const;

    // Gives the cells these populations, the whole state a step starts from (colours and forces
    // keep what they were until the next step).
    void SetPopulations(const PopulationArray& populations);

    // The state after the last step (or setup), one value per cell in cell-number order, read
    // where the step keeps it. A span shows that state until the next step: ask again after one.
    std::span<const double, CellCount> PopulationsNow() const { return Now().population; }
    std::span<const double, CellCount> Attractions() const { return Now().attraction; }
    std::span<const double, CellCount> Repulsions() const { return Now().repulsion; }
    std::span<const double, CellCount> Potentials() const { return Now().potential; }
    std::span<const std::int32_t, CellCount> Colors() const { return Now().color; }

    // The cells as the window and the exports read them: positions and distances, and the state
    // after the last step or setup, copied in from the model's arrays when asked after a change.
    // The reference stays valid for the model's life; what it shows, until the next change. Like
    // every other call, not for two threads at once.
    const std::array<Cell, CellCount>& Cells() const;

  private:
    void UpdateWeights();
    StepResult& Now() { return states_[current_]; }
    const StepResult& Now() const { return states_[current_]; }

    ModelParams params_;
    // Kept so that a step calls its kernel directly (every step would otherwise ask again).
    const StepKernels* kernels_ = &StepKernelsOfThisProcessor();
    StepWeights weights_{};
    bool weightsValid_ = false;
    // The state lives in the kernels' own layout. A step reads one buffer and writes the other,
    // which becomes the state once the step is known to be taken: a step the kernels turn down
    // leaves the state it started from untouched for the literal step. The buffers pass their
    // colour factor on (step_kernel.h).
    std::array<StepResult, 2> states_{};
    std::size_t current_ = 0;
    // Positions and distances stay; the rest is refreshed by Cells() when stale.
    mutable std::array<Cell, CellCount> cells_;
    mutable bool cellsStale_ = true;
};

}  // namespace orlimar
