// The start of a run: a random distribution of the population, or given shares.

#include "model/fp_fault.h"
#include "model/ring_model.h"

namespace orlimar {

namespace {

constexpr int kLastCell = CellCount - 1;

}  // namespace

std::int32_t RingModel::SetupColor(double population) {
    return fp::LowBits32(fp::Round(population * 24.0 * 255.0));
}

void RingModel::DrawRandomPopulation(UniformSource& source) {
    for (;;) {
        source.BeginAttempt();
        double sum = 0.0;
        for (int i = 0; i < kLastCell; ++i) {
            Cell& cell = Cells[static_cast<std::size_t>(i)];
            cell.Population = source.Next() * 2.0 / 24.0;
            sum = sum + cell.Population;
            cell.Color = SetupColor(cell.Population);
            CalcDistances(i);
        }
        Cell& last = Cells[kLastCell];
        last.Population = 1.0 - sum;
        if (last.Population < 0.0) {
            continue;
        }
        last.Color = SetupColor(last.Population);
        CalcDistances(kLastCell);
        return;
    }
}

void RingModel::SetupFromShares(const std::array<double, CellCount>& shares) {
    for (int i = 0; i < CellCount; ++i) {
        Cell& cell = Cells[static_cast<std::size_t>(i)];
        cell.Population = shares[static_cast<std::size_t>(i)];
        cell.Color = SetupColor(cell.Population);
        CalcDistances(i);
    }
}

}  // namespace orlimar
