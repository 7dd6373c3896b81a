#pragma once
// A scan's points collected into the columns of its CSV, handed to Python as NumPy arrays typed as
// reading the CSV would type them.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runner/scan.h"

namespace py = pybind11;

namespace orlimar::python {

// A summary column as reading the CSV would type it: whole numbers while every cell is one, reals
// once a cell is not. Taken from the cells the CSV writes, so that every summary column the scan
// has comes through with its own name.
class SummaryColumn {
  public:
    void Reserve(std::size_t rows) { integers_.reserve(rows); }
    void Add(std::string_view cell);
    py::array Finish();

  private:
    std::vector<std::int64_t> integers_;
    std::vector<double> reals_;
};

// The columns of a scan as they are collected, in the CSV's order.
class ScanColumns {
  public:
    ScanColumns();

    // What a row takes, as for a sweep.
    static std::uint64_t BytesPerRow();

    void Reserve(std::uint64_t rows);
    void Add(const ScanPoint& point);
    // The columns by the CSV's names; the collected values are moved into them.
    py::dict Finish();

  private:
    std::array<std::vector<double>, ParamCount> params_;
    std::vector<std::optional<std::uint64_t>> seeds_;
    std::vector<std::uint32_t> statuses_;
    std::vector<std::string> statusTexts_;
    std::vector<std::optional<std::int64_t>> settled_;
    std::vector<std::optional<std::int64_t>> periods_;
    std::vector<std::optional<std::int64_t>> visiblePeriods_;
    std::vector<std::int64_t> phases_;
    std::vector<SummaryColumn> summary_;
    std::array<std::vector<double>, CellCount> shares_;
    std::vector<double> multipliers_;  // NaN: none
    std::vector<std::optional<std::int64_t>> stable_;
    std::vector<double> lyapunov_;
};

}  // namespace orlimar::python
