#pragma once
// orlimar.design(): the points of a design as NumPy columns, made and checked as `orlimar-sim
// design` makes them.

#include <pybind11/pybind11.h>

#include "python/arguments.h"

namespace py = pybind11;

namespace orlimar::python {

py::dict MakeDesignColumns(const py::handle& method, const ParamArguments& ranges,
                           const py::handle& n, const py::handle& seed, const py::handle& levels,
                           const py::handle& skip, const py::handle& order);

}  // namespace orlimar::python
