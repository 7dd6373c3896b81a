/*
 * Turns the Python arguments into a ScanRequest, runs it through MakeScan and returns the
 * collected points as a dict of NumPy columns. Scan reads its arguments first, weighs the memory
 * of the result next, and only then reserves columns and starts the run. During the run the points
 * reach a ScanColumns through the request's callback, and its Finish makes the arrays once
 * MakeScan has returned. DefineScan registers the function under a docstring whose first line is
 * built from constants that Scan also falls back on.
 */
#include "python/scan.h"

#include <pybind11/numpy.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>
#include <optional>
#include <string>

#include "commands/scan.h"
#include "python/arguments.h"
#include "python/interruption.h"
#include "python/memory_estimate.h"
#include "python/python_host.h"
#include "python/scan_columns.h"
#include "runner/workers.h"

namespace py = pybind11;

namespace orlimar::python {
namespace {

// The seed of scan() when none is given.
constexpr std::uint64_t kDefaultScanSeed = 1;

// Most of the bound defaults are None, so the values that take effect are spelled out here, from
// the same constants that Scan substitutes for None.
std::string ScanSignature() {
    return "scan(" + ParamDefaults() + ", *, seed=" + std::to_string(kDefaultScanSeed) +
           ", init=None, steps=" + std::to_string(DefaultSteps) +
           ", tail=" + std::to_string(DefaultScanTail) + ", period_tol=" + PeriodTolText() +
           ", lyapunov=" + std::to_string(DefaultScanLyapunovSteps) +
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
Each value's largest Lyapunov exponent is taken from its run's last state: `lyapunov` steps turn
the tangent vector, as many more are averaged, as `orlimar-sim scan --lyapunov N`.

With `continuation`, each value starts from the previous value's final state instead (the value
after a fault starts afresh), walking the values in the order given, or from last to first with
`down`; such a scan runs on one thread. Otherwise `jobs` worker threads run the values (None: one
per core); the rows come out in the same order whatever their number.

Returns a dict of NumPy columns with the names and order of the scan's CSV, so that
pandas.DataFrame(result) is the table the CSV holds: k1, k2, alpha, beta, growth, seed (NaN for a
run that did not start from it), status, settled, period, visible_period (NaN when the run did not
settle; as for run()), phase,
sum, max, peaks, clusters, p0 ... p23, multiplier, stable (NaN where the run did not settle) and
lyapunov (NaN after a fault).

Raises ValueError or TypeError naming a bad argument, MemoryError when the rows cannot fit in
memory (weighed before the first run as if every value gave `tail` rows), KeyboardInterrupt on
Ctrl-C. The model runs without the GIL.)";

// The one parameter given a sequence, and the single values of the others.
void ReadParameters(const ParamArguments& arguments, ScanSettings& settings) {
    // Index into ParamTable of the parameter that takes a sequence. It stays empty until one is
    // found, which is how no sequence and a second sequence are both noticed.
    std::optional<std::size_t> scanned;
    for (std::size_t i = 0; i < ParamCount; ++i) {
        const std::string name(ParamTable[i].Key);
        const py::handle value = arguments[i];
        // Strings have __iter__, and so do zero-dimensional arrays although they cannot be
        // iterated, so both are kept on the single-value path. k1=numpy.array(0.3) goes to
        // RealArgument, while k1=[0.3] is a scan of one value.
        const bool many = !value.is_none() && !py::isinstance<py::str>(value) &&
                          py::hasattr(value, "__iter__") &&
                          !(py::isinstance<py::array>(value) &&
                            py::reinterpret_borrow<py::array>(value).ndim() == 0);
        if (!many) {
            settings.params.*ParamTable[i].Member =
                value.is_none() ? ParamTable[i].Design : RealArgument(name, value);
            continue;
        }
        // A sequence was already found at a lower index, so this one is refused with the names of
        // both parameters.
        if (scanned) {
            Checked([&] { RefuseSecondScanned(ParamTable[*scanned].Key, name); });
        }
        // The scanned parameter's own entry in settings.params is not written here; its values
        // travel in settings.values and its index in settings.param.
        scanned = i;
        settings.values = AxisArgument(name, value);
    }
    if (!scanned) {
        throw py::value_error(
            "scan: give the parameter to scan a sequence of values, for example k1=numpy.arange("
            "0.05, 1, 0.01)");
    }
    settings.param = *scanned;
}

// The rows are known only once the runs are: weighed as if no run settled, each giving its tail.
// A run that settles gives one row per state of its cycle instead.
ResultSize ScanSize(const ScanSettings& settings) {
    // 100 values with a tail of 50 are weighed as 5000 rows, whatever the runs turn out to give.
    const std::uint64_t points = settings.Points();
    const auto tailRows = static_cast<std::uint64_t>(settings.tail);
    // No more workers are counted than there are points: if Workers() gives 8 for 3 values, 3 are
    // weighed. Each is charged for its finished points still waiting in the queue, and each such
    // point for a full tail of states.
    const std::uint64_t workers = std::min<std::uint64_t>(settings.Workers(), points);
    constexpr std::uint64_t kQueueNodeBytes = 64;
    return {.function = "scan",
            .rows = points * tailRows,  // at most 10^6 values times 10^4
            .bytesPerRow = ScanColumns::BytesPerRow(),
            .threads = 1 + workers,
            .bytesPerThread = WorkerThreadBytes() +
                              ScanPointsAheadPerJob *
                                  (sizeof(ScanPoint) + tailRows * sizeof(Shares) + kQueueNodeBytes),
            .advice =
                "scan fewer values, ask for a shorter tail, or let orlimar-sim scan write "
                "the rows to a file"};
}

py::dict Scan(const py::handle& k1, const py::handle& k2, const py::handle& alpha,
              const py::handle& beta, const py::handle& growth, const py::handle& seed,
              const py::handle& init, const py::handle& steps, const py::handle& tail,
              const py::handle& periodTol, const py::handle& lyapunov,
              const py::handle& continuationFlag, const py::handle& downFlag,
              const py::handle& jobs) {
    ScanRequest request;
    request.out = "";
    ScanSettings& settings = request.settings;
    // ReadParameters pairs these handles with ParamTable by index, so they must stand in the
    // table's order.
    ReadParameters({k1, k2, alpha, beta, growth}, settings);
    settings.steps = WholeOr("steps", steps, DefaultSteps, StepsRule);
    settings.tail = WholeOr("tail", tail, DefaultScanTail, ScanTailRule);
    settings.periodTolerance =
        RealOr("period_tol", periodTol, DefaultPeriodTolerance, PeriodToleranceRule);
    settings.lyapunovSteps =
        WholeOr("lyapunov", lyapunov, DefaultScanLyapunovSteps, LyapunovStepsRule);
    // Whether an argument was given is judged by None alone, so seed=1 together with init is
    // refused even though 1 is also the default. The default seed applies only when neither is
    // given.
    if (!init.is_none()) {
        if (!seed.is_none()) {
            throw py::value_error("seed: cannot be given together with init");
        }
        settings.start.shares = SharesArgument("init", init);
    } else {
        settings.start.seed = seed.is_none() ? kDefaultScanSeed : SeedArgument("seed", seed);
    }
    settings.continuation = FlagArgument("continuation", continuationFlag);
    settings.down = FlagArgument("down", downFlag);
    // Without continuation no value starts from another, so a direction would have no meaning;
    // down=True alone is an error instead of being ignored.
    if (settings.down && !settings.continuation) {
        throw py::value_error("down: walks a continued scan backwards; needs continuation=True");
    }
    settings.jobs = JobsArgument(jobs);

    // Needs the values, tail and jobs settled above. It is declared outside the try block because
    // the handler below uses it too.
    const ResultSize size = ScanSize(settings);
    size.CheckFits();
    // An allocation can still fail after the estimate has passed: in Reserve, while points are
    // added, or while Finish builds the arrays. All three lie inside this block, so they end in
    // the same handler.
    try {
        ScanColumns columns;
        // Cycles longer than the tail can bring more rows than this; the vectors then simply grow.
        columns.Reserve(size.rows);  // as weighed: room for a tail from every value
        // The callback holds a reference to columns, which must therefore outlive the MakeScan
        // call. Add takes no lock and appends in the order of its calls, so points have to arrive
        // one at a time and in the order the rows should have.
        request.points = [&columns](ScanPoint&& point) { columns.Add(point); };
        Checked([&] {
            // The stop flag is the way an interruption reaches the run: RunInterruptibly hands it
            // out and PythonHost carries it into MakeScan.
            RunInterruptibly([&](const std::atomic<bool>& stop) {
                PythonHost host(stop);
                MakeScan(request, host);
            });
        });
        return columns.Finish();
    } catch (const std::bad_alloc&) {
        size.RaiseOutOfMemory();
    }
}

}  // namespace

// The docstring is put together on the first call and kept for the life of the process. The two
// flags default to false and not to None, because Scan passes them to FlagArgument without looking
// for None first.
void DefineScan(py::module_& module) {
    static const std::string doc = ScanSignature() + kScanDoc;
    module.def("scan", &Scan, doc.c_str(), py::arg("k1") = py::none(), py::arg("k2") = py::none(),
               py::arg("alpha") = py::none(), py::arg("beta") = py::none(),
               py::arg("growth") = py::none(), py::kw_only(), py::arg("seed") = py::none(),
               py::arg("init") = py::none(), py::arg("steps") = py::none(),
               py::arg("tail") = py::none(), py::arg("period_tol") = py::none(),
               py::arg("lyapunov") = py::none(), py::arg("continuation") = false,
               py::arg("down") = false, py::arg("jobs") = py::none());
}

}  // namespace orlimar::python
