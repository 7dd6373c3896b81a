/*
 * Turns a size estimate into a Python MemoryError, either before the work starts or after an
 * allocation has failed. Both paths end in RaiseMemoryError, which sets Python's error indicator
 * and throws, so the caller must hold the GIL.
 */
#include "python/memory_estimate.h"

#include "store/memory_room.h"

namespace py = pybind11;

namespace orlimar::python {
namespace {

[[noreturn]] void RaiseMemoryError(const std::string& message) {
    PyErr_SetString(PyExc_MemoryError, message.c_str());
    throw py::error_already_set();
}

}  // namespace

void ResultSize::CheckFits() const {
    py::module_::import("numpy");
    try {
        CheckMemoryFits(function, What(), Bytes(), advice);
    } catch (const NotEnoughMemory& error) {
        RaiseMemoryError(error.what());
    }
}

[[noreturn]] void ResultSize::RaiseOutOfMemory() const {
    RaiseMemoryError(std::string(function) + ": out of memory for " + What() + " (about " +
                     AboutBytes(Bytes()) + "); " + advice);
}

}  // namespace orlimar::python
