#pragma once
// orlimar.scan(): the attractors along one parameter as NumPy columns.

#include <pybind11/pybind11.h>

#include <cstdint>

namespace py = pybind11;

namespace orlimar::python {

// The seed of scan() when none is given.
constexpr std::uint64_t kDefaultScanSeed = 1;

py::dict Scan(const py::handle& k1, const py::handle& k2, const py::handle& alpha,
              const py::handle& beta, const py::handle& growth, const py::handle& seed,
              const py::handle& init, const py::handle& steps, const py::handle& tail,
              const py::handle& periodTol, const py::handle& continuationFlag,
              const py::handle& downFlag, const py::handle& jobs);

}  // namespace orlimar::python
