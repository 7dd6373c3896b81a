#pragma once
// orlimar.verify: a results file's rows re-run and checked, the verdict of `orlimar-sim verify`.

#include <pybind11/pybind11.h>

namespace orlimar::python {

// Adds verify() and its VerifyResult class to the module.
void DefineVerify(pybind11::module_& module);

}  // namespace orlimar::python
