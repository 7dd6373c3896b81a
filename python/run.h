#pragma once
// orlimar.run(): one run's rows as NumPy arrays, from the command orlimar-sim run calls.

#include <pybind11/pybind11.h>

namespace py = pybind11;

namespace orlimar::python {

// Defines run(), the RunResult class it returns and the FloatingPointFault it raises.
void DefineRun(py::module_& module);

}  // namespace orlimar::python
