/*
 * Turns a Python call into a checked run request, runs the model on a worker thread and hands the
 * rows back as NumPy arrays. Run converts the arguments, checks that the result fits in memory and
 * lets the worker fill a row buffer it owns; MakeRunArrays then moves that buffer into Python
 * objects. A fault in the model takes the same path, but its rows leave on an exception through
 * RaiseFault instead of as a return value. DefineRun must have registered the result class and the
 * exception before either can reach Python.
 */
#include "python/run.h"

#include <atomic>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commands/run.h"
#include "python/arguments.h"
#include "python/interruption.h"
#include "python/memory_estimate.h"
#include "python/numpy_columns.h"
#include "python/python_host.h"
#include "python/run_rows.h"
#include "runner/workers.h"

namespace py = pybind11;

namespace orlimar::python {
namespace {

// What run() returns; also carried by FloatingPointFault as the rows before the fault.
struct RunArrays {
    // These are generic Python objects because a field may hold None in place of a number or an
    // array.
    py::object seed;
    py::object settled;
    py::object period;
    py::object visiblePeriod;
    py::object multiplier;
    py::object stable;
    py::object lyapunov;
    py::object steps;
    py::object populations;
    // The four detail arrays are filled together or are all None, depending on the detail flag of
    // the run.
    py::object attraction;
    py::object repulsion;
    py::object potential;
    py::object colors;
};

// Needs the GIL, since it creates Python objects, and consumes the rows: their vectors are moved
// into the arrays, so the caller must not read them afterwards.
RunArrays MakeRunArrays(RunRows&& rows, const RunResult& ran) {
    const std::optional<Settlement>& settled = ran.outcome.settled;
    // Taken before the step vector is moved away below; every array gets its row count from here.
    // With 4 rows the cell arrays have shape (4, 24).
    const auto count = static_cast<py::ssize_t>(rows.steps.size());
    const std::vector<py::ssize_t> cellShape{count, CellCount};
    // A default py::object is a null handle, not None, so every field has to be assigned below
    // before the result is shown to Python.
    RunArrays result;
    // Both branches are wrapped in py::object because py::int_ and py::none have no common type
    // for the conditional operator.
    result.seed = ran.seed ? py::object(py::int_(*ran.seed)) : py::object(py::none());
    result.settled = settled ? py::object(py::int_(settled->step)) : py::object(py::none());
    result.period = settled ? py::object(py::int_(settled->period)) : py::object(py::none());
    // The outcome's visible period is reported only for a settled run; otherwise the field is
    // None, whatever the number holds.
    result.visiblePeriod =
        settled ? py::object(py::int_(ran.outcome.visiblePeriod)) : py::object(py::none());
    const std::optional<CycleStability>& cycle = ran.stability;
    result.multiplier = cycle ? py::object(py::float_(cycle->multiplier)) : py::object(py::none());
    result.stable = cycle ? py::object(py::bool_(cycle->stable)) : py::object(py::none());
    result.lyapunov =
        ran.lyapunov ? py::object(py::float_(ran.lyapunov->exponent)) : py::object(py::none());
    result.steps = OwningArray(std::move(rows.steps), {count});
    result.populations = OwningArray(std::move(rows.populations), cellShape);
    if (rows.detail()) {
        result.attraction = OwningArray(std::move(rows.attraction), cellShape);
        result.repulsion = OwningArray(std::move(rows.repulsion), cellShape);
        result.potential = OwningArray(std::move(rows.potential), cellShape);
        result.colors = OwningArray(std::move(rows.colors), cellShape);
    } else {
        result.attraction = result.repulsion = result.potential = result.colors = py::none();
    }
    return result;
}

// Needs the GIL and never returns. The rows before the fault travel on the exception, so a caller
// who catches it still has them.
[[noreturn]] void RaiseFault(const StepFault& fault, RunArrays&& rowsBefore) {
    // Looked up by name at the time of the fault, so the class must stay reachable as
    // orlimar.FloatingPointFault, the name DefineRun gives it.
    const py::object type = py::module_::import("orlimar").attr("FloatingPointFault");
    const py::object error = type(py::str(fault.message));
    error.attr("step") = fault.step;
    // The cast moves the arrays into a new RunResult object, which works only because DefineRun
    // registered that class with pybind11.
    error.attr("result") = py::cast(std::move(rowsBefore));
    // The Python error must be set before the throw: error_already_set picks up the pending error
    // when it is constructed.
    PyErr_SetObject(type.ptr(), error.ptr());
    throw py::error_already_set();
}

// Plain handles accept any Python object, so the conversions below decide what is valid and can
// name the argument at fault, which pybind11's own overload error would not do.
RunArrays Run(const py::handle& k1, const py::handle& k2, const py::handle& alpha,
              const py::handle& beta, const py::handle& growth, const py::handle& seed,
              const py::handle& init, const py::handle& steps, const py::handle& every,
              const py::handle& periodTol, const py::handle& detailFlag, const py::handle& perturb,
              const py::handle& lyapunov) {
    RunRequest request;
    RunSettings& settings = request.settings;
    settings.detail = FlagArgument("detail", detailFlag);
    settings.params = ParamsArgument({k1, k2, alpha, beta, growth});
    settings.steps = WholeOr("steps", steps, DefaultSteps, StepsRule);
    settings.every = WholeOr("every", every, DefaultEvery, EveryRule);
    settings.periodTolerance =
        RealOr("period_tol", periodTol, DefaultPeriodTolerance, PeriodToleranceRule);
    // Compared with None rather than tested for truth, so seed=0 counts as given and also
    // conflicts with init.
    if (!seed.is_none() && !init.is_none()) {
        throw py::value_error("seed: cannot be given together with init");
    }
    // At most one branch runs. With neither argument the start keeps its defaults and seedGiven is
    // not set here.
    if (!init.is_none()) {
        settings.start.shares = SharesArgument("init", init);
    } else if (!seed.is_none()) {
        settings.start.seed = SeedArgument("seed", seed);
        request.seedGiven = true;
    }
    settings.perturbations = PerturbationsArgument("perturb", perturb);
    if (!lyapunov.is_none()) {
        request.lyapunovSteps = WholeArgument("lyapunov", lyapunov, LyapunovStepsRule);
    }
    Checked([&request] { CheckRunRequest(request); });
    request.out = "";  // the rows come back as arrays

    // The size follows from the settings alone, so it is known before any row exists. By the row
    // rule in the docstring, steps=10 with every=4 gives rows at 0, 4, 8 and 10, so four.
    const ResultSize size{.function = "run",
                          .rows = RunRowCount(settings),
                          .bytesPerRow = RunRows::BytesPerRow(settings.detail),
                          .threads = 1,  // the one that runs the model
                          .bytesPerThread = WorkerThreadBytes(),
                          .advice = "ask for fewer steps or a larger every"};
    size.CheckFits();
    RunRows rows(settings.detail);
    // The request only points at this local buffer, which must therefore outlive the run and not
    // be moved until the worker has finished.
    request.rows = &rows;
    RunResult ran;
    RunArrays result;
    // Reserving, running and building the arrays can each run out of memory; all three end in the
    // same error, which carries the sizes and advice above. Other exceptions pass through.
    try {
        // Reserved on this thread: the worker's first allocation may set up a malloc arena of its
        // own, briefly taking more address space than the rows.
        rows.Reserve(size.rows);
        // The lambda runs without the GIL and writes to locals by reference. They are read right
        // after the call, so this relies on the worker being done when the call returns.
        RunInterruptibly([&](const std::atomic<bool>& stop) {
            PythonHost host(stop);
            ran = MakeRun(request, host);
        });
        result = MakeRunArrays(std::move(rows), ran);
    } catch (const std::bad_alloc&) {
        size.RaiseOutOfMemory();
    }
    // Tested only after the arrays are built, because the exception needs them as its result.
    if (ran.outcome.steps.fault) {
        RaiseFault(*ran.outcome.steps.fault, std::move(result));
    }
    return result;
}

// Built from the same default constants that Run falls back on, so the step, interval and
// tolerance defaults shown in the help follow a change to them.
std::string RunSignature() {
    return "run(" + ParamDefaults() +
           ", *, seed=None, init=None, steps=" + std::to_string(DefaultSteps) +
           ", every=" + std::to_string(DefaultEvery) + ", period_tol=" + PeriodTolText() +
           ", detail=False, perturb=None, lyapunov=None) -> RunResult";
}

// Appended directly to the signature; the line breaks that open the literal put a blank line
// between the two.
constexpr const char* kRunDoc =
    R"(

One run of the model, the same numbers as `orlimar-sim run` with the same arguments.

The populations start from a random setup drawn with `seed` (an integer from 0 to 2**64 - 1; None
takes one from the clock, found afterwards in `result.seed`), or from `init`: 24 shares (any
sequence or array) or "uniform" (1/24 each). Rows are taken at step 0, at every multiple of `every`
and after the last step. With `detail`, each row also holds the cells' attraction, repulsion,
potential and colour. `perturb`: changes by hand, (step, cell, value) each, as `run --perturb`.

Returns a RunResult: `steps` (int64, one per row), `populations` (float64, rows x 24) and with
`detail` `attraction`, `repulsion`, `potential` (float64) and `colors` (int32), each rows x 24;
`settled` and `period` say where the populations began to repeat, or are None; `visible_period`
is the period the cycle shows: the smallest divisor of `period` such that every state of the cycle
agrees with the state that many steps later to `period_tol` times its largest share. A settled
run's `multiplier` is the largest modulus of its cycle's multipliers and `stable` says whether
every modulus is below 1 + 1e-9 (both None when the run did not settle). With `lyapunov` N, the
largest Lyapunov exponent per step from the last state (N steps turn the tangent vector, N more
are averaged) is in `lyapunov`, as `run --lyapunov N`; None without it or after a fault.

Raises FloatingPointFault when a step faults (its `step` and the rows before it in `result`),
ValueError or TypeError naming a bad argument, MemoryError when the rows cannot fit in memory (as
a rule before the first step), KeyboardInterrupt on Ctrl-C. The model runs without the GIL.)";

}  // namespace

// The exception derives from ArithmeticError, so a handler for that class catches it too. The call
// returns a new reference, which reinterpret_steal takes over without adding another.
void DefineRun(py::module_& module) {
    const py::object fault = py::reinterpret_steal<py::object>(PyErr_NewExceptionWithDoc(
        "orlimar.FloatingPointFault",
        "A step of the model faulted. str(error) is the model's message, `step` the step that "
        "faulted (0: the setup), `result` a RunResult with the rows before it.",
        PyExc_ArithmeticError, nullptr));
    // A null result means Python has already set an error, which this throw carries on to the
    // importer.
    if (!fault) {
        throw py::error_already_set();
    }
    module.attr("FloatingPointFault") = fault;

    // No constructor is bound, so Python code gets a RunResult only from run() or from a fault,
    // and the read-only properties keep its fields from being rebound.
    py::class_<RunArrays>(module, "RunResult", "The rows of one run; each array owns its memory.")
        .def_readonly("seed", &RunArrays::seed,
                      "The seed of the random setup, or None when the run started from init.")
        .def_readonly("settled", &RunArrays::settled,
                      "The first step whose populations repeat an earlier step's bit for bit, or "
                      "None when the run did not settle.")
        .def_readonly("period", &RunArrays::period,
                      "The length of the cycle the run settled into, or None.")
        .def_readonly("visible_period", &RunArrays::visiblePeriod,
                      "The period the cycle shows to period_tol (a divisor of period), or None.")
        .def_readonly("multiplier", &RunArrays::multiplier,
                      "The largest modulus of the settled cycle's multipliers, or None.")
        .def_readonly("stable", &RunArrays::stable,
                      "Whether every multiplier's modulus is below 1 + 1e-9, or None.")
        .def_readonly("lyapunov", &RunArrays::lyapunov,
                      "The largest Lyapunov exponent per step when asked for, or None.")
        .def_readonly("steps", &RunArrays::steps, "The step of each row (int64).")
        .def_readonly("populations", &RunArrays::populations,
                      "Each cell's population after that step (float64, rows x 24).")
        .def_readonly("attraction", &RunArrays::attraction,
                      "Each cell's attraction (float64, rows x 24); None without detail.")
        .def_readonly("repulsion", &RunArrays::repulsion,
                      "Each cell's repulsion (float64, rows x 24); None without detail.")
        .def_readonly("potential", &RunArrays::potential,
                      "Each cell's potential (float64, rows x 24); None without detail.")
        .def_readonly("colors", &RunArrays::colors,
                      "Each cell's colour value (int32, rows x 24); None without detail.")
        .def("__repr__", [](const RunArrays& result) {
            // The length of the steps array is the row count. Four rows from seed 7 print as
            // <orlimar.RunResult: 4 rows, seed 7>; without a seed the text ends in "seed None".
            return "<orlimar.RunResult: " + std::to_string(py::len(result.steps)) + " rows, seed " +
                   std::string(py::repr(result.seed)) + ">";
        });

    // Every default is None, so that a value given is told from one left out; the docstring's
    // signature shows what None stands for.
    static const std::string doc = RunSignature() + kRunDoc;
    // The names are matched to Run's parameters by position, so both lists must keep the same
    // order. Those after kw_only, from seed on, can be passed by keyword only.
    module.def("run", &Run, doc.c_str(), py::arg("k1") = py::none(), py::arg("k2") = py::none(),
               py::arg("alpha") = py::none(), py::arg("beta") = py::none(),
               py::arg("growth") = py::none(), py::kw_only(), py::arg("seed") = py::none(),
               py::arg("init") = py::none(), py::arg("steps") = py::none(),
               py::arg("every") = py::none(), py::arg("period_tol") = py::none(),
               py::arg("detail") = false, py::arg("perturb") = py::none(),
               py::arg("lyapunov") = py::none());
}

}  // namespace orlimar::python
