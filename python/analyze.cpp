/*
 * Binds analyze() to Python: it turns the keyword arguments into an AnalyzeRequest, runs the
 * analysis and hands the estimates back as a dict of columns. The options are checked before the
 * sweep is touched, so a bad option is reported without reading any data. A sweep given by name is
 * left for RunAnalyze to read, while one given as columns is first gathered into points here. The
 * run happens inside RunInterruptibly with a host that carries the stop flag, and its notes become
 * Python warnings afterwards. A UsageError from gathering the points or from the run reaches the
 * caller as ValueError.
 */
#include "python/analyze.h"

#include <pybind11/numpy.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commands/analyze.h"
#include "model/number_text.h"
#include "model/uniform_source.h"
#include "python/analyze_columns.h"
#include "python/arguments.h"
#include "python/interruption.h"
#include "python/numpy_columns.h"
#include "python/python_host.h"

namespace py = pybind11;

namespace orlimar::python {
namespace {

// Becomes the first line of the docstring. The numeric defaults are formatted from the constants
// that Analyze() falls back on, so they follow a change there. 'clusters', 'mean' and 'refuse' are
// spelled out by hand and must be kept in step with Analyze().
std::string AnalyzeSignature() {
    return "analyze(sweep, *, value='clusters', reduce='mean', resamples=" +
           std::to_string(DefaultResamples) + ", conf=" + ShortestRoundTrip(DefaultConfidence) +
           ", seed=None, faulted='refuse', method=None, levels=None, ranges=None, order=None, "
           "slices=" +
           std::to_string(DefaultPawnSlices) +
           ", harmonics=" + std::to_string(DefaultRbdHarmonics) + ", bins=None" +
           ") -> dict[str, numpy.ndarray]";
}

// Appended directly to the signature text. The line breaks at its start end the signature line and
// leave a blank line before the description.
constexpr const char* kAnalyzeDoc =
    R"(

Sensitivity indices of a design sweep, as `orlimar-sim analyze` computes them: Sobol indices (S1,
ST and S2) from the runs of a saltelli design, or Morris elementary effects (mu, mu_star, sigma)
from those of a morris design, with bootstrap confidence half-widths.

`sweep` is a sweep CSV's file name (its sidecar says how the design was made) or a mapping of
columns with point, k1 ... growth, status and the value column: orlimar.sweep(design=...)'s
result, or a DataFrame. `value` names the column to analyse; the rows of one point (its seeds) are
reduced by their `reduce` ("mean" or "median"). `value` may also be "faulted" (1 for a run that
faulted, 0 otherwise: the faults become data) or a comparison of a column with a number
("clusters>1"; <, >, <=, >=, ==, !=) as 1 or 0. A design without a record -- columns, or a design
made elsewhere -- needs `method` ("sobol", "morris" or "pawn"); sobol takes `order` (1 without the
BA rows, 2 with them; otherwise the layout the points are in), morris `ranges` ({"k1": (A, B),
...}: the parameters and their ranges) and `levels` (default 4). "pawn" takes any sample, the
sweep of any design or a grid sweep (without a point column): each parameter's values cut into
`slices` intervals at their quantiles, the Kolmogorov-Smirnov distance of the value's distribution
in each from that of all points, summarised as PAWN_min, PAWN_mean, PAWN_median, PAWN_max and
PAWN_cv; the sweep of an lhs, sobol or random design, or a grid, is analysed so by default.
"delta" takes any sample too: the delta moment-independent index (delta, delta_bias_reduced) and
the first-order index S1 from classes of each parameter's ranks; "rbd-fast" the first-order
index S1 from the first `harmonics` harmonics of the value along each parameter, bias-corrected;
"rsa" (regional sensitivity) of an indicator value (a comparison, "faulted") the KS distance
and Cramer-von Mises statistic between each parameter's values where it holds and elsewhere, with
both counts (n_holds, n_others), or with `bins` of a continuous value CvM per bin (CvM_bin1, ...).

A faulted run (status not "ok") or a value that is not finite raises ValueError unless `faulted`
is "drop", which leaves out every Saltelli base point or Morris trajectory holding one. `resamples`
bootstrap resamples of the base points or trajectories give half-widths at level `conf`; `seed`
repeats them (None: a seed from the clock).

Returns a dict of NumPy columns, the table `orlimar-sim analyze --out` writes: n (the base points
or trajectories used: the indices also from the first N/8, N/4 and N/2, the full N last), index
("S1", "ST", "S2", "mu", "mu_star", "sigma", "PAWN_min", ...), parameter, parameter2 (S2's second parameter, else
None), estimate, conf (NaN for mu and sigma). Raises ValueError or TypeError naming a bad argument
or the bad part of the sweep, KeyboardInterrupt on Ctrl-C.)";

// The table `analyze --out` writes, as NumPy columns.
py::dict IndexColumns(const SensitivityResult& result) {
    // The vectors below are filled in step, one entry per estimate, so that row i of each column
    // describes the same estimate.
    const std::size_t count = result.estimates.size();
    std::vector<std::int64_t> n;
    std::vector<std::string> index;
    std::vector<std::string> parameter;
    std::vector<std::string> parameter2;
    std::vector<bool> hasParameter2;
    std::vector<double> estimate;
    std::vector<double> half;
    for (const SensitivityEstimate& e : result.estimates) {
        n.push_back(static_cast<std::int64_t>(e.n));
        index.push_back(SensitivityEstimateName(e));
        parameter.emplace_back(ParamTable[e.parameter].Key);
        // The empty text only keeps the column's length. hasParameter2 tells TextColumn which rows
        // hold a name, so it needs an entry for every row too.
        parameter2.emplace_back(e.parameter2 ? ParamTable[*e.parameter2].Key : "");
        hasParameter2.push_back(e.parameter2.has_value());
        estimate.push_back(e.estimate);
        // A float column cannot hold None, so an estimate without a half-width gets NaN.
        half.push_back(e.conf ? *e.conf : std::nan(""));
    }
    const auto rows = static_cast<py::ssize_t>(count);
    py::dict table;
    table["n"] = OwningArray(std::move(n), {rows});
    table["index"] = TextColumn(index, std::vector<bool>(count, true));
    table["parameter"] = TextColumn(parameter, std::vector<bool>(count, true));
    table["parameter2"] = TextColumn(parameter2, hasParameter2);
    table["estimate"] = OwningArray(std::move(estimate), {rows});
    table["conf"] = OwningArray(std::move(half), {rows});
    return table;
}

// Sensitivity indices of a sweep given as a file name or as columns.
py::dict Analyze(const py::handle& sweep, const py::handle& value, const py::handle& reduce,
                 const py::handle& resamples, const py::handle& conf, const py::handle& seed,
                 const py::handle& faulted, const py::handle& method, const py::handle& levels,
                 const py::handle& ranges, const py::handle& order, const py::handle& slices,
                 const py::handle& harmonics, const py::handle& bins) {
    // None means the default for this argument as for the others, so passing value=None is the
    // same as leaving it out.
    std::string valueName = "clusters";
    if (!value.is_none()) {
        if (!py::isinstance<py::str>(value)) {
            throw py::type_error("value: expected a column name, got " +
                                 std::string(py::str(py::type::of(value).attr("__name__"))));
        }
        valueName = value.cast<std::string>();
    }
    AnalyzeRequest request;
    // ChoiceArgument returns the position of the word in the rule, and 0 for None. This line
    // therefore relies on the mean coming first in PointReductionRule: reordering the rule would
    // silently swap the reductions.
    request.reduction = ChoiceArgument("reduce", reduce, PointReductionRule, 0) == 0
                            ? Reduction::Mean
                            : Reduction::Median;
    // Position 1 of FaultedRule is the choice that drops faulted runs. None gives position 0,
    // which keeps them refused.
    request.dropFaulted = ChoiceArgument("faulted", faulted, FaultedRule, 0) == 1;
    request.resamples = static_cast<std::uint64_t>(
        WholeOr("resamples", resamples, DefaultResamples, ResamplesRule));
    request.confidence = RealOr("conf", conf, DefaultConfidence, ConfidenceRule);
    // Drawn here, not by the command: its note names the command line's option.
    request.seed = seed.is_none() ? ClockSeed() : SeedArgument("seed", seed);
    request.method.python = true;
    // From here on an argument left as None is not written to the request, so the request keeps
    // its own initial value and the analysis can tell an omitted option from a given one.
    if (!method.is_none()) {
        // The position found in the rule is used as an index into the list of methods, so both
        // must list the methods in the same order. The fallback 0 is not reached, because None was
        // excluded above.
        request.method.method =
            SensitivityMethods()[ChoiceArgument("method", method, SensitivityMethodRule(), 0)];
    }
    if (!levels.is_none()) {
        request.method.levels = static_cast<int>(WholeArgument("levels", levels, MorrisLevelsRule));
    }
    if (!order.is_none()) {
        request.method.order = WholeArgument("order", order, SaltelliOrderRule);
    }
    if (!slices.is_none()) {
        request.method.slices = WholeArgument("slices", slices, PawnSlicesRule);
    }
    if (!harmonics.is_none()) {
        request.method.harmonics = WholeArgument("harmonics", harmonics, RbdHarmonicsRule);
    }
    if (!bins.is_none()) {
        request.method.bins = WholeArgument("bins", bins, RsaBinsRule);
    }
    // This runs before the try block below, whose UsageError handler does not cover it, hence the
    // Checked wrapper. The parsed value is needed before the columns are gathered, since it
    // decides which column is read.
    request.value = Checked([&] { return ParseSweepValue("value", valueName); });
    if (!ranges.is_none()) {
        // Anything with an items() method is accepted, not only a dict.
        if (!py::hasattr(ranges, "items")) {
            throw py::type_error("ranges: expected a mapping of parameter names to (A, B), got " +
                                 std::string(py::str(py::type::of(ranges).attr("__name__"))));
        }
        for (const py::handle item : ranges.attr("items")()) {
            const auto pair = py::reinterpret_borrow<py::tuple>(item);
            const std::string key = py::str(pair[0]);
            const std::size_t param = ParamIndex(key);
            // ParamIndex answers ParamCount, one past the last valid index, for an unknown name.
            // The test has to come before param is used to index the ranges.
            if (param == ParamCount) {
                throw py::value_error("ranges: '" + key + "' is not a parameter (" +
                                      ParamKeys(" or ") + ")");
            }
            // AxisArgument also accepts a single number and sequences of other lengths, so the
            // count is checked next. For example {"k1": 5} yields one bound and is refused, as is
            // {"k1": (1, 2, 3)}.
            const std::vector<double> bounds = AxisArgument("ranges['" + key + "']", pair[1]);
            if (bounds.size() != 2) {
                throw py::value_error("ranges['" + key + "']: expected (A, B) with A < B");
            }
            // Stored by the parameter's index, so the order of the mapping does not matter and
            // parameters that are not named stay unset.
            request.method.ranges[param] = Checked([&] {
                return CheckArgument("ranges['" + key + "']", std::string(py::str(pair[1])),
                                     {bounds[0], bounds[1]}, SamplingRangeRule);
            });
        }
    }

    // os.PathLike covers pathlib paths and any other object with __fspath__.
    const bool isPath = py::isinstance<py::str>(sweep) ||
                        py::isinstance(sweep, py::module_::import("os").attr("PathLike"));
    try {
        if (isPath) {
            // fspath returns a str unchanged and asks a path object for its text, so both kinds of
            // name take the same route.
            request.sweep = py::str(py::module_::import("os").attr("fspath")(sweep));
        } else if (!py::isinstance<py::bytes>(sweep) && py::hasattr(sweep, "__getitem__") &&
                   py::hasattr(sweep, "__contains__")) {
            // There is no file, so this word takes the place of the file name. PointsFromColumns
            // uses the same word in its own messages.
            request.sweep = "sweep";
            request.points = PointsFromColumns(sweep, request.value, request.reduction);
        } else {
            throw py::type_error(
                "sweep: expected a file name or a mapping of columns (orlimar.sweep's result), "
                "got " +
                std::string(py::str(py::type::of(sweep).attr("__name__"))));
        }
        AnalyzeResult result;
        std::vector<std::string> notes;
        // The host exists only inside this call, so the result and the notes are copied to
        // variables that outlive it.
        RunInterruptibly([&](const std::atomic<bool>& stop) {
            PythonHost host(stop);
            result = RunAnalyze(request, host);
            notes = host.Notes();
        });
        // Issued after the run has returned, in the calling thread, because PyErr_WarnEx needs the
        // interpreter lock.
        for (const std::string& note : notes) {
            // A nonzero return means a warning filter turned the warning into an exception, which
            // is already set. It must be thrown on as it is, and the caller then gets that
            // exception instead of the table.
            if (PyErr_WarnEx(PyExc_UserWarning, note.c_str(), 1) != 0) {
                throw py::error_already_set();
            }
        }
        return IndexColumns(result.indices);
    } catch (const UsageError& error) {
        throw py::value_error(error.what());
    }
}

}  // namespace

void DefineAnalyze(py::module_& module) {
    // Put together on the first call, since the signature part is computed at run time.
    static const std::string doc = AnalyzeSignature() + kAnalyzeDoc;
    // pybind11 pairs these names with Analyze()'s parameters by position, so both lists must
    // change together. Everything after sweep is keyword-only. Each default is None here, and the
    // values shown in the signature text are filled in by Analyze().
    module.def("analyze", &Analyze, doc.c_str(), py::arg("sweep"), py::kw_only(),
               py::arg("value") = py::none(), py::arg("reduce") = py::none(),
               py::arg("resamples") = py::none(), py::arg("conf") = py::none(),
               py::arg("seed") = py::none(), py::arg("faulted") = py::none(),
               py::arg("method") = py::none(), py::arg("levels") = py::none(),
               py::arg("ranges") = py::none(), py::arg("order") = py::none(),
               py::arg("slices") = py::none(), py::arg("harmonics") = py::none(),
               py::arg("bins") = py::none());
}

}  // namespace orlimar::python
