#include "dynamics/homogeneous.h"

#include <algorithm>
#include <cmath>

#include "dynamics/linear_algebra.h"

namespace orlimar {

namespace {

constexpr int kMostIterations = 40;
// A point whose residual Newton's method cannot bring below this is no fixed point.
constexpr double kFixedPointResidual = 1e-12;

double Largest(const PopulationArray& values) {
    double largest = 0.0;
    for (double v : values) {
        largest = std::fmax(largest, std::fabs(v));
    }
    return largest;
}

double Residual(const StepDerivative::Point& point) {
    double largest = 0.0;
    for (std::size_t i = 0; i < CellCount; ++i) {
        const double change = std::fabs(point.next[i] - point.population[i]);
        largest = change > largest || std::isnan(change) ? change : largest;
    }
    return largest / Largest(point.population);
}

// The positive root of c^2 W - c W - (1 - 1/g) = 0 nearest 1/24, or 0 for none.
double UniformRoot(double w, double growth) {
    if (w == 0.0 || growth == 0.0 || !std::isfinite(w)) {
        return 0.0;
    }
    const double q = 1.0 - 1.0 / growth;
    const double discriminant = w * w + 4.0 * w * q;
    if (!(discriminant >= 0.0)) {
        return 0.0;
    }
    const double root = std::sqrt(discriminant);
    const double roots[] = {(w - root) / (2.0 * w), (w + root) / (2.0 * w)};
    double best = 0.0;
    for (double c : roots) {
        if (c > 0.0 && std::isfinite(c) &&
            (best == 0.0 || std::fabs(c - 1.0 / 24.0) < std::fabs(best - 1.0 / 24.0))) {
            best = c;
        }
    }
    return best;
}

// The ring's pixel positions are exactly symmetric under the square's eight symmetries (quarter
// turns, i -> i + 6, and mirrors, i -> -i), so the homogeneous state is too. Each Newton step is
// averaged over the cells a symmetry maps onto one another: near a boundary of stability, where
// J - I is nearly singular along some non-uniform mode, the rounding of the residual would
// otherwise send the step far along that mode, to some other fixed point.
PopulationArray Symmetrised(const PopulationArray& step) {
    PopulationArray out{};
    for (int i = 0; i < CellCount; ++i) {
        double sum = 0.0;
        for (int turn = 0; turn < 4; ++turn) {
            const int turned = (i + 6 * turn) % CellCount;
            sum = step[static_cast<std::size_t>(turned)] + sum;
            sum = step[static_cast<std::size_t>((CellCount - turned) % CellCount)] + sum;
        }
        out[static_cast<std::size_t>(i)] = sum / 8.0;
    }
    // Members of one orbit summed in different orders may differ in the last bit: each takes the
    // value of the orbit's lowest cell, reached from it by the same eight maps.
    for (int i = 0; i < CellCount; ++i) {
        int lowest = i;
        for (int turn = 0; turn < 4; ++turn) {
            const int turned = (i + 6 * turn) % CellCount;
            lowest = std::min({lowest, turned, (CellCount - turned) % CellCount});
        }
        out[static_cast<std::size_t>(i)] = out[static_cast<std::size_t>(lowest)];
    }
    return out;
}

}  // namespace

std::string_view HomogeneousName(const HomogeneousState& state) {
    return state.Found() ? "found" : "none";
}

double MeanRowSum(const StepDerivative& derivative) {
    double total = 0.0;
    for (int j = 0; j < CellCount; ++j) {
        double row = 0.0;
        for (int i = 0; i < CellCount; ++i) {
            row = derivative.Interaction(j, i) + row;
        }
        total = row + total;
    }
    return total / 24.0;
}

double FixedPointResidual(const StepDerivative& derivative, const PopulationArray& state) {
    return Residual(derivative.At(state));
}

HomogeneousState FindHomogeneousState(const StepDerivative& derivative) {
    HomogeneousState state;
    state.start = UniformRoot(MeanRowSum(derivative), derivative.Params().Growth);
    if (state.start == 0.0) {
        return state;
    }
    // Newton's method on F(p) = p' - p, whose Jacobian is J - I, until the residual stops
    // falling; the best point met is kept.
    PopulationArray p;
    p.fill(state.start);
    StepDerivative::Point point = derivative.At(p);
    double best = Residual(point);
    PopulationArray bestPoint = p;
    int worse = 0;
    for (int iteration = 1; iteration <= kMostIterations && best > 0.0 && worse < 2; ++iteration) {
        StepMatrix system = derivative.Jacobian(point);
        PopulationArray rhs{};
        for (std::size_t i = 0; i < CellCount; ++i) {
            system[i][i] = system[i][i] - 1.0;
            rhs[i] = point.population[i] - point.next[i];
        }
        const PopulationArray delta = Symmetrised(Solve(system, rhs));
        for (std::size_t i = 0; i < CellCount; ++i) {
            p[i] = p[i] + delta[i];
        }
        point = derivative.At(p);
        const double residual = Residual(point);
        if (residual < best) {
            best = residual;
            bestPoint = p;
            state.iterations = iteration;
            worse = 0;
        } else {
            ++worse;
        }
    }
    state.residual = best;
    state.population = bestPoint;
    bool positive = true;
    for (double share : bestPoint) {
        positive = positive && share > 0.0 && std::isfinite(share);
    }
    if (!(best <= kFixedPointResidual) || !positive) {
        state.outcome = HomogeneousState::Outcome::NotConverged;
        return state;
    }
    state.outcome = HomogeneousState::Outcome::Found;
    return state;
}

}  // namespace orlimar
