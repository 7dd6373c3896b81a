#pragma once
// The homogeneous state: the fixed point of the step near equal shares.
//
// On an even ring every cell would have the same row sum W of w = K1 e^(-alpha d) - K2 e^(-beta d)
// and p_i = c would be a fixed point for each root of c^2 W - c W - (1 - 1/g) = 0. Our ring's
// rounded pixel positions make the row sums differ slightly, so the root taken with the mean row
// sum is only the start: Newton's method on p' - p = 0, with the step's exact Jacobian, finds the
// true fixed point of the 24 shares, typically in a few iterations to a residual near the
// rounding of the step itself. The ring's rounded positions keep the square's symmetries, and so
// does the state: each Newton step is made symmetric (homogeneous.cpp says why).
//
// Of two positive roots the one nearer the uniform share 1/24 is taken (with the design
// parameters 0.0268 rather than 0.973). There is none when the quadratic has no positive root, when
// Newton's method does not settle on a fixed point, or when that point has a share that is not
// positive.

#include <string_view>

#include "model/jacobian.h"

namespace orlimar {

struct HomogeneousState {
    enum class Outcome {
        Found,
        NoPositiveRoot,  // the mean row sum's quadratic has no positive root
        NotConverged,    // Newton's method found no fixed point, or one with a share <= 0
    };
    Outcome outcome = Outcome::NoPositiveRoot;
    double start = 0.0;            // the quadratic's root
    PopulationArray population{};  // the fixed point (Newton's best point when not found)
    // max_i |p'_i - p_i| / max_i |p_i| after one step from `population`.
    double residual = 0.0;
    int iterations = 0;

    bool Found() const { return outcome == Outcome::Found; }
};

// "found" or "none".
std::string_view HomogeneousName(const HomogeneousState& state);

// The mean row sum of the combined weights.
double MeanRowSum(const StepDerivative& derivative);

HomogeneousState FindHomogeneousState(const StepDerivative& derivative);

// max_i |p'_i - p_i| / max_i |p_i| for one step from `state`.
double FixedPointResidual(const StepDerivative& derivative, const PopulationArray& state);

}  // namespace orlimar
