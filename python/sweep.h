#pragma once
// orlimar.sweep(): a grid or a design of runs as NumPy columns.

#include <pybind11/pybind11.h>

#include "runner/settings.h"

namespace py = pybind11;

namespace orlimar::python {

// The seeds of sweep() when none are given: 1 to 20.
constexpr SeedRange kDefaultSeeds{1, 20};

py::dict Sweep(const py::handle& k1, const py::handle& k2, const py::handle& alpha,
               const py::handle& beta, const py::handle& growth, const py::handle& seeds,
               const py::handle& init, const py::handle& steps, const py::handle& periodTol,
               const py::handle& jobs, const py::handle& design);

}  // namespace orlimar::python
