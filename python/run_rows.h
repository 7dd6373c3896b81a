#pragma once
// A run's rows as run() collects them for its arrays.

#include <cstdint>
#include <vector>

#include "runner/run.h"

namespace orlimar::python {

// A run's rows, kept as the runner hands them out: the same numbers a run's CSV holds.
class RunRows : public RunRowSink {
  public:
    explicit RunRows(bool detail) : detail_(detail) {}

    bool detail() const { return detail_; }
    std::vector<std::int64_t> steps;
    std::vector<double> populations;
    std::vector<double> attraction;
    std::vector<double> repulsion;
    std::vector<double> potential;
    std::vector<std::int32_t> colors;

    // Each array's elements of one row, which is all a row takes: the arrays returned are these.
    static std::uint64_t BytesPerRow(bool detail) {
        const std::uint64_t cells =
            sizeof(double) * (detail ? 4 : 1) + (detail ? sizeof(std::int32_t) : 0);
        return sizeof(std::int64_t) + CellCount * cells;
    }

    // All the room the rows will take, taken at once: a run that cannot have it fails before its
    // first step, and no array is reallocated (and briefly held twice) on the way.
    void Reserve(std::uint64_t rows) {
        const auto count = static_cast<std::size_t>(rows);
        steps.reserve(count);
        populations.reserve(count * CellCount);
        if (detail_) {
            attraction.reserve(count * CellCount);
            repulsion.reserve(count * CellCount);
            potential.reserve(count * CellCount);
            colors.reserve(count * CellCount);
        }
    }

    bool Row(const RunRow& row) override {
        steps.push_back(row.step);
        populations.insert(populations.end(), row.populations.begin(), row.populations.end());
        if (detail_) {
            attraction.insert(attraction.end(), row.attraction.begin(), row.attraction.end());
            repulsion.insert(repulsion.end(), row.repulsion.begin(), row.repulsion.end());
            potential.insert(potential.end(), row.potential.begin(), row.potential.end());
            colors.insert(colors.end(), row.colors.begin(), row.colors.end());
        }
        return true;
    }

  private:
    bool detail_;
};

}  // namespace orlimar::python
