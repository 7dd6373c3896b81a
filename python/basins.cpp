/*
 * Runs an attractor census from Python arguments and returns its rows as a dict of NumPy columns.
 * Basins turns each argument into a setting, has the whole request checked, then starts the census
 * with a callback that hands each finished grid point to a BasinsColumns. That collector holds
 * plain C++ vectors while the census runs, and only afterwards does Finish turn them into arrays
 * under the names from BasinsColumnNames. The order of columns is therefore kept in two places
 * that must agree: the sequence in Finish and that list of names.
 */
#include "python/basins.h"

#include <pybind11/numpy.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/basins.h"
#include "files/basins_rows.h"
#include "python/arguments.h"
#include "python/interruption.h"
#include "python/numpy_columns.h"
#include "python/python_host.h"
#include "runner/workers.h"

namespace py = pybind11;

namespace orlimar::python {
namespace {

// The columns of a census as they are collected, in the CSV's order.
struct BasinsColumns {
    // The vectors grow in step, one element a row, so index r means the same row in each of them.
    // statusTexts is the exception: it holds each distinct text once, and `statuses` points into
    // it.
    std::array<std::vector<double>, ParamCount> params;
    std::vector<std::int64_t> attractors;
    std::vector<std::int64_t> starts;
    std::vector<double> fractions;
    std::vector<std::uint32_t> statuses;
    std::vector<std::string> statusTexts;
    std::vector<std::optional<std::int64_t>> periods;
    std::vector<std::optional<std::int64_t>> visiblePeriods;
    std::vector<std::int64_t> clusters;
    std::vector<std::uint64_t> firstSeeds;
    std::vector<double> entropies;
    std::vector<double> sums;
    std::vector<double> maxima;
    std::vector<std::int64_t> peaks;
    std::array<std::vector<double>, CellCount> shares;
    std::vector<double> multipliers;  // NaN: none
    std::vector<std::optional<std::int64_t>> stable;

    // What a row takes while collected and returned.
    static std::uint64_t BytesPerRow() {
        // The terms follow the fields above, so a new column needs a new term or the memory check
        // weighs too little. With 5 parameters, 24 cells, 8-byte numbers and 16-byte optionals a
        // row comes to 364 bytes. The status texts are left out, as rows share them.
        return ParamCount * sizeof(double) + 3 * sizeof(std::int64_t) + sizeof(double) +
               sizeof(std::uint32_t) + 2 * sizeof(std::optional<std::int64_t>) +
               sizeof(std::uint64_t) + 3 * sizeof(double) + sizeof(std::int64_t) +
               CellCount * sizeof(double) + sizeof(double) + sizeof(std::optional<std::int64_t>);
    }

    // Appends one row for each class of the point, in the order the classes come. Entropy belongs
    // to the point as a whole, so it is worked out once and repeated in each of its rows. No lock
    // is taken: the calls must come one at a time.
    void Add(const BasinPoint& point) {
        const double entropy = point.Entropy();
        for (const BasinClass& basin : point.classes) {
            for (std::size_t i = 0; i < ParamCount; ++i) {
                params[i].push_back(point.params[i]);
            }
            const BasinEnd& end = basin.end;
            const bool settled = end.kind == BasinEnd::Kind::Settled;
            attractors.push_back(basin.attractor);
            starts.push_back(static_cast<std::int64_t>(basin.starts));
            // Both counts are converted before the division, which would otherwise be done in
            // integers: 25 of 100 starts give 0.25, not 0.
            fractions.push_back(static_cast<double>(basin.starts) /
                                static_cast<double>(point.starts));
            // A text not met before gets the index it is about to have, since end() minus begin()
            // is the current size. The code must be taken before the push_back, which may
            // invalidate `text`. Texts "ok", "not settled", "ok" give the codes 0, 1, 0 and two
            // stored texts.
            const auto text = std::find(statusTexts.begin(), statusTexts.end(), end.status);
            statuses.push_back(static_cast<std::uint32_t>(text - statusTexts.begin()));
            if (text == statusTexts.end()) {
                statusTexts.push_back(end.status);
            }
            periods.push_back(settled ? std::optional(end.period) : std::nullopt);
            visiblePeriods.push_back(settled ? std::optional(end.visiblePeriod) : std::nullopt);
            clusters.push_back(end.clusters);
            firstSeeds.push_back(basin.firstSeed);
            entropies.push_back(entropy);
            const ShareSummary summary = Summarise(end.state);
            sums.push_back(summary.sum);
            maxima.push_back(summary.max);
            peaks.push_back(summary.peaks);
            for (std::size_t i = 0; i < CellCount; ++i) {
                shares[i].push_back(end.state[i]);
            }
            multipliers.push_back(end.multiplier.value_or(std::nan("")));
            // Three states go into one column: no verdict stays empty, false becomes 0 and true
            // becomes 1. The outer test asks whether there is a verdict, the inner `*end.stable`
            // what it says.
            stable.push_back(end.stable ? std::optional<std::int64_t>(*end.stable ? 1 : 0)
                                        : std::nullopt);
        }
    }

    // Moves the vectors out into the arrays, so it can be called only once, after the last Add.
    py::dict Finish() {
        // Taken first, because `attractors` is itself moved away below and its size could no
        // longer be relied on.
        const auto rows = static_cast<py::ssize_t>(attractors.size());
        const std::vector<std::string> names = BasinsColumnNames();
        py::dict result;
        std::size_t name = 0;
        // Each call uses up the next name, so the calls below must stand in the order of
        // BasinsColumnNames. One column too many makes at() throw; two columns swapped would go
        // unnoticed and carry each other's names.
        const auto put = [&](py::object column) { result[py::str(names.at(name++))] = column; };
        for (auto& values : params) {
            put(OwningArray(std::move(values), {rows}));
        }
        put(OwningArray(std::move(attractors), {rows}));
        put(OwningArray(std::move(starts), {rows}));
        put(OwningArray(std::move(fractions), {rows}));
        put(StatusColumn(std::move(statuses), statusTexts));
        put(OptionalIntegerColumn(std::move(periods)));
        put(OptionalIntegerColumn(std::move(visiblePeriods)));
        put(OwningArray(std::move(clusters), {rows}));
        put(SeedColumn(std::move(firstSeeds), rows, true));
        put(OwningArray(std::move(entropies), {rows}));
        put(OwningArray(std::move(sums), {rows}));
        put(OwningArray(std::move(maxima), {rows}));
        put(OwningArray(std::move(peaks), {rows}));
        for (auto& values : shares) {
            put(OwningArray(std::move(values), {rows}));
        }
        put(OwningArray(std::move(multipliers), {rows}));
        put(OptionalIntegerColumn(std::move(stable)));
        return result;
    }
};

// `seed=1` is written out here and again as the fallback in Basins; the two have to change
// together.
std::string BasinsSignature() {
    return "basins(" + ParamDefaults() +
           ", *, starts, seed=1, steps=" + std::to_string(DefaultSteps) +
           ", period_tol=" + PeriodTolText() + ", jobs=None) -> dict[str, numpy.ndarray]";
}

// The text opens with a line break and an empty line, so the signature put before it stays on a
// line of its own.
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
(the cycle's representative state, or the first seed's last state), then multiplier and stable
(1 or 0) of a settled class's cycle (NaN otherwise).

Raises ValueError or TypeError naming a bad argument, MemoryError when the census cannot fit in
memory (weighed before the first run: the ends of a point's starts until it is classed, the
threads, and a row a point), KeyboardInterrupt on Ctrl-C. The model runs without the GIL.)";

py::dict Basins(const py::handle& k1, const py::handle& k2, const py::handle& alpha,
                const py::handle& beta, const py::handle& growth, const py::handle& starts,
                const py::handle& seed, const py::handle& steps, const py::handle& periodTol,
                const py::handle& jobs) {
    // The order must be ParamTable's, because the loop below pairs axes[i] with ParamTable[i] by
    // index alone.
    const ParamArguments axes{k1, k2, alpha, beta, growth};
    BasinsRequest request;
    request.python = true;
    request.out = "";
    BasinsSettings& settings = request.settings;
    for (std::size_t i = 0; i < ParamCount; ++i) {
        // An omitted parameter becomes an axis of one value, so it adds no points to the grid: k1
        // with 3 values and growth with 2, the rest omitted, make 3 x 2 = 6 points.
        settings.axes[i] = axes[i].is_none()
                               ? std::vector<double>{ParamTable[i].Design}
                               : AxisArgument(std::string(ParamTable[i].Key), axes[i]);
    }
    // Required, though the binding defaults it to None: a call without it ends here with an
    // example of what to give.
    if (starts.is_none()) {
        throw py::value_error("starts: give the seeded starts at each grid point, for example 100");
    }
    settings.starts = static_cast<std::uint64_t>(WholeArgument("starts", starts, BasinStartsRule));
    settings.firstSeed = seed.is_none() ? 1 : SeedArgument("seed", seed);
    settings.steps = WholeOr("steps", steps, DefaultSteps, StepsRule);
    settings.periodTolerance =
        RealOr("period_tol", periodTol, DefaultPeriodTolerance, PeriodToleranceRule);
    settings.jobs = jobs.is_none() ? DefaultJobs()
                                   : static_cast<unsigned>(WholeArgument("jobs", jobs, JobsRule));
    // Must be set before CheckBasinsRequest, which gets the request with this row size in it.
    request.bytesPerRow = BasinsColumns::BytesPerRow();
    py::module_::import("numpy");  // its own memory is taken before the census is weighed
    Checked([&] { CheckBasinsRequest(request); });
    BasinsColumns columns;
    // The callback keeps a reference to `columns`, which therefore has to outlive the run. Add
    // touches no Python object, so it does not need the GIL.
    request.points = [&columns](const BasinPoint& point) { columns.Add(point); };
    RunInterruptibly([&](const std::atomic<bool>& stop) {
        PythonHost host(stop);
        MakeCensus(request, host);
    });
    // Reached only when the run returns normally: an exception leaves through RunInterruptibly and
    // the rows collected so far are dropped.
    return columns.Finish();
}

}  // namespace

void DefineBasins(py::module_& module) {
    static const std::string doc = BasinsSignature() + kBasinsDoc;
    module.def("basins", &Basins, doc.c_str(), py::arg("k1") = py::none(),
               py::arg("k2") = py::none(), py::arg("alpha") = py::none(),
               py::arg("beta") = py::none(), py::arg("growth") = py::none(), py::kw_only(),
               py::arg("starts") = py::none(), py::arg("seed") = py::none(),
               py::arg("steps") = py::none(), py::arg("period_tol") = py::none(),
               py::arg("jobs") = py::none());
}

}  // namespace orlimar::python
