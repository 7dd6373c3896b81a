#pragma once
// The literal step from any state, and the Jacobian it implies by central differences: the
// independent yardstick for the step's exact derivative.

#include <algorithm>
#include <cmath>

#include "model/jacobian.h"
#include "model/ring_model.h"

namespace orlimar {

// A model at `state`; shares too large for a setup's colours are set after the setup.
inline RingModel ModelAt(const PopulationArray& state, const ModelParams& params) {
    RingModel model;
    PopulationArray uniform;
    uniform.fill(1.0 / 24.0);
    model.SetupFromShares(uniform);
    model.SetPopulations(state);
    model.SetParams(params);
    return model;
}

inline PopulationArray LiteralStep(const PopulationArray& state, const ModelParams& params) {
    RingModel model = ModelAt(state, params);
    model.SimStepLiteral();
    return model.Populations();
}

// dp'_i/dp_k by central differences of the literal step, each share moved by 1e-6 of the largest.
// The step is a cubic polynomial of the state, so the differences' own error is tiny and rounding
// dominates.
inline StepMatrix DifferenceJacobian(const PopulationArray& state, const ModelParams& params) {
    double scale = 0.0;
    for (double p : state) {
        scale = std::max(scale, std::fabs(p));
    }
    const double h = 1e-6 * scale;
    StepMatrix jacobian{};
    for (std::size_t k = 0; k < CellCount; ++k) {
        PopulationArray up = state;
        PopulationArray down = state;
        up[k] += h;
        down[k] -= h;
        const PopulationArray a = LiteralStep(up, params);
        const PopulationArray b = LiteralStep(down, params);
        for (std::size_t i = 0; i < CellCount; ++i) {
            jacobian[i][k] = (a[i] - b[i]) / (up[k] - down[k]);
        }
    }
    return jacobian;
}

}  // namespace orlimar
