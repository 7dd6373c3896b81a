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
#include "python/run.h"
#include "python/scan.h"
#include "python/sweep.h"
#include "python/verify.h"
#include "runner/argument_rules.h"
#include "runner/scan.h"
#include "runner/settings.h"
#include "runner/workers.h"
#include "store/host_facts.h"

namespace py = pybind11;

namespace orlimar::python {
namespace {

std::string BasinsSignature() {
    return "basins(" + ParamDefaults() +
           ", *, starts, seed=1, steps=" + std::to_string(DefaultSteps) +
           ", period_tol=" + PeriodTolText() + ", jobs=None) -> dict[str, numpy.ndarray]";
}

constexpr const char* kBasinsDoc =
    R"(

An attractor census, as `orlimar-sim basins` computes it: at each point of the grid (each parameter
a number or a sequence of numbers, as for sweep()), `starts` runs from the seeds `seed`, `seed` + 1,
..., each run until it settles or for `steps` steps, and classed by how it ends: two runs share a
class exactly when their cycles hold the same states bit for bit, in any phase; runs that do not
settle share the point's "not settled" class, faults the class of their message.

Returns a dict of NumPy columns with the names and order of the census's CSV, one row per point and
class, the largest class first: k1 ... growth, attractor (a number continued from point to point
along the grid), starts, fraction, status ("ok", "not settled" or the fault), period and
visible_period (NaN unless settled), clusters (the most in any state of the cycle), first_seed (the
smallest seed that ends there), entropy (the point's basin entropy), sum, max, peaks and p0 ... p23
(the cycle's representative state, or the first seed's last state).

Raises ValueError or TypeError naming a bad argument, KeyboardInterrupt on Ctrl-C. The model runs
without the GIL.)";

std::string ScanSignature() {
    return "scan(" + ParamDefaults() + ", *, seed=" + std::to_string(kDefaultScanSeed) +
           ", init=None, steps=" + std::to_string(DefaultSteps) +
           ", tail=" + std::to_string(DefaultScanTail) + ", period_tol=" + PeriodTolText() +
           ", continuation=False, down=False, jobs=None) -> dict[str, numpy.ndarray]";
}

constexpr const char* kScanDoc =
    R"(

The model along one parameter, each value's attractor taken exactly, as `orlimar-sim scan`
computes it.

Exactly one parameter takes a sequence or 1-D array of values: the one scanned; the others take a
number each. Every value is run for `steps` steps from the setup drawn with `seed` (or from `init`:
24 shares or "uniform"). A run that settles gives the states of its cycle, one row per phase (phase
p is the state after step settled - period + 1 + p); one that does not gives its last `tail` states
(phase is then the step); one that faults gives one row with the fault's message as status.

With `continuation`, each value starts from the previous value's final state instead (the value
after a fault starts afresh), walking the values in the order given, or from last to first with
`down`; such a scan runs on one thread. Otherwise `jobs` worker threads run the values (None: one
per core); the rows come out in the same order whatever their number.

Returns a dict of NumPy columns with the names and order of the scan's CSV, so that
pandas.DataFrame(result) is the table the CSV holds: k1, k2, alpha, beta, growth, seed (NaN for a
run that did not start from it), status, settled, period, visible_period (NaN when the run did not
settle; as for run()), phase,
sum, max, peaks, clusters, p0 ... p23.

Raises ValueError or TypeError naming a bad argument, MemoryError when the rows cannot fit in
memory (weighed before the first run as if every value gave `tail` rows), KeyboardInterrupt on
Ctrl-C. The model runs without the GIL.)";

}  // namespace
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

    // Every default is None, so that a value given is told from one left out; the docstrings'
    // signatures show what None stands for.
    static const std::string scanDoc = ScanSignature() + kScanDoc;
    static const std::string basinsDoc = BasinsSignature() + kBasinsDoc;
    module.def("scan", &Scan, scanDoc.c_str(), py::arg("k1") = py::none(),
               py::arg("k2") = py::none(), py::arg("alpha") = py::none(),
               py::arg("beta") = py::none(), py::arg("growth") = py::none(), py::kw_only(),
               py::arg("seed") = py::none(), py::arg("init") = py::none(),
               py::arg("steps") = py::none(), py::arg("tail") = py::none(),
               py::arg("period_tol") = py::none(), py::arg("continuation") = false,
               py::arg("down") = false, py::arg("jobs") = py::none());
    module.def("basins", &Basins, basinsDoc.c_str(), py::arg("k1") = py::none(),
               py::arg("k2") = py::none(), py::arg("alpha") = py::none(),
               py::arg("beta") = py::none(), py::arg("growth") = py::none(), py::kw_only(),
               py::arg("starts") = py::none(), py::arg("seed") = py::none(),
               py::arg("steps") = py::none(), py::arg("period_tol") = py::none(),
               py::arg("jobs") = py::none());
    DefineVerify(module);
}
