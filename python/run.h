#pragma once
// orlimar.run(): one run's rows as NumPy arrays.

#include <pybind11/pybind11.h>

namespace py = pybind11;

namespace orlimar::python {

// What run() returns; also carried by FloatingPointFault as the rows before the fault.
struct RunResult {
    py::object seed;
    py::object settled;
    py::object period;
    py::object visiblePeriod;
    py::object steps;
    py::object populations;
    py::object attraction;
    py::object repulsion;
    py::object potential;
    py::object colors;
};

RunResult Run(const py::handle& k1, const py::handle& k2, const py::handle& alpha,
              const py::handle& beta, const py::handle& growth, const py::handle& seed,
              const py::handle& init, const py::handle& steps, const py::handle& every,
              const py::handle& periodTol, const py::handle& detailFlag);

}  // namespace orlimar::python
