#pragma once
// orlimar.basins(): an attractor census as NumPy columns, the rows `orlimar-sim basins` writes,
// from the same command function.

#include <pybind11/pybind11.h>

namespace py = pybind11;

namespace orlimar::python {

// Adds basins() and its docstring to `module`.
void DefineBasins(py::module_& module);

}  // namespace orlimar::python
