/*
 * Turns the Python arguments into a SweepRequest over a grid or a design, runs it through
 * MakeSweep and returns one row per run as a dict of NumPy columns. Sweep fills the settings
 * first, then has SweepRows count the rows, weighs the memory they need, and only then reserves
 * columns and starts the run. Finished records arrive through the request's callback and are moved
 * into a SweepColumns, which MakeSweepColumns turns into arrays at the end. SeedsArgument and
 * DesignArgument read the two arguments that come in more than one form.
 */
#include "python/sweep.h"

#include <pybind11/numpy.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commands/sweep.h"
#include "files/design_file.h"
#include "python/arguments.h"
#include "python/interruption.h"
#include "python/memory_estimate.h"
#include "python/python_host.h"
#include "python/sweep_columns.h"
#include "runner/row_delivery.h"

namespace py = pybind11;

namespace orlimar::python {
namespace {

// The seeds of sweep() when none are given: 1 to 20.
constexpr SeedRange kDefaultSeeds{1, 20};

// Seeds: one integer, or a range with step 1.
SeedRange SeedsArgument(const py::handle& value) {
    if (py::isinstance(value, py::module_::import("builtins").attr("range"))) {
        const py::object range = py::reinterpret_borrow<py::object>(value);
        // Emptiness is tested before the range is indexed, because item 0 or -1 of an empty range
        // raises IndexError. SeedRange includes both ends: range(3, 7) gives 3 and 6, while
        // range(5, 5) is refused.
        if (!py::int_(1).equal(range.attr("step")) || PyObject_IsTrue(range.ptr()) != 1) {
            throw py::value_error("seeds: expected a non-empty range with step 1, got " +
                                  std::string(py::repr(value)));
        }
        return {SeedArgument("seeds", range[py::int_(0)]),
                SeedArgument("seeds", range[py::int_(-1)])};
    }
    // A bool is an int in Python and would pass the index test, so it is ruled out separately.
    // PyIndex_Check lets NumPy integers through as well as plain ones.
    if (IsBool(value) || PyIndex_Check(value.ptr()) == 0) {
        throw py::type_error("seeds: expected an integer or a range, got " +
                             std::string(py::str(py::type::of(value).attr("__name__"))));
    }
    // A single seed is a range whose two ends are equal.
    const std::uint64_t seed = SeedArgument("seeds", value);
    return {seed, seed};
}

// A design: a mapping of parameter names to equal-length columns, or a 2-D array whose five
// columns are k1, k2, alpha, beta and growth, one row per point. Assembled and checked as a design
// file is.
Design DesignArgument(const py::handle& value) {
    // The two vectors run in parallel: parameters[n] is the ParamTable index of the values in
    // columns[n].
    std::vector<std::size_t> parameters;
    std::vector<std::vector<double>> columns;
    // The test is for the methods and not for dict, so a pandas DataFrame, which has both, is read
    // column by column too.
    if (py::hasattr(value, "keys") && py::hasattr(value, "items")) {
        for (const py::handle item : value.attr("items")()) {
            const auto pair = py::reinterpret_borrow<py::tuple>(item);
            const std::string key = py::str(pair[0]);
            // DesignColumn also gets the indices found so far, so the key has to be looked up
            // before its own index is appended.
            parameters.push_back(DesignColumn("design", key, parameters));
            columns.push_back(AxisArgument("design['" + key + "']", pair[1]));
        }
    } else {
        // forcecast converts integer arrays and nested lists to doubles. ensure gives an empty
        // object when the conversion fails, and the error state is cleared so that the TypeError
        // below is the one the caller sees.
        const auto array =
            py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(value);
        if (!array) {
            PyErr_Clear();
            throw py::type_error("design: expected a 2-D array or a mapping of columns, got " +
                                 std::string(py::str(py::type::of(value).attr("__name__"))));
        }
        // The number of dimensions is tested first, since a 1-D array has no shape(1) to ask for.
        // Both tests must precede unchecked<2>(), whose element access does not check bounds.
        if (array.ndim() != 2 || array.shape(1) != static_cast<py::ssize_t>(ParamCount)) {
            throw py::value_error("design: a 2-D array needs 5 columns (" + ParamKeys() +
                                  "), got shape " + std::string(py::str(array.attr("shape"))));
        }
        // Without names the position decides: array column 0 is parameter 0 of ParamTable, and so
        // on.
        columns.resize(ParamCount);
        for (std::size_t column = 0; column < ParamCount; ++column) {
            parameters.push_back(column);
        }
        const auto view = array.unchecked<2>();
        // Rows are taken apart into columns. The conversion to double lets NaN and infinities
        // through, so each element is tested here; the message gives its indices from 0, as Python
        // would.
        for (py::ssize_t row = 0; row < view.shape(0); ++row) {
            for (std::size_t column = 0; column < ParamCount; ++column) {
                const double real = view(row, static_cast<py::ssize_t>(column));
                if (!std::isfinite(real)) {
                    throw py::value_error("design[" + std::to_string(row) + ", " +
                                          std::to_string(column) + "]: must be finite");
                }
                columns[column].push_back(real);
            }
        }
    }
    return DesignFromColumns("design", std::move(parameters), columns);
}

py::dict Sweep(const py::handle& k1, const py::handle& k2, const py::handle& alpha,
               const py::handle& beta, const py::handle& growth, const py::handle& seeds,
               const py::handle& init, const py::handle& steps, const py::handle& periodTol,
               const py::handle& jobs, const py::handle& design) {
    const ParamArguments axes{k1, k2, alpha, beta, growth};
    SweepRequest request;
    request.python = true;
    SweepSettings& settings = request.settings;
    for (std::size_t i = 0; i < ParamCount; ++i) {
        // An omitted parameter becomes an axis holding just its Design value, which afterwards
        // looks the same as that value passed by the caller. axesGiven keeps the difference.
        request.axesGiven[i] = !axes[i].is_none();
        settings.axes[i] = axes[i].is_none()
                               ? std::vector<double>{ParamTable[i].Design}
                               : AxisArgument(std::string(ParamTable[i].Key), axes[i]);
    }
    settings.steps = WholeOr("steps", steps, DefaultSteps, StepsRule);
    settings.periodTolerance =
        RealOr("period_tol", periodTol, DefaultPeriodTolerance, PeriodToleranceRule);
    // Judged by None, so that init conflicts only with seeds that the caller really passed; the
    // default seeds are filled in only when init is absent.
    if (!init.is_none()) {
        if (!seeds.is_none()) {
            throw py::value_error("seeds: cannot be given together with init");
        }
        settings.init = SharesArgument("init", init);
    } else {
        settings.seeds = seeds.is_none() ? kDefaultSeeds : SeedsArgument(seeds);
    }
    settings.jobs = JobsArgument(jobs);
    // SweepRows counts from the whole request, so the axes, seeds or init, and the design must all
    // be in place before it is called.
    const std::uint64_t rows = Checked([&] {
        if (!design.is_none()) {
            settings.design = DesignArgument(design);
        }
        return SweepRows(request);
    });

    // Both flags have to be set before Reserve and MakeSweepColumns, which use them to decide
    // whether there are point and seed values to make room for and to return.
    SweepColumns columns;
    columns.seeded = !settings.init;
    columns.designPoints = settings.design.has_value();
    // One thread waits for the workers; each worker may hold RowsAheadPerJob finished records
    // that are not yet columns, each in a node of the queue (its links, rounded up), and all of
    // them together no more than the rows there are.
    const std::uint64_t workers =
        std::max<std::uint64_t>(1, std::min<std::uint64_t>(settings.jobs, rows));
    // With 10 rows and 4 workers the second bound is 10 / 4 + 1 = 3 records each; the + 1 makes up
    // for the fraction lost in the division. workers is at least 1, so the division is defined
    // even when there are no rows.
    const std::uint64_t aheadPerWorker =
        std::min<std::uint64_t>(RowsAheadPerJob, rows / workers + 1);
    constexpr std::uint64_t kQueueNodeBytes = 64;
    const ResultSize size{
        .function = "sweep",
        .rows = rows,
        .bytesPerRow = SweepColumns::BytesPerRow(columns.designPoints),
        .threads = 1 + workers,
        .bytesPerThread =
            WorkerThreadBytes() + aheadPerWorker * (sizeof(SweepRecord) + kQueueNodeBytes),
        .advice =
            "narrow the grid or the seeds, ask for fewer jobs, or let "
            "orlimar-sim sweep write the rows to a file"};
    size.CheckFits();
    request.out = "";  // the records come back as columns
    // columns is captured by reference and must outlive MakeSweep, which it does by being declared
    // outside the try block. Add takes no lock and appends in the order of its calls, so records
    // have to arrive one at a time and in row order.
    request.records = [&](SweepRecord&& record) { columns.Add(std::move(record)); };
    try {
        columns.Reserve(rows);  // on this thread, as for a run
        // RunInterruptibly supplies the stop flag and PythonHost carries it into MakeSweep, which
        // is how an interruption reaches the workers.
        RunInterruptibly([&](const std::atomic<bool>& stop) {
            PythonHost host(stop);
            MakeSweep(request, host);
        });
        // Building the arrays can run out of memory as well, so it stays inside the try block.
        return MakeSweepColumns(std::move(columns));
    } catch (const std::bad_alloc&) {
        size.RaiseOutOfMemory();
    }
}

// A Python range leaves out its end, so the default seeds 1 to 20 are written as range(1, 21).
std::string SweepSignature() {
    return "sweep(" + ParamDefaults() + ", *, seeds=range(" + std::to_string(kDefaultSeeds.first) +
           ", " + std::to_string(kDefaultSeeds.last + 1) +
           "), init=None, steps=" + std::to_string(DefaultSteps) +
           ", period_tol=" + PeriodTolText() +
           ", jobs=None, design=None) -> dict[str, numpy.ndarray]";
}

constexpr const char* kSweepDoc =
    R"(

The model over a grid of parameters and seeds, one row per run, as `orlimar-sim sweep` computes it.

Each parameter takes a number or a sequence or 1-D array of numbers; the grid is every combination,
k1 outermost, then k2, alpha, beta, growth, and the seed innermost. `seeds` is an integer or a range
with step 1. `init` (24 shares or "uniform") starts every run from those shares instead of a seeded
setup; `seeds` must then be left at its default. `jobs` worker threads run the grid (None: one per
core); the rows come out in grid order whatever their number.

`design` runs the points of a sampling design instead of a grid, once per seed: a mapping of
parameter names to equal-length columns, or a 2-D array whose five columns are k1, k2, alpha, beta
and growth. The parameters it sets must be left at their defaults, the others take one value each,
and the result starts with a `point` column (the design row, from 1), as `orlimar-sim sweep
--design` writes it.

Returns a dict of NumPy columns with the names and order of the sweep's CSV, so that
pandas.DataFrame(result) is the table the CSV holds: k1, k2, alpha, beta, growth, seed, status
("ok" or the fault's message), steps (steps completed), sum, max, peaks (cells larger than both
neighbours), clusters (the peaks holding at least 1e-3 of the largest share), settled, period
(where the run began to repeat itself; NaN when it did not), visible_period (the period the cycle
shows to `period_tol`, as for run()), p0 ... p23 (the shares after the
last completed step). A run that faults is a row, not an exception.

Raises ValueError or TypeError naming a bad argument, MemoryError when the rows cannot fit in
memory (as a rule before the first run), KeyboardInterrupt on Ctrl-C (the sweep stops within a
fraction of a second). The model runs without the GIL.)";

}  // namespace

// Each argument defaults to None, which lets Sweep tell an omitted argument from one given its
// default value. Those after growth can be passed by keyword only.
void DefineSweep(py::module_& module) {
    static const std::string doc = SweepSignature() + kSweepDoc;
    module.def("sweep", &Sweep, doc.c_str(), py::arg("k1") = py::none(), py::arg("k2") = py::none(),
               py::arg("alpha") = py::none(), py::arg("beta") = py::none(),
               py::arg("growth") = py::none(), py::kw_only(), py::arg("seeds") = py::none(),
               py::arg("init") = py::none(), py::arg("steps") = py::none(),
               py::arg("period_tol") = py::none(), py::arg("jobs") = py::none(),
               py::arg("design") = py::none());
}

}  // namespace orlimar::python
