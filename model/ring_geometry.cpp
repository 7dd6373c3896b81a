// Where the cells sit: pixel positions on a circle of radius 100 around (200, 200), and the
// distances between them in ring units.

#include <cmath>
#include <utility>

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
    const auto x = static_cast<std::int32_t>(fp::Round(std::sin(angle) * 100.0 + 200.0));
    const auto y = static_cast<std::int32_t>(fp::Round(std::cos(angle) * 100.0 + 200.0));
    return Cell(x, y, 8);
}

template <std::size_t... I>
std::array<Cell, CellCount> RingOfCells(std::index_sequence<I...>) {
    return {CellAt(static_cast<int>(I))...};
}

}  // namespace

RingModel::RingModel() : Cells(RingOfCells(std::make_index_sequence<CellCount>{})) {}

double RingModel::Distance(double x1, double y1, double x2, double y2) {
    const double dx = x1 - x2;
    const double dy = y1 - y2;
    const double sum = dx * dx + dy * dy;
    return std::sqrt(sum);
}

double RingModel::NeighbourDistance() {
    return Distance(std::sin(0.0), std::cos(0.0), std::sin(AngleStep), std::cos(AngleStep));
}

void RingModel::CalcDistances(int i) {
    Cell& cell = Cells.at(static_cast<std::size_t>(i));
    for (int k = 0; k < CellCount; ++k) {
        const Cell& other = Cells.at(static_cast<std::size_t>(k));
        cell.Dist[k] =
            Distance(RingUnits(cell.X), RingUnits(cell.Y), RingUnits(other.X), RingUnits(other.Y));
    }
    weightsValid_ = false;
}

}  // namespace orlimar
