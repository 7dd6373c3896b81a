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

#include "files/csv_format.h"
#include "files/design_file.h"
#include "python/arguments.h"
#include "python/interruption.h"
#include "python/memory_estimate.h"
#include "python/numpy_columns.h"
#include "runner/row_delivery.h"
#include "runner/sweep.h"

namespace py = pybind11;

namespace orlimar::python {
namespace {

// The columns of a sweep as they are collected, in the CSV's order.
struct SweepColumns {
    bool seeded = true;
    bool designPoints = false;
    std::vector<std::uint64_t> points;
    std::array<std::vector<double>, 5> params;
    std::vector<std::uint64_t> seeds;
    // Each row's status as an index into the few distinct texts (ok and the fault messages).
    std::vector<std::uint32_t> statuses;
    std::vector<std::string> statusTexts;
    std::vector<std::int64_t> steps;
    std::vector<double> sums;
    std::vector<double> maxima;
    std::vector<std::int64_t> peaks;
    std::vector<std::int64_t> clusters;
    std::vector<std::optional<std::int64_t>> settled;
    std::vector<std::optional<std::int64_t>> periods;
    std::vector<std::optional<std::int64_t>> visiblePeriods;
    std::array<std::vector<double>, CellCount> shares;

    // What a row takes at the most: its elements in every column as collected, and one more
    // 8-byte element while a column is turned into the array returned (MakeSweepColumns gives each
    // collected column back once its array is made).
    static std::uint64_t BytesPerRow(bool designPoints) {
        return (designPoints ? sizeof(std::uint64_t) : 0) + 5 * sizeof(double) +
               sizeof(std::uint64_t) + sizeof(std::uint32_t) + sizeof(std::int64_t) +
               2 * sizeof(double) + 2 * sizeof(std::int64_t) +
               3 * sizeof(std::optional<std::int64_t>) + CellCount * sizeof(double) +
               sizeof(std::int64_t);
    }

    // All the room the rows will take, taken at once, as for a run.
    void Reserve(std::uint64_t rows) {
        const auto count = static_cast<std::size_t>(rows);
        if (designPoints) {
            points.reserve(count);
        }
        for (auto& values : params) {
            values.reserve(count);
        }
        if (seeded) {
            seeds.reserve(count);
        }
        statuses.reserve(count);
        steps.reserve(count);
        sums.reserve(count);
        maxima.reserve(count);
        peaks.reserve(count);
        clusters.reserve(count);
        settled.reserve(count);
        periods.reserve(count);
        visiblePeriods.reserve(count);
        for (auto& values : shares) {
            values.reserve(count);
        }
    }

    void Add(SweepRecord&& record) {
        if (record.point) {
            points.push_back(*record.point);
        }
        for (std::size_t i = 0; i < params.size(); ++i) {
            params[i].push_back(record.params[i]);
        }
        if (record.seed) {
            seeds.push_back(*record.seed);
        }
        const auto text = std::find(statusTexts.begin(), statusTexts.end(), record.status);
        statuses.push_back(static_cast<std::uint32_t>(text - statusTexts.begin()));
        if (text == statusTexts.end()) {
            statusTexts.push_back(std::move(record.status));
        }
        steps.push_back(record.steps);
        sums.push_back(record.summary.sum);
        maxima.push_back(record.summary.max);
        peaks.push_back(record.summary.peaks);
        clusters.push_back(record.summary.clusters);
        settled.push_back(record.settled ? std::optional(record.settled->step) : std::nullopt);
        periods.push_back(record.settled ? std::optional(record.settled->period) : std::nullopt);
        visiblePeriods.push_back(record.settled ? std::optional(record.visiblePeriod)
                                                : std::nullopt);
        for (std::size_t i = 0; i < shares.size(); ++i) {
            shares[i].push_back(record.last[i]);
        }
    }
};

py::dict MakeSweepColumns(SweepColumns&& columns) {
    const auto rows = static_cast<py::ssize_t>(columns.steps.size());
    const auto names = SweepColumnNames(columns.designPoints);
    py::dict result;
    std::size_t name = 0;
    if (columns.designPoints) {
        std::vector<std::int64_t> points(columns.points.begin(), columns.points.end());
        GiveBack(columns.points);
        result[py::str(names.at(name++))] = OwningArray(std::move(points), {rows});
    }
    for (auto& values : columns.params) {
        result[py::str(names.at(name++))] = OwningArray(std::move(values), {rows});
    }
    result[py::str(names.at(name++))] = SeedColumn(std::move(columns.seeds), rows, columns.seeded);
    result[py::str(names.at(name++))] =
        StatusColumn(std::move(columns.statuses), columns.statusTexts);
    result[py::str(names.at(name++))] = OwningArray(std::move(columns.steps), {rows});
    result[py::str(names.at(name++))] = OwningArray(std::move(columns.sums), {rows});
    result[py::str(names.at(name++))] = OwningArray(std::move(columns.maxima), {rows});
    result[py::str(names.at(name++))] = OwningArray(std::move(columns.peaks), {rows});
    result[py::str(names.at(name++))] = OwningArray(std::move(columns.clusters), {rows});
    result[py::str(names.at(name++))] = OptionalIntegerColumn(std::move(columns.settled));
    result[py::str(names.at(name++))] = OptionalIntegerColumn(std::move(columns.periods));
    result[py::str(names.at(name++))] = OptionalIntegerColumn(std::move(columns.visiblePeriods));
    for (auto& values : columns.shares) {
        result[py::str(names.at(name++))] = OwningArray(std::move(values), {rows});
    }
    return result;
}

// Seeds: one integer, or a range with step 1.
SeedRange SeedsArgument(const py::handle& value) {
    if (py::isinstance(value, py::module_::import("builtins").attr("range"))) {
        const py::object range = py::reinterpret_borrow<py::object>(value);
        if (!py::int_(1).equal(range.attr("step")) || PyObject_IsTrue(range.ptr()) != 1) {
            throw py::value_error("seeds: expected a non-empty range with step 1, got " +
                                  std::string(py::repr(value)));
        }
        return {SeedArgument("seeds", range[py::int_(0)]),
                SeedArgument("seeds", range[py::int_(-1)])};
    }
    if (IsBool(value) || PyIndex_Check(value.ptr()) == 0) {
        throw py::type_error("seeds: expected an integer or a range, got " +
                             std::string(py::str(py::type::of(value).attr("__name__"))));
    }
    const std::uint64_t seed = SeedArgument("seeds", value);
    return {seed, seed};
}

// A design: a mapping of parameter names to equal-length columns, or a 2-D array whose five
// columns are k1, k2, alpha, beta and growth, one row per point. Assembled and checked as a design
// file is.
Design DesignArgument(const py::handle& value) {
    std::vector<std::size_t> parameters;
    std::vector<std::vector<double>> columns;
    if (py::hasattr(value, "keys") && py::hasattr(value, "items")) {
        for (const py::handle item : value.attr("items")()) {
            const auto pair = py::reinterpret_borrow<py::tuple>(item);
            const std::string key = py::str(pair[0]);
            parameters.push_back(DesignColumn("design", key, parameters));
            columns.push_back(AxisArgument("design['" + key + "']", pair[1]));
        }
    } else {
        const auto array =
            py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(value);
        if (!array) {
            PyErr_Clear();
            throw py::type_error("design: expected a 2-D array or a mapping of columns, got " +
                                 std::string(py::str(py::type::of(value).attr("__name__"))));
        }
        if (array.ndim() != 2 || array.shape(1) != static_cast<py::ssize_t>(ParamCount)) {
            throw py::value_error("design: a 2-D array needs 5 columns (" + ParamKeys() +
                                  "), got shape " + std::string(py::str(array.attr("shape"))));
        }
        columns.resize(ParamCount);
        for (std::size_t column = 0; column < ParamCount; ++column) {
            parameters.push_back(column);
        }
        const auto view = array.unchecked<2>();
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

}  // namespace

py::dict Sweep(const py::handle& k1, const py::handle& k2, const py::handle& alpha,
               const py::handle& beta, const py::handle& growth, const py::handle& seeds,
               const py::handle& init, const py::handle& steps, const py::handle& periodTol,
               const py::handle& jobs, const py::handle& design) {
    const ParamArguments axes{k1, k2, alpha, beta, growth};
    SweepSettings settings;
    for (std::size_t i = 0; i < ParamCount; ++i) {
        settings.axes[i] = axes[i].is_none()
                               ? std::vector<double>{ParamTable[i].Design}
                               : AxisArgument(std::string(ParamTable[i].Key), axes[i]);
    }
    settings.steps = WholeOr("steps", steps, DefaultSteps, StepsRule);
    settings.periodTolerance =
        RealOr("period_tol", periodTol, DefaultPeriodTolerance, PeriodToleranceRule);
    if (!init.is_none()) {
        if (!seeds.is_none()) {
            throw py::value_error("seeds: cannot be given together with init");
        }
        settings.init = SharesArgument("init", init);
    } else {
        settings.seeds = seeds.is_none() ? kDefaultSeeds : SeedsArgument(seeds);
    }
    settings.jobs = JobsArgument(jobs);
    std::uint64_t rows = 0;
    try {
        if (!design.is_none()) {
            settings.design = DesignArgument(design);
            CheckDesignAgainstAxes(
                settings, [&](std::size_t param) { return !axes[param].is_none(); },
                [](std::size_t param) { return std::string(ParamTable[param].Key); });
        }
        rows = SweepGrid(settings).Rows();
    } catch (const UsageError& error) {
        throw py::value_error(error.what());
    }

    SweepColumns columns;
    columns.seeded = !settings.init;
    columns.designPoints = settings.design.has_value();
    // One thread waits for the workers; each worker may hold RowsAheadPerJob finished records
    // that are not yet columns, each in a node of the queue (its links, rounded up), and all of
    // them together no more than the rows there are.
    const std::uint64_t workers =
        std::max<std::uint64_t>(1, std::min<std::uint64_t>(settings.jobs, rows));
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
    try {
        columns.Reserve(rows);  // on this thread, as for a run
        RunInterruptibly([&](const std::atomic<bool>& stop) {
            RunSweepRecords(settings, stop, {},
                            [&](SweepRecord&& record) { columns.Add(std::move(record)); });
        });
        return MakeSweepColumns(std::move(columns));
    } catch (const std::bad_alloc&) {
        size.RaiseOutOfMemory();
    }
}

}  // namespace orlimar::python
