#pragma once
// orlimar.jacobian() and orlimar.modes(): the step's exact derivative at a state, and the
// homogeneous state's modes over a grid, as NumPy arrays (commands/modes.h, model/jacobian.h).

#include <pybind11/pybind11.h>

namespace py = pybind11;

namespace orlimar::python {

// Adds jacobian() and modes() and their docstrings to the module.
void DefineDynamics(py::module_& module);

}  // namespace orlimar::python
