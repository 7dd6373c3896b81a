#pragma once
// The derivative of one step: its 24 x 24 Jacobian at a state, and its product with a vector
// without forming the matrix.
//
// With w_jk = K1 * e^(-alpha d_jk) - K2 * e^(-beta d_jk) (the step's correctly rounded weights,
// one rounding for each product and for the difference) the step is
// p'_i = g * (p_i + (V_i - Vbar) * p_i), V_i = sum_j w_ji p_j, Vbar = sum_j p_j V_j / 24, so
//
//     dp'_i/dp_k = g * [delta_ik * (1 + V_i - Vbar) + p_i * (w_ik - (V_k + sum_j p_j w_jk) / 24)].
//
// The distances are symmetric to the bit, so sum_j p_j w_jk is V_k and the bracket's last term is
// 2 V_k / 24. V_i and Vbar are the step's own values, computed in the step's order from the same
// weights, so the derivative is taken exactly where the step is.
//
// Everything is ordinary double arithmetic in a fixed order: no library maths beyond the weights,
// which are correctly rounded, and no code chosen by processor that changes an operation (the
// product's clones differ only in how many independent cells a vector holds), so every processor
// gives the same bits. Nothing here raises a fault: values that are not finite pass through as they
// come.

#include <array>

#include "model/cell.h"
#include "model/model_params.h"
#include "model/step_kernel.h"

namespace orlimar {

// [i][k] = dp'_i / dp_k.
using StepMatrix = std::array<std::array<double, CellCount>, CellCount>;

class StepDerivative {
  public:
    // The weights of one parameter set, made once.
    explicit StepDerivative(const ModelParams& params);

    const ModelParams& Params() const { return params_; }

    // What the derivative needs of the step at one state, as the literal step computes it.
    struct Point {
        PopulationArray population{};  // the state
        PopulationArray potential{};   // V_i
        double reference = 0.0;        // Vbar
        PopulationArray next{};        // the populations one step makes from the state
    };

    // The step at `state`: its potentials, their reference and the new populations, with the
    // literal step's bits (without colours and without fault checks).
    Point At(const PopulationArray& state) const;

    // The Jacobian at a state.
    StepMatrix Jacobian(const Point& point) const;
    StepMatrix Jacobian(const PopulationArray& state) const { return Jacobian(At(state)); }

    // J * v at a state. Once the point is known it costs about half a step (one weighted sum
    // per cell, where the step has two); from the state alone about one and a half.
    PopulationArray Apply(const Point& point, const PopulationArray& v) const;
    PopulationArray Apply(const PopulationArray& state, const PopulationArray& v) const {
        return Apply(At(state), v);
    }

    // w_ji, the combined weight of cell j's population in cell i's potential.
    double Interaction(int j, int i) const { return interaction_[j][i]; }

    // The same from the literal step's passes alone, for the tests to hold At to.
    Point LiteralAt(const PopulationArray& state) const;

  private:
    ModelParams params_;
    StepWeights weights_;
    alignas(64) double interaction_[CellCount][CellCount];
};

}  // namespace orlimar
