#pragma once
// orlimar.scan(): the attractors along one parameter as NumPy columns, the rows `orlimar-sim scan`
// writes, from the same command function.

#include <pybind11/pybind11.h>

namespace py = pybind11;

namespace orlimar::python {

// Adds scan() and its docstring to `module`.
void DefineScan(py::module_& module);

}  // namespace orlimar::python
