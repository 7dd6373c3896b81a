/*
 * Advances the ring one step at a time and hands out its state. A step normally runs through a
 * kernel that reads the current buffer and writes the other one, and flipping the index makes the
 * result current. If the kernel reports a fault, the literal step redoes the work in place from
 * the untouched buffer. Weights and the cell view are refreshed lazily, so whatever changes their
 * inputs must mark them out of date.
 */
#include "model/ring_model.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "model/fp_fault.h"

namespace orlimar {

PopulationArray RingModel::Populations() const {
    PopulationArray populations{};
    std::copy(std::begin(Now().population), std::end(Now().population), populations.begin());
    return populations;
}

void RingModel::SetPopulations(const PopulationArray& populations) {
    std::copy(populations.begin(), populations.end(), Now().population);
    cellsStale_ = true;
}

const std::array<Cell, CellCount>& RingModel::Cells() const {
    if (cellsStale_) {
        const StepResult& now = Now();
        for (std::size_t i = 0; i < cells_.size(); ++i) {
            Cell& cell = cells_[i];
            cell.Population = now.population[i];
            cell.Attraction = now.attraction[i];
            cell.Repulsion = now.repulsion[i];
            cell.Potential = now.potential[i];
            cell.Color = now.color[i];
        }
        cellsStale_ = false;
    }
    return cells_;
}

void RingModel::SetParams(const ModelParams& params) {
    params_ = params;
    // Only Alpha and Beta enter the weights; K1, K2 and Growth are read afresh in each step.
    weightsValid_ = false;
}

void RingModel::UpdateWeights() {
    FillStepWeights(weights_, params_.Alpha, params_.Beta, cells_.data());
    weightsValid_ = true;
}

void RingModel::SimStep() {
    if (!weightsValid_) {
        UpdateWeights();
    }
    const StepResult& now = Now();
    StepResult& next = states_[current_ ^ 1];
    next.colourLargest = now.colourLargest;
    next.colourFactor = now.colourFactor;
    const StepFactors factors{params_.K1, params_.K2, params_.Growth};
    // Starting as Declined sends a step to the ordinary kernel both when the tail kernel is not
    // tried and when it turns the step down.
    StepOutcome outcome = StepOutcome::Declined;
    if (kernels_->useTail && HasTinyPopulation(now.population)) {
        outcome = kernels_->tail(weights_, now.population, factors, next);
    }
    if (outcome == StepOutcome::Declined) {
        outcome = kernels_->ordinary(weights_, now.population, factors, next);
    }
    if (outcome == StepOutcome::Faulty) {
        SimStepLiteral();  // throws at the faulting value, leaving the literal partial state
        // The literal step writes into the current buffer, so flipping here would select the wrong
        // state.
        return;
    }
    current_ ^= 1;
    cellsStale_ = true;
}

void RingModel::SimStepLiteral() {
    SimStepLiteralWith(fp::Exp);
}

void RingModel::SimStepLiteralWith(double (*exp)(double)) {
    const ModelParams& p = params_;
    StepResult& now = Now();
    // Set before the first store, because a throw further down leaves partly updated values that
    // Cells() must still pick up.
    cellsStale_ = true;
    for (int i = 0; i < CellCount; ++i) {
        double sa = 0.0;
        double sb = 0.0;
        for (int j = 0; j < CellCount; ++j) {
            const double d = cells_[static_cast<std::size_t>(j)].Dist[static_cast<std::size_t>(i)];
            sa = fp::Stored(exp(-1.0 * p.Alpha * d) * now.population[j] + sa);
            sb = fp::Stored(exp(-1.0 * p.Beta * d) * now.population[j] + sb);
        }
        now.attraction[i] = fp::Stored(p.K1 * sa);
        now.repulsion[i] = fp::Stored(p.K2 * sb);
        now.potential[i] = fp::Stored(now.attraction[i] - now.repulsion[i]);
    }

    double s = 0.0;
    for (int j = 0; j < CellCount; ++j) {
        s = fp::Stored(now.population[j] * now.potential[j] + s);
    }
    const double avg = fp::Stored(s / 24.0);

    double max = 0.0;
    for (int i = 0; i < CellCount; ++i) {
        // Potentials and average are fixed by now, so updating in place cannot affect later cells.
        // With population 0.04, potential 0.5 above average and Growth 1, t is 0.02 and the new
        // population 0.06.
        const double t = fp::Stored((now.potential[i] - avg) * now.population[i]);
        now.population[i] = fp::Stored((now.population[i] + t) * p.Growth);
        if (now.population[i] > max) {
            max = now.population[i];
        }
    }

    for (int i = 0; i < CellCount; ++i) {
        // The factor is rounded before it multiplies, so the largest cell need not get 255: a max
        // of 20 gives 12.75, rounded to 13, and colour 260.
        const std::int64_t factor = fp::Round(fp::Divide(255.0, max));
        now.color[i] = fp::LowBits32(fp::Round(static_cast<double>(factor) * now.population[i]));
    }
}

}  // namespace orlimar
