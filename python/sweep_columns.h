#pragma once
// A sweep's records collected as they come and handed to Python as NumPy columns, with the names
// and order of the sweep's CSV.

#include <pybind11/pybind11.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runner/sweep.h"

namespace py = pybind11;

namespace orlimar::python {

// The columns of a sweep as they are collected, in the CSV's order.
struct SweepColumns {
    bool seeded = true;
    bool designPoints = false;
    std::vector<std::uint64_t> points;
    std::array<std::vector<double>, 5> params;
    std::vector<std::uint64_t> seeds;
    // Each row's status as an index into the few distinct texts (ok and the fault messages).
    std::vector<std::uint32_t> statuses;
    std::vector<std::string> statusTexts;
    std::vector<std::int64_t> steps;
    std::vector<double> sums;
    std::vector<double> maxima;
    std::vector<std::int64_t> peaks;
    std::vector<std::int64_t> clusters;
    std::vector<std::optional<std::int64_t>> settled;
    std::vector<std::optional<std::int64_t>> periods;
    std::vector<std::optional<std::int64_t>> visiblePeriods;
    std::array<std::vector<double>, CellCount> shares;

    // What a row takes at the most: its elements in every column as collected, and one more
    // 8-byte element while a column is turned into the array returned (MakeSweepColumns gives each
    // collected column back once its array is made).
    static std::uint64_t BytesPerRow(bool designPoints) {
        return (designPoints ? sizeof(std::uint64_t) : 0) + 5 * sizeof(double) +
               sizeof(std::uint64_t) + sizeof(std::uint32_t) + sizeof(std::int64_t) +
               2 * sizeof(double) + 2 * sizeof(std::int64_t) +
               3 * sizeof(std::optional<std::int64_t>) + CellCount * sizeof(double) +
               sizeof(std::int64_t);
    }

    // All the room the rows will take, taken at once, as for a run.
    void Reserve(std::uint64_t rows);

    void Add(SweepRecord&& record);
};

// The columns as a dict of arrays; each collected column is given back once its array is made.
py::dict MakeSweepColumns(SweepColumns&& columns);

}  // namespace orlimar::python
