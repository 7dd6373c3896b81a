#include "ring_model.h"

#include <algorithm>
#include <cmath>

#include "fp_fault.h"

namespace orlimar {

PopulationArray RingModel::Populations() const {
    PopulationArray populations{};
    for (std::size_t i = 0; i < populations.size(); ++i) {
        populations[i] = Cells[i].Population;
    }
    return populations;
}

void RingModel::SetParams(const ModelParams& params) {
    params_ = params;
    weightsValid_ = false;
}

void RingModel::UpdateWeights() {
    FillStepWeights(weights_, params_.Alpha, params_.Beta, Cells.data());
    weightsValid_ = true;
}

void RingModel::SimStep() {
    if (!weightsValid_) {
        UpdateWeights();
    }
    alignas(64) double population[CellCount];
    for (int i = 0; i < CellCount; ++i) {
        population[i] = Cells[static_cast<std::size_t>(i)].Population;
    }
    const StepFactors factors{params_.K1, params_.K2, params_.Growth};
    StepResult r;
    StepOutcome outcome = StepOutcome::Declined;
    if (SubnormalsAreSlow() && HasTinyPopulation(population)) {
        outcome = ComputeTailStep(weights_, population, factors, r);
    }
    if (outcome == StepOutcome::Declined) {
        outcome = ComputeOrdinaryStep(weights_, population, factors, r);
    }
    if (outcome == StepOutcome::Faulty) {
        SimStepLiteral();  // throws at the faulting value, leaving the literal partial state
        return;
    }
    for (int i = 0; i < CellCount; ++i) {
        TCell& cell = Cells[static_cast<std::size_t>(i)];
        cell.Attraction = r.attraction[i];
        cell.Repulsion = r.repulsion[i];
        cell.Potential = r.potential[i];
        cell.Population = r.population[i];
        cell.Color = r.color[i];
    }
}

void RingModel::SimStepLiteral() {
    const ModelParams& p = params_;
    for (int i = 0; i < CellCount; ++i) {
        double sa = 0.0;
        double sb = 0.0;
        for (int j = 0; j < CellCount; ++j) {
            const TCell& other = Cells[static_cast<std::size_t>(j)];
            const double d = other.Dist[i];
            sa = fp::Stored(fp::Exp(-1.0 * p.Alpha * d) * other.Population + sa);
            sb = fp::Stored(fp::Exp(-1.0 * p.Beta * d) * other.Population + sb);
        }
        TCell& cell = Cells[static_cast<std::size_t>(i)];
        cell.Attraction = fp::Stored(p.K1 * sa);
        cell.Repulsion = fp::Stored(p.K2 * sb);
        cell.Potential = fp::Stored(cell.Attraction - cell.Repulsion);
    }

    double s = 0.0;
    for (int j = 0; j < CellCount; ++j) {
        const TCell& cell = Cells[static_cast<std::size_t>(j)];
        s = fp::Stored(cell.Population * cell.Potential + s);
    }
    const double avg = fp::Stored(s / 24.0);

    double max = 0.0;
    for (int i = 0; i < CellCount; ++i) {
        TCell& cell = Cells[static_cast<std::size_t>(i)];
        const double t = fp::Stored((cell.Potential - avg) * cell.Population);
        cell.Population = fp::Stored((cell.Population + t) * p.Growth);
        if (cell.Population > max) {
            max = cell.Population;
        }
    }

    for (int i = 0; i < CellCount; ++i) {
        TCell& cell = Cells[static_cast<std::size_t>(i)];
        const std::int64_t factor = fp::Round(fp::Divide(255.0, max));
        cell.Color = fp::LowBits32(fp::Round(static_cast<double>(factor) * cell.Population));
    }
}

}  // namespace orlimar
