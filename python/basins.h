#pragma once
// orlimar.basins(): an attractor census as NumPy columns, the rows `orlimar-sim basins` writes.

#include <pybind11/pybind11.h>

namespace py = pybind11;

namespace orlimar::python {

py::dict Basins(const py::handle& k1, const py::handle& k2, const py::handle& alpha,
                const py::handle& beta, const py::handle& growth, const py::handle& starts,
                const py::handle& seed, const py::handle& steps, const py::handle& periodTol,
                const py::handle& jobs);

}  // namespace orlimar::python
