// The start of a run: a random distribution of the population, or given shares.

#include "model/fp_fault.h"
#include "model/ring_model.h"

namespace orlimar {

namespace {

constexpr int kLastCell = CellCount - 1;

}  // namespace

std::int32_t RingModel::SetupColor(double population) {
    // An even share of 1/24 gives colour 255, and twice that share gives 510.
    return fp::LowBits32(fp::Round(population * 24.0 * 255.0));
}

void RingModel::DrawRandomPopulation(UniformSource& source) {
    StepResult& now = Now();
    cellsStale_ = true;
    for (;;) {
        source.BeginAttempt();
        double sum = 0.0;
        for (int i = 0; i < kLastCell; ++i) {
            now.population[i] = source.Next() * 2.0 / 24.0;
            sum = sum + now.population[i];
            now.color[i] = SetupColor(now.population[i]);
            CalcDistances(i);
        }
        now.population[kLastCell] = 1.0 - sum;
        // The last cell takes what the other 23 leave. If they add up to more than 1 that would be
        // negative, so the whole draw is thrown away and a new attempt begins; a remainder of
        // exactly 0 is kept.
        if (now.population[kLastCell] < 0.0) {
            continue;
        }
        now.color[kLastCell] = SetupColor(now.population[kLastCell]);
        CalcDistances(kLastCell);
        return;
    }
}

void RingModel::SetupFromShares(const std::array<double, CellCount>& shares) {
    StepResult& now = Now();
    cellsStale_ = true;
    for (int i = 0; i < CellCount; ++i) {
        // Shares are stored as given, without scaling them to a sum of 1.
        now.population[i] = shares[static_cast<std::size_t>(i)];
        now.color[i] = SetupColor(now.population[i]);
        CalcDistances(i);
    }
}

}  // namespace orlimar
