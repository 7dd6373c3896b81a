#pragma once
// The stability of what a run settles on, and the largest Lyapunov exponent of any orbit.
//
// A settled run repeats its states exactly; their visible period P is the period a reader sees
// (a fixed point whose last bits cycle has P = 1). The multipliers are the eigenvalues of the
// product of the step's Jacobians over the P states of the cycle, taken at the cycle's own
// states, so such a fixed point gets the fixed point's own multipliers. The product is rescaled
// by exact powers of two as it goes, so long cycles neither overflow nor underflow.
//
// The largest Lyapunov exponent follows a tangent vector along the orbit, v <- J v / |J v| each
// step, and averages log |J v| (correctly rounded logarithms, summed in order). On a settled
// cycle it tends to log(multiplier) / P; how fast depends on how far the second multiplier's
// modulus is from the first (docs/model.md gives the figures).
//
// A long cycle or a long exponent can take as long as the run that found it, so both watch the
// command's stop flag at every step and give nothing once it is set.

#include <atomic>
#include <complex>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "dynamics/linear_algebra.h"
#include "model/jacobian.h"

namespace orlimar {

// A multiplier counts as on the unit circle, neither growing nor shrinking, when its modulus is
// within this of 1: `stable` is true when every modulus is below 1 + StabilityTolerance.
inline constexpr double StabilityTolerance = 1e-9;

struct CycleStability {
    std::vector<Complex> multipliers;  // ComesBefore's order; their moduli times 2^scale
    int scale = 0;                     // the exact power of two the product was divided by
    double multiplier = 0.0;           // the largest modulus (scale applied)
    double logMultiplier = 0.0;        // its natural logarithm, correctly rounded where finite
    bool stable = false;
};

// The multipliers of the cycle through `onCycle` with visible period `period` (>= 1); nothing
// when `stop` was set before the product was whole.
std::optional<CycleStability> CycleMultipliers(const StepDerivative& derivative,
                                               const PopulationArray& onCycle, std::int64_t period,
                                               const std::atomic<bool>& stop);

struct LyapunovEstimate {
    double exponent = 0.0;  // per step; -inf when the tangent vector vanished
    std::int64_t steps = 0;
    bool finite = true;  // false when the orbit left the finite numbers
};

// The largest exponent over `steps` steps of the orbit from `start`, after `warmup` steps that
// turn the tangent vector towards the leading direction without being counted. The tangent
// vector starts from fixed pseudo-random components, the same on every machine. Nothing when
// `stop` was set before the last step.
std::optional<LyapunovEstimate> LargestLyapunov(const StepDerivative& derivative,
                                                const PopulationArray& start, std::int64_t warmup,
                                                std::int64_t steps, const std::atomic<bool>& stop);

// The kinds of bifurcation a boundary of a scan can show, read from the leading multiplier of the
// attractors on its two sides: the side whose leading modulus is nearer 1 decides, and it must
// lie within BifurcationWindow of 1 (as a ratio) for the boundary to be one of the first three.
enum class Bifurcation {
    PeriodDoubling,   // a real multiplier near -1
    FoldOrPitchfork,  // a real multiplier near +1
    Torus,            // a complex pair near the unit circle
    AttractorLost,    // no multiplier near the unit circle on either side
};

inline constexpr double BifurcationWindow = 0.1;

// A multiplier is complex when its imaginary part exceeds this times its modulus.
inline constexpr double ComplexPart = 1e-6;

// "period doubling", "fold or pitchfork", "torus", "attractor lost".
std::string_view BifurcationName(Bifurcation kind);

Bifurcation ClassifyBoundary(const CycleStability& before, const CycleStability& after);

}  // namespace orlimar
