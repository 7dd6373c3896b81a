#pragma once
// orlimar.analyze(): the sensitivity indices of a design sweep as NumPy columns.

#include <pybind11/pybind11.h>

namespace py = pybind11;

namespace orlimar::python {

py::dict Analyze(const py::handle& sweep, const py::handle& value, const py::handle& reduce,
                 const py::handle& resamples, const py::handle& conf, const py::handle& seed,
                 const py::handle& faulted, const py::handle& method, const py::handle& levels,
                 const py::handle& ranges, const py::handle& order, const py::handle& slices);

}  // namespace orlimar::python
