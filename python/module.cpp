// The Python module `orlimar`: runs and sweeps of the ring model as NumPy arrays.
//
// A thin layer over the runner's core: the numbers come from the same functions `orlimar-sim`
// calls, so a run here and `orlimar-sim run` with the same arguments give the same bits. Python
// objects are only touched with the GIL held; the model itself runs on a worker thread while the
// calling thread, without the GIL, waits for it and looks for Ctrl-C a few times a second.
//
// This file defines the module and calls each function's Define (run.cpp: run(), its RunResult
// and FloatingPointFault; sweep.cpp), or holds a function's signature and docstring until it has
// one. Each function lives in a file of its own (run.cpp, sweep.cpp, analyze.cpp, scan.cpp) over
// the arguments (arguments.h), the wait without the GIL (interruption.h), the memory estimate
// (memory_estimate.h) and the NumPy columns (numpy_columns.h).

#include <pybind11/pybind11.h>

#include <string>

#include "model/model_params.h"
#include "model/number_text.h"
#include "python/analyze.h"
#include "python/arguments.h"
#include "python/basins.h"
#include "python/design.h"
#include "python/dynamics.h"
#include "python/run.h"
#include "python/scan.h"
#include "python/sweep.h"
#include "python/verify.h"
#include "runner/argument_rules.h"
#include "runner/settings.h"
#include "runner/workers.h"
#include "store/host_facts.h"
#include "store/memory_room.h"

namespace py = pybind11;

namespace orlimar::python {
namespace {}  // namespace
}  // namespace orlimar::python

PYBIND11_MODULE(orlimar, module) {
    using namespace orlimar::python;
    orlimar::ShareOneMallocArena();
    // A thread the system will not start is memory the call cannot have, whatever the estimate
    // said: the caller handles MemoryError either way.
    py::register_exception_translator([](std::exception_ptr raised) {
        try {
            if (raised) {
                std::rethrow_exception(raised);
            }
        } catch (const orlimar::WorkersUnavailable& error) {
            PyErr_SetString(PyExc_MemoryError, error.what());
        } catch (const orlimar::NotEnoughMemory& error) {
            PyErr_SetString(PyExc_MemoryError, error.what());
        }
    });
    module.doc() =
        "Orlimar's Model: population clusters on a ring of 24 cells.\n\n"
        "run() gives one run's rows as NumPy arrays, sweep() a grid of runs and scan() the "
        "attractors along one parameter as NumPy columns; the numbers are bit for bit those of "
        "orlimar-sim, and verify() re-runs a results file's rows to check them.";

    module.attr("__version__") = orlimar::ProgramVersion();

    py::options options;
    options.disable_function_signatures();

    DefineRun(module);
    DefineSweep(module);
    DefineAnalyze(module);
    DefineDesign(module);

    DefineScan(module);
    DefineBasins(module);
    DefineVerify(module);
    DefineDynamics(module);
}
