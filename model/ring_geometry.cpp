// Where the cells sit: pixel positions on a circle of radius 100 around (200, 200), and the
// distances between them in ring units.

#include <cmath>
#include <utility>

#include "model/correct_maths.h"
#include "model/fp_fault.h"
#include "model/ring_model.h"

namespace orlimar {

namespace {

// Ring units: the circle of radius 100 pixels around (200, 200) has radius 1.
double RingUnits(std::int32_t pixels) {
    return (static_cast<double>(pixels) - 200.0) / 100.0;
}

// Cell i at angle i * AngleStep, rounded to whole pixels; disc radius 8.
Cell CellAt(int i) {
    const double angle = i * RingModel::AngleStep;
    const auto x = static_cast<std::int32_t>(fp::Round(cr::Sin(angle) * 100.0 + 200.0));
    const auto y = static_cast<std::int32_t>(fp::Round(cr::Cos(angle) * 100.0 + 200.0));
    return Cell(x, y, 8);
}

template <std::size_t... I>
std::array<Cell, CellCount> RingOfCells(std::index_sequence<I...>) {
    return {CellAt(static_cast<int>(I))...};
}

// The ring is the same for every model, and its 48 correctly rounded sines and cosines would cost
// more than a short run's steps: made once, then only copied.
const std::array<Cell, CellCount>& TheRing() {
    static const std::array<Cell, CellCount> ring =
        RingOfCells(std::make_index_sequence<CellCount>{});
    return ring;
}

}  // namespace

RingModel::RingModel() : cells_(TheRing()) {}

double RingModel::Distance(double x1, double y1, double x2, double y2) {
    const double dx = x1 - x2;
    const double dy = y1 - y2;
    const double sum = dx * dx + dy * dy;
    return std::sqrt(sum);
}

double RingModel::NeighbourDistance() {
    return Distance(cr::Sin(0.0), cr::Cos(0.0), cr::Sin(AngleStep), cr::Cos(AngleStep));
}

void RingModel::CalcDistances(int i) {
    Cell& cell = cells_.at(static_cast<std::size_t>(i));
    for (int k = 0; k < CellCount; ++k) {
        const Cell& other = cells_.at(static_cast<std::size_t>(k));
        cell.Dist[k] =
            Distance(RingUnits(cell.X), RingUnits(cell.Y), RingUnits(other.X), RingUnits(other.Y));
    }
    weightsValid_ = false;
}

}  // namespace orlimar
