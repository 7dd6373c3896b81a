#pragma once
// A sweep given to orlimar.analyze() as a mapping of columns (orlimar.sweep's result, a
// DataFrame), gathered into points as the reader gathers a file's rows.

#include <pybind11/pybind11.h>

#include "readback/sweep_analysis.h"

namespace py = pybind11;

namespace orlimar::python {

// The points of the columns point, k1 ... growth, status and the value's; without a point column,
// a grid sweep's. Raises ValueError or TypeError naming the bad column or row.
SweepPointValues PointsFromColumns(const py::handle& sweep, const SweepValue& value,
                                   Reduction reduction);

}  // namespace orlimar::python
