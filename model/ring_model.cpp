#include "ring_model.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "fp_fault.h"

namespace orlimar {

namespace {

constexpr int kLastCell = CellCount - 1;

// Ring units: the circle of radius 100 pixels around (200, 200) has radius 1.
double RingUnits(std::int32_t pixels) {
    return (static_cast<double>(pixels) - 200.0) / 100.0;
}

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

// x - x is 0 for finite x and NaN for infinities and NaN; the integer OR vectorises.
inline int NotFinite(double x) {
    return (x - x != 0.0) ? 1 : 0;
}

// Per-cell sums stay in the order j = 0 .. 23; the loops run across cells i so that they
// vectorise.
__attribute__((target_clones("avx2", "default"))) void ComputeStep(
    const double (&alpha)[CellCount][CellCount], const double (&beta)[CellCount][CellCount],
    const double (&population)[CellCount], const ModelParams& p, FastResult& r) {
    alignas(64) double sa[CellCount] = {};
    alignas(64) double sb[CellCount] = {};
    for (int j = 0; j < CellCount; ++j) {
        const double pj = population[j];
        for (int i = 0; i < CellCount; ++i) {
            sa[i] = alpha[j][i] * pj + sa[i];
            sb[i] = beta[j][i] * pj + sb[i];
        }
    }
    int bad = 0;
    for (int i = 0; i < CellCount; ++i) {
        r.attraction[i] = p.K1 * sa[i];
        r.repulsion[i] = p.K2 * sb[i];
        r.potential[i] = r.attraction[i] - r.repulsion[i];
        bad |= NotFinite(sa[i]) | NotFinite(sb[i]) | NotFinite(r.attraction[i]) |
               NotFinite(r.repulsion[i]) | NotFinite(r.potential[i]);
    }
    double s = 0.0;
    for (int j = 0; j < CellCount; ++j) {
        s = population[j] * r.potential[j] + s;
    }
    bad |= NotFinite(s);
    const double avg = s / 24.0;
    for (int i = 0; i < CellCount; ++i) {
        const double t = (r.potential[i] - avg) * population[i];
        r.population[i] = (population[i] + t) * p.Growth;
        bad |= NotFinite(t) | NotFinite(r.population[i]);
    }
    // The largest new population, or 0. Exact in any grouping once every value is finite.
    constexpr int kLanes = 4;
    double lane[kLanes] = {};
    for (int i = 0; i < CellCount; i += kLanes) {
        for (int k = 0; k < kLanes; ++k) {
            lane[k] = r.population[i + k] > lane[k] ? r.population[i + k] : lane[k];
        }
    }
    const double max = std::max(std::max(lane[0], lane[1]), std::max(lane[2], lane[3]));
    r.healthy = bad == 0 && max > 0.0 && fp::RoundsToInt64(255.0 / max);
    if (!r.healthy) {
        return;
    }
    const double factor = static_cast<double>(std::llrint(255.0 / max));
    int unroundable = 0;
    for (int i = 0; i < CellCount; ++i) {
        const double scaled = factor * r.population[i];
        unroundable |= fp::RoundsToInt64(scaled) ? 0 : 1;
        r.color[i] = fp::LowBits32(std::llrint(scaled));
    }
    r.healthy = unroundable == 0;
}

}  // namespace

void RingModel::RequireCells() const {
    if (Cells.size() != CellCount) {
        throw std::logic_error("the ring model needs its 24 cells (CreateCells)");
    }
}

void RingModel::CreateCells() {
    for (int i = 0; i < CellCount; ++i) {
        const double angle = i * AngleStep;
        const auto x = static_cast<std::int32_t>(fp::Round(std::sin(angle) * 100.0 + 200.0));
        const auto y = static_cast<std::int32_t>(fp::Round(std::cos(angle) * 100.0 + 200.0));
        Cells.emplace_back(x, y, 8);
    }
}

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
    TCell& cell = Cells.at(static_cast<std::size_t>(i));
    for (int k = 0; k < CellCount; ++k) {
        const TCell& other = Cells.at(static_cast<std::size_t>(k));
        cell.Dist[k] =
            Distance(RingUnits(cell.X), RingUnits(cell.Y), RingUnits(other.X), RingUnits(other.Y));
    }
    weightsValid_ = false;
}

std::int32_t RingModel::SetupColor(double population) {
    return fp::LowBits32(fp::Round(population * 24.0 * 255.0));
}

void RingModel::SetupPopulation(UniformSource& source) {
    RequireCells();
    for (;;) {
        source.BeginAttempt();
        double sum = 0.0;
        for (int i = 0; i < kLastCell; ++i) {
            TCell& cell = Cells[static_cast<std::size_t>(i)];
            cell.Population = source.Next() * 2.0 / 24.0;
            sum = sum + cell.Population;
            cell.Color = SetupColor(cell.Population);
            CalcDistances(i);
        }
        TCell& last = Cells[kLastCell];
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
    RequireCells();
    for (int i = 0; i < CellCount; ++i) {
        TCell& cell = Cells[static_cast<std::size_t>(i)];
        cell.Population = shares[static_cast<std::size_t>(i)];
        cell.Color = SetupColor(cell.Population);
        CalcDistances(i);
    }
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
    RequireCells();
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
    RequireCells();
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
