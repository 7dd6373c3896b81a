#include "model/ring_model.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "model/fp_fault.h"

namespace orlimar {

PopulationArray RingModel::Populations() const {
    PopulationArray populations{};
    for (std::size_t i = 0; i < populations.size(); ++i) {
        populations[i] = Cells[i].Population;
    }
    return populations;
}

void RingModel::SetPopulations(const PopulationArray& populations) {
    for (std::size_t i = 0; i < populations.size(); ++i) {
        Cells[i].Population = populations[i];
    }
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
    // Whether a population is tiny is seen as it is copied: reading the copy again right away,
    // perhaps several values at once, would wait for the writes.
    alignas(64) double population[CellCount];
    bool tiny = false;
    for (int i = 0; i < CellCount; ++i) {
        const double p = Cells[static_cast<std::size_t>(i)].Population;
        population[i] = p;
        tiny = tiny | IsTinyPopulation(p);
    }
    const StepFactors factors{params_.K1, params_.K2, params_.Growth};
    StepResult& r = result_;
    StepOutcome outcome = StepOutcome::Declined;
    if (tiny && SubnormalsAreSlow()) {
        outcome = ComputeTailStep(weights_, population, factors, r);
    }
    if (outcome == StepOutcome::Declined) {
        outcome = ComputeOrdinaryStep(weights_, population, factors, r);
    }
    if (outcome == StepOutcome::Faulty) {
        SimStepLiteral();  // throws at the faulting value, leaving the literal partial state
        return;
    }
    StoreInCells(r);
}

void RingModel::StoreInCells(const StepResult& r) {
    // Population, Attraction, Repulsion and Potential lie side by side in a cell, so two cells'
    // values are interleaved in registers and stored as pairs: half the stores of one per value.
    static_assert(offsetof(Cell, Attraction) == offsetof(Cell, Population) + sizeof(double) &&
                  offsetof(Cell, Potential) == offsetof(Cell, Repulsion) + sizeof(double));
    using Pair = double __attribute__((vector_size(16)));
    const auto load = [](const double* from) {
        Pair v;
        std::memcpy(&v, from, sizeof v);
        return v;
    };
    for (std::size_t i = 0; i < Cells.size(); i += 2) {
        const Pair population = load(&r.population[i]);
        const Pair attraction = load(&r.attraction[i]);
        const Pair repulsion = load(&r.repulsion[i]);
        const Pair potential = load(&r.potential[i]);
        const Pair first[2] = {__builtin_shufflevector(population, attraction, 0, 2),
                               __builtin_shufflevector(repulsion, potential, 0, 2)};
        const Pair second[2] = {__builtin_shufflevector(population, attraction, 1, 3),
                                __builtin_shufflevector(repulsion, potential, 1, 3)};
        std::memcpy(&Cells[i].Population, &first[0], sizeof(Pair));
        std::memcpy(&Cells[i].Repulsion, &first[1], sizeof(Pair));
        std::memcpy(&Cells[i + 1].Population, &second[0], sizeof(Pair));
        std::memcpy(&Cells[i + 1].Repulsion, &second[1], sizeof(Pair));
        Cells[i].Color = r.color[i];
        Cells[i + 1].Color = r.color[i + 1];
    }
}

void RingModel::SimStepLiteral() {
    const ModelParams& p = params_;
    for (int i = 0; i < CellCount; ++i) {
        double sa = 0.0;
        double sb = 0.0;
        for (int j = 0; j < CellCount; ++j) {
            const Cell& other = Cells[static_cast<std::size_t>(j)];
            const double d = other.Dist[i];
            sa = fp::Stored(fp::Exp(-1.0 * p.Alpha * d) * other.Population + sa);
            sb = fp::Stored(fp::Exp(-1.0 * p.Beta * d) * other.Population + sb);
        }
        Cell& cell = Cells[static_cast<std::size_t>(i)];
        cell.Attraction = fp::Stored(p.K1 * sa);
        cell.Repulsion = fp::Stored(p.K2 * sb);
        cell.Potential = fp::Stored(cell.Attraction - cell.Repulsion);
    }

    double s = 0.0;
    for (int j = 0; j < CellCount; ++j) {
        const Cell& cell = Cells[static_cast<std::size_t>(j)];
        s = fp::Stored(cell.Population * cell.Potential + s);
    }
    const double avg = fp::Stored(s / 24.0);

    double max = 0.0;
    for (int i = 0; i < CellCount; ++i) {
        Cell& cell = Cells[static_cast<std::size_t>(i)];
        const double t = fp::Stored((cell.Potential - avg) * cell.Population);
        cell.Population = fp::Stored((cell.Population + t) * p.Growth);
        if (cell.Population > max) {
            max = cell.Population;
        }
    }

    for (int i = 0; i < CellCount; ++i) {
        Cell& cell = Cells[static_cast<std::size_t>(i)];
        const std::int64_t factor = fp::Round(fp::Divide(255.0, max));
        cell.Color = fp::LowBits32(fp::Round(static_cast<double>(factor) * cell.Population));
    }
}

}  // namespace orlimar
