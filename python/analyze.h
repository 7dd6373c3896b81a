#pragma once
// orlimar.analyze(): the sensitivity indices of a sweep as NumPy columns, from the function
// `orlimar-sim analyze` calls.

#include <pybind11/pybind11.h>

namespace py = pybind11;

namespace orlimar::python {

// Adds analyze() and its docstring to the module.
void DefineAnalyze(py::module_& module);

}  // namespace orlimar::python
