#pragma once
// orlimar.design(): the points of a design as NumPy columns, made and checked as `orlimar-sim
// design` makes them.

#include <pybind11/pybind11.h>

namespace py = pybind11;

namespace orlimar::python {

// Adds design() and its docstring to the module.
void DefineDesign(py::module_& module);

}  // namespace orlimar::python
