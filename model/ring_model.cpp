#include "ring_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "fp_fault.h"

namespace orlimar {

namespace {

// The step's numbers for all cells, computed without touching the cells. `healthy` is false when
// any stored value would not be finite or a colour would not round; the literal step then finds
// the fault and the state it leaves.
struct FastResult {
    alignas(64) double attraction[CellCount];
    alignas(64) double repulsion[CellCount];
    alignas(64) double potential[CellCount];
    alignas(64) double population[CellCount];
    alignas(64) std::int32_t color[CellCount];
    bool healthy;
};

// Eight doubles; on machines without 512-bit registers the compiler splits them.
using Lanes = double __attribute__((vector_size(64)));
using LaneMask = std::int64_t __attribute__((vector_size(64)));
constexpr int kLaneCount = 8;
constexpr int kBlocks = CellCount / kLaneCount;

// Per-cell sums stay in the order j = 0 .. 23; each of the six accumulators holds eight cells, so
// that the 48 sums advance side by side. A value that is not finite can only come from an
// overflow, and it reaches the new population of some cell through every later operation (an
// infinity times zero is NaN); checking the new populations is therefore enough.
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void ComputeStep(
    const double (&alpha)[CellCount][CellCount], const double (&beta)[CellCount][CellCount],
    const double (&population)[CellCount], const ModelParams& p, FastResult& r) {
    Lanes sa[kBlocks] = {};
    Lanes sb[kBlocks] = {};
    for (int j = 0; j < CellCount; ++j) {
        const Lanes pj = Lanes{} + population[j];
        for (int b = 0; b < kBlocks; ++b) {
            Lanes wa;
            Lanes wb;
            std::memcpy(&wa, &alpha[j][b * kLaneCount], sizeof wa);
            std::memcpy(&wb, &beta[j][b * kLaneCount], sizeof wb);
            sa[b] = wa * pj + sa[b];
            sb[b] = wb * pj + sb[b];
        }
    }
    Lanes pop[kBlocks];
    Lanes potential[kBlocks];
    alignas(64) double weighted[CellCount];
    for (int b = 0; b < kBlocks; ++b) {
        const Lanes attraction = p.K1 * sa[b];
        const Lanes repulsion = p.K2 * sb[b];
        potential[b] = attraction - repulsion;
        std::memcpy(&pop[b], &population[b * kLaneCount], sizeof pop[b]);
        const Lanes products = pop[b] * potential[b];
        std::memcpy(&r.attraction[b * kLaneCount], &attraction, sizeof attraction);
        std::memcpy(&r.repulsion[b * kLaneCount], &repulsion, sizeof repulsion);
        std::memcpy(&r.potential[b * kLaneCount], &potential[b], sizeof potential[b]);
        std::memcpy(&weighted[b * kLaneCount], &products, sizeof products);
    }
    double s = 0.0;
    for (int j = 0; j < CellCount; ++j) {
        s = weighted[j] + s;
    }
    const Lanes avg = Lanes{} + s / 24.0;
    const Lanes growth = Lanes{} + p.Growth;
    LaneMask finite = Lanes{} == Lanes{};  // all lanes true
    Lanes max = Lanes{};
    for (int b = 0; b < kBlocks; ++b) {
        const Lanes t = (potential[b] - avg) * pop[b];
        const Lanes next = (pop[b] + t) * growth;
        std::memcpy(&r.population[b * kLaneCount], &next, sizeof next);
        finite = finite & (next - next == Lanes{});
        max = next > max ? next : max;
    }
    bool healthy = true;
    double largest = 0.0;
    for (int k = 0; k < kLaneCount; ++k) {
        healthy = healthy && finite[k] != 0;
        largest = max[k] > largest ? max[k] : largest;
    }
    r.healthy = healthy && largest > 0.0 && fp::RoundsToInt64(255.0 / largest);
    if (!r.healthy) {
        return;
    }
    const double factor = static_cast<double>(std::llrint(255.0 / largest));
    // Colours that fit 32 bits are rounded side by side (rint rounds to nearest, ties to even, as
    // llrint does); any other colour takes the 64-bit rounding and keeps its low bits.
    LaneMask small = finite;
    Lanes scaled[kBlocks];
    for (int b = 0; b < kBlocks; ++b) {
        Lanes next;
        std::memcpy(&next, &r.population[b * kLaneCount], sizeof next);
        scaled[b] = factor * next;
        small = small & (scaled[b] > -2147483648.0) & (scaled[b] < 2147483647.0);
    }
    bool allSmall = true;
    for (int k = 0; k < kLaneCount; ++k) {
        allSmall = allSmall && small[k] != 0;
    }
    if (allSmall) {
        for (int b = 0; b < kBlocks; ++b) {
            for (int k = 0; k < kLaneCount; ++k) {
                r.color[b * kLaneCount + k] = static_cast<std::int32_t>(std::rint(scaled[b][k]));
            }
        }
        return;
    }
    int unroundable = 0;
    for (int i = 0; i < CellCount; ++i) {
        const double value = scaled[i / kLaneCount][i % kLaneCount];
        unroundable |= fp::RoundsToInt64(value) ? 0 : 1;
        r.color[i] = fp::LowBits32(std::llrint(value));
    }
    r.healthy = unroundable == 0;
}

}  // namespace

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
    // Unchecked: an overflowing weight is reported by the step that uses it, at the cell where
    // the literal evaluation would fail.
    const double a = -1.0 * params_.Alpha;
    const double b = -1.0 * params_.Beta;
    for (int j = 0; j < CellCount; ++j) {
        const TCell& cell = Cells[static_cast<std::size_t>(j)];
        for (int i = 0; i < CellCount; ++i) {
            weights_.alpha[j][i] = std::exp(a * cell.Dist[i]);
            weights_.beta[j][i] = std::exp(b * cell.Dist[i]);
        }
    }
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
    FastResult r;
    ComputeStep(weights_.alpha, weights_.beta, population, params_, r);
    if (!r.healthy) {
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
