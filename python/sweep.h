#pragma once
// orlimar.sweep(): a grid or a design of runs as NumPy columns, from the command orlimar-sim sweep
// calls.

#include <pybind11/pybind11.h>

namespace py = pybind11;

namespace orlimar::python {

// Defines sweep().
void DefineSweep(py::module_& module);

}  // namespace orlimar::python
