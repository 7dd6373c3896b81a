/*
 * Measures how small disturbances grow along an orbit, and names the bifurcation between two
 * attractors from those measures. CycleMultipliers multiplies the step's Jacobians round a cycle
 * and takes the eigenvalues of the product, while LargestLyapunov pushes one tangent vector along
 * the orbit and averages its logarithmic growth. Both rescale as they go and poll the stop flag
 * before each step. ClassifyBoundary reads only finished CycleStability values.
 */
#include "dynamics/stability.h"

#include <cmath>
#include <limits>
#include <random>

#include "model/correct_maths.h"

namespace orlimar {

namespace {

// Doubles overflow at 2^1024, so an entry below 2^400 leaves a factor of 2^624 for the next
// Jacobian before Rescale looks again.
constexpr int kRescaleAbove = 400;  // keeps the product's entries within 2^-400 .. 2^400

double LargestEntry(const StepMatrix& m) {
    double largest = 0.0;
    for (const auto& row : m) {
        for (double v : row) {
            largest = std::fmax(largest, std::fabs(v));
        }
    }
    return largest;
}

// Divides every entry by 2^e for the e that brings the largest near 1; returns e.
int Rescale(StepMatrix& m) {
    const double largest = LargestEntry(m);
    // A matrix of zeros or one with an infinite entry has no usable exponent, so it stays
    // unchanged and adds nothing to the scale.
    if (!(largest > 0.0) || !std::isfinite(largest)) {
        return 0;
    }
    // ilogb rounds the base-2 logarithm down, so the largest entry ends in [1, 2): 3 * 2^409 has e
    // = 410 and becomes 1.5.
    const int e = std::ilogb(largest);
    if (e < kRescaleAbove && e > -kRescaleAbove) {
        return 0;
    }
    for (auto& row : m) {
        for (double& v : row) {
            v = std::ldexp(v, -e);
        }
    }
    return e;
}

// The distance of a modulus from 1 as a ratio: |log|z||, with moduli of 0 infinitely far.
double DistanceFromCircle(const CycleStability& side) {
    // A side without multipliers must never win the comparison in ClassifyBoundary, nor pass its
    // window test.
    if (side.multipliers.empty()) {
        return std::numeric_limits<double>::infinity();
    }
    return std::fabs(side.logMultiplier);
}

}  // namespace

std::optional<CycleStability> CycleMultipliers(const StepDerivative& derivative,
                                               const PopulationArray& onCycle, std::int64_t period,
                                               const std::atomic<bool>& stop) {
    CycleStability result;
    StepMatrix product{};
    for (std::size_t i = 0; i < CellCount; ++i) {
        product[i][i] = 1.0;
    }
    PopulationArray state = onCycle;
    for (std::int64_t s = 0; s < period; ++s) {
        if (stop.load(std::memory_order_relaxed)) {
            return std::nullopt;
        }
        const StepDerivative::Point point = derivative.At(state);
        // By the chain rule later steps multiply from the left: after two steps the product is J1
        // * J0.
        product = Multiply(derivative.Jacobian(point), product);
        result.scale += Rescale(product);
        state = point.next;
    }
    result.multipliers = Eigenvalues(product);
    const double leading = Modulus(result.multipliers.front());
    result.multiplier = std::ldexp(leading, result.scale);
    // The logarithm is put together from its parts because the multiplier itself can overflow:
    // leading 1.5 with scale 2000 gives an infinite multiplier but a logarithm of about 1386.7.
    result.logMultiplier = leading > 0.0 && std::isfinite(leading)
                               ? cr::Log(leading) + result.scale * cr::Log(2.0)
                               : cr::Log(leading);
    result.stable = result.multiplier < 1.0 + StabilityTolerance;
    return result;
}

std::optional<LyapunovEstimate> LargestLyapunov(const StepDerivative& derivative,
                                                const PopulationArray& start, std::int64_t warmup,
                                                std::int64_t steps, const std::atomic<bool>& stop) {
    LyapunovEstimate estimate;
    // This is the number asked for, also when the loop returns early on a vanished vector or a
    // non-finite orbit.
    estimate.steps = steps;
    PopulationArray v{};
    std::mt19937_64 engine(0x5eed);
    for (double& x : v) {
        // The top 53 bits fill a double's precision, giving values in [-0.5, 0.5). The standard
        // fixes this engine's output but not the algorithms of its distributions, so the scaling
        // is done by hand.
        x = static_cast<double>(engine() >> 11) * 0x1p-53 - 0.5;
    }
    PopulationArray state = start;
    double sum = 0.0;
    // Not s < warmup + steps: both may be as large as an int64_t.
    for (std::int64_t s = 0; s - warmup < steps; ++s) {
        if (stop.load(std::memory_order_relaxed)) {
            return std::nullopt;
        }
        const StepDerivative::Point point = derivative.At(state);
        const PopulationArray w = derivative.Apply(point, v);
        double squares = 0.0;
        for (double x : w) {
            squares = x * x + squares;
        }
        const double norm = std::sqrt(squares);
        bool finite = std::isfinite(norm);
        for (double p : point.next) {
            finite = finite && std::isfinite(p);
        }
        if (!finite) {
            estimate.finite = false;
            estimate.exponent = std::numeric_limits<double>::quiet_NaN();
            return estimate;
        }
        // Must come before the logarithm and the division by norm; it ends the estimate even
        // during the warmup.
        if (norm == 0.0) {
            estimate.exponent = -std::numeric_limits<double>::infinity();
            return estimate;
        }
        // With warmup 100 and steps 1000, s = 0 .. 99 only turn the vector and s = 100 .. 1099 are
        // summed.
        if (s >= warmup) {
            sum = cr::Log(norm) + sum;
        }
        for (std::size_t i = 0; i < CellCount; ++i) {
            v[i] = w[i] / norm;
        }
        state = point.next;
    }
    estimate.exponent = steps > 0 ? sum / static_cast<double>(steps) : 0.0;
    return estimate;
}

std::string_view BifurcationName(Bifurcation kind) {
    switch (kind) {
        case Bifurcation::PeriodDoubling:
            return "period doubling";
        case Bifurcation::FoldOrPitchfork:
            return "fold or pitchfork";
        case Bifurcation::Torus:
            return "torus";
        case Bifurcation::AttractorLost:
            break;
    }
    return "attractor lost";
}

Bifurcation ClassifyBoundary(const CycleStability& before, const CycleStability& after) {
    const CycleStability& side =
        DistanceFromCircle(after) < DistanceFromCircle(before) ? after : before;
    // The limit is log 1.1, about 0.0953, so a modulus of 0.95 (0.0513) passes and 0.9 (0.1054)
    // does not. The negated test also sends a NaN distance to AttractorLost, and an empty list
    // never reaches front() below.
    if (!(DistanceFromCircle(side) <= cr::Log(1.0 + BifurcationWindow))) {
        return Bifurcation::AttractorLost;
    }
    const Complex leading = side.multipliers.front();
    // The multipliers still lack their factor 2^scale, but a positive factor changes neither this
    // ratio nor the sign tested below.
    if (std::fabs(leading.imag()) > ComplexPart * Modulus(leading)) {
        return Bifurcation::Torus;
    }
    return leading.real() < 0.0 ? Bifurcation::PeriodDoubling : Bifurcation::FoldOrPitchfork;
}

}  // namespace orlimar
