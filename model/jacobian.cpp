#include "model/jacobian.h"

#include <algorithm>
#include <iterator>

#include "model/multiversion.h"
#include "model/ring_model.h"

namespace orlimar {

namespace {

// The ring's cells with their distances, as every setup gives them.
std::array<Cell, CellCount> RingWithDistances() {
    RingModel ring;
    for (int i = 0; i < CellCount; ++i) {
        ring.CalcDistances(i);
    }
    return ring.Cells();
}

}  // namespace

StepDerivative::StepDerivative(const ModelParams& params) : params_(params), weights_{} {
    const std::array<Cell, CellCount> cells = RingWithDistances();
    FillStepWeights(weights_, params.Alpha, params.Beta, cells.data());
    for (int j = 0; j < CellCount; ++j) {
        for (int i = 0; i < CellCount; ++i) {
            interaction_[j][i] = params.K1 * weights_.alpha[j][i] - params.K2 * weights_.beta[j][i];
        }
    }
}

// The potentials and the new populations come from the step's own kernel, which gives the literal
// step's bits whatever vector code this processor runs; where it turns the state down (a value
// that is not finite, a colour that does not round) the literal passes below give the same bits.
// The reference is formed again from the potentials, in the step's order.
StepDerivative::Point StepDerivative::At(const PopulationArray& state) const {
    Point point;
    point.population = state;
    alignas(64) double population[CellCount];
    std::copy(state.begin(), state.end(), population);
    StepResult step;
    const StepFactors factors{params_.K1, params_.K2, params_.Growth};
    if (ComputeOrdinaryStep(weights_, population, factors, step) == StepOutcome::Done) {
        std::copy(std::begin(step.potential), std::end(step.potential), point.potential.begin());
        std::copy(std::begin(step.population), std::end(step.population), point.next.begin());
        double s = 0.0;
        for (std::size_t j = 0; j < CellCount; ++j) {
            s = state[j] * point.potential[j] + s;
        }
        point.reference = s / 24.0;
        return point;
    }
    return LiteralAt(state);
}

// The literal step's passes, with the cells side by side in the inner loops so that the compiler
// may put them in vector lanes: each cell's sums still run over j = 0 .. 23 in order.
StepDerivative::Point StepDerivative::LiteralAt(const PopulationArray& state) const {
    Point point;
    point.population = state;
    double sa[CellCount] = {};
    double sb[CellCount] = {};
    for (int j = 0; j < CellCount; ++j) {
        const double p = state[static_cast<std::size_t>(j)];
        for (int i = 0; i < CellCount; ++i) {
            sa[i] = weights_.alpha[j][i] * p + sa[i];
            sb[i] = weights_.beta[j][i] * p + sb[i];
        }
    }
    for (int i = 0; i < CellCount; ++i) {
        point.potential[static_cast<std::size_t>(i)] = params_.K1 * sa[i] - params_.K2 * sb[i];
    }
    double s = 0.0;
    for (std::size_t j = 0; j < CellCount; ++j) {
        s = state[j] * point.potential[j] + s;
    }
    point.reference = s / 24.0;
    for (std::size_t i = 0; i < CellCount; ++i) {
        const double t = (point.potential[i] - point.reference) * state[i];
        point.next[i] = (state[i] + t) * params_.Growth;
    }
    return point;
}

StepMatrix StepDerivative::Jacobian(const Point& point) const {
    // The derivative of Vbar by p_k: (V_k + V_k) / 24.
    PopulationArray referenceSlope{};
    for (std::size_t k = 0; k < CellCount; ++k) {
        referenceSlope[k] = (point.potential[k] + point.potential[k]) / 24.0;
    }
    StepMatrix jacobian{};
    for (std::size_t i = 0; i < CellCount; ++i) {
        const double p = point.population[i];
        for (std::size_t k = 0; k < CellCount; ++k) {
            double bracket = p * (interaction_[k][i] - referenceSlope[k]);
            if (k == i) {
                bracket = (1.0 + (point.potential[i] - point.reference)) + bracket;
            }
            jacobian[i][k] = params_.Growth * bracket;
        }
    }
    return jacobian;
}

namespace {

// Its sums are over independent cells, so wider vectors change how many cells go at once, never an
// operation or its order: the same bits on every processor. A function of its own, since a
// member's clones would have to be declared so in the class (clang's rule).
ORLIMAR_CLONES("arch=x86-64-v3", "default")
PopulationArray ApplyAt(const double (&interaction)[CellCount][CellCount], double growth,
                        const StepDerivative::Point& point, const PopulationArray& v) {
    double wv[CellCount] = {};
    for (int k = 0; k < CellCount; ++k) {
        const double vk = v[static_cast<std::size_t>(k)];
        for (int i = 0; i < CellCount; ++i) {
            wv[i] = interaction[k][i] * vk + wv[i];
        }
    }
    double s = 0.0;
    for (std::size_t k = 0; k < CellCount; ++k) {
        s = point.potential[k] * v[k] + s;
    }
    const double referenceChange = (s + s) / 24.0;
    PopulationArray out{};
    for (std::size_t i = 0; i < CellCount; ++i) {
        const double own = (1.0 + (point.potential[i] - point.reference)) * v[i];
        out[i] = growth * (own + point.population[i] * (wv[i] - referenceChange));
    }
    return out;
}

}  // namespace

PopulationArray StepDerivative::Apply(const Point& point, const PopulationArray& v) const {
    return ApplyAt(interaction_, params_.Growth, point, v);
}

}  // namespace orlimar
