#include "python/analyze.h"

#include <pybind11/numpy.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/uniform_source.h"
#include "python/arguments.h"
#include "python/interruption.h"
#include "python/numpy_columns.h"
#include "readback/sweep_analysis.h"
#include "sensitivity/sensitivity.h"
#include "store/input_file.h"

namespace py = pybind11;

namespace orlimar::python {
namespace {

// One column of a sweep given as a mapping of columns (orlimar.sweep's result, a DataFrame), as a
// NumPy array of `dtype`.
py::array SweepColumnArgument(const py::handle& sweep, const std::string& name, const char* dtype) {
    if (!sweep.attr("__contains__")(py::str(name)).cast<bool>()) {
        throw py::value_error("sweep: has no column '" + name +
                              "' (a design sweep has point, k1 ... growth, status and the value)");
    }
    try {
        return py::module_::import("numpy").attr("asarray")(sweep[py::str(name)],
                                                            py::arg("dtype") = dtype);
    } catch (const py::error_already_set&) {
        throw py::type_error("sweep['" + name + "']: not a column of " + dtype + " values");
    }
}

// The points of a sweep given as columns, gathered as the reader gathers a file's rows; without a
// point column, a grid sweep's.
SweepPointValues PointsFromColumns(const py::handle& sweep, const SweepValue& value,
                                   Reduction reduction) {
    const bool grid = !sweep.attr("__contains__")(py::str("point")).cast<bool>();
    const py::array status = SweepColumnArgument(sweep, "status", "object");
    const auto rows = status.size();
    const py::array points = grid ? py::array(py::array_t<std::int64_t>(rows))
                                  : SweepColumnArgument(sweep, "point", "int64");
    // The fault indicator reads no column but the status.
    const py::array values = value.kind == SweepValue::Kind::Faulted
                                 ? py::array(py::array_t<double>(rows))
                                 : SweepColumnArgument(sweep, value.column, "float64");
    std::array<py::array, ParamCount> params;
    for (std::size_t i = 0; i < ParamCount; ++i) {
        params[i] = SweepColumnArgument(sweep, std::string(ParamTable[i].Key), "float64");
    }
    std::vector<const py::array*> columns{&points, &status, &values};
    for (const py::array& column : params) {
        columns.push_back(&column);
    }
    for (const py::array* column : columns) {
        if (column->ndim() != 1 || column->size() != rows) {
            throw py::value_error("sweep: the columns must be 1-D and of one length");
        }
    }
    const auto pointView = py::array_t<std::int64_t>(points).unchecked<1>();
    const auto valueView = py::array_t<double>(values).unchecked<1>();
    std::array<std::vector<double>, ParamCount> paramValues;
    for (std::size_t i = 0; i < ParamCount; ++i) {
        const auto view = py::array_t<double>(params[i]).unchecked<1>();
        for (py::ssize_t row = 0; row < rows; ++row) {
            paramValues[i].push_back(view(row));
        }
    }
    try {
        SweepPointReducer reducer("sweep", value, reduction);
        for (py::ssize_t row = 0; row < rows; ++row) {
            const std::string where = "sweep row " + std::to_string(row);
            if (!grid && pointView(row) < 1) {
                throw UsageError(where + ": point " + std::to_string(pointView(row)) +
                                 " is not a design point (a whole number from 1)");
            }
            std::array<double, ParamCount> rowParams{};
            for (std::size_t i = 0; i < ParamCount; ++i) {
                rowParams[i] = paramValues[i][static_cast<std::size_t>(row)];
            }
            const bool ok = py::str(status[py::int_(row)]).cast<std::string>() == "ok";
            reducer.Add(
                where,
                grid ? std::nullopt
                     : std::optional<std::uint64_t>(static_cast<std::uint64_t>(pointView(row))),
                rowParams, ok, valueView(row));
        }
        return reducer.Finish();
    } catch (const UsageError& error) {
        throw py::value_error(error.what());
    }
}

}  // namespace

py::dict Analyze(const py::handle& sweep, const py::handle& value, const py::handle& reduce,
                 const py::handle& resamples, const py::handle& conf, const py::handle& seed,
                 const py::handle& faulted, const py::handle& method, const py::handle& levels,
                 const py::handle& ranges, const py::handle& order, const py::handle& slices) {
    std::string valueName = "clusters";
    if (!value.is_none()) {
        if (!py::isinstance<py::str>(value)) {
            throw py::type_error("value: expected a column name, got " +
                                 std::string(py::str(py::type::of(value).attr("__name__"))));
        }
        valueName = value.cast<std::string>();
    }
    const Reduction reduceBy = ChoiceArgument("reduce", reduce, PointReductionRule, 0) == 0
                                   ? Reduction::Mean
                                   : Reduction::Median;
    const bool refuseFaulted = ChoiceArgument("faulted", faulted, FaultedRule, 0) == 0;
    SensitivityOptions options;
    options.resamples = static_cast<std::uint64_t>(
        WholeOr("resamples", resamples, DefaultResamples, ResamplesRule));
    options.confidence = RealOr("conf", conf, DefaultConfidence, ConfidenceRule);
    options.seed = seed.is_none() ? ClockSeed() : SeedArgument("seed", seed);
    options.value = valueName;
    SensitivityRequest request;
    request.python = true;
    if (!method.is_none()) {
        request.method = static_cast<SensitivityMethod>(
            ChoiceArgument("method", method, SensitivityMethodRule, 0));
    }
    if (!levels.is_none()) {
        request.levels = static_cast<int>(WholeArgument("levels", levels, MorrisLevelsRule));
    }
    if (!order.is_none()) {
        request.order = WholeArgument("order", order, SaltelliOrderRule);
    }
    if (!slices.is_none()) {
        request.slices = WholeArgument("slices", slices, PawnSlicesRule);
    }
    const SweepValue valueRule = Checked([&] { return ParseSweepValue("value", valueName); });
    if (!ranges.is_none()) {
        if (!py::hasattr(ranges, "items")) {
            throw py::type_error("ranges: expected a mapping of parameter names to (A, B), got " +
                                 std::string(py::str(py::type::of(ranges).attr("__name__"))));
        }
        for (const py::handle item : ranges.attr("items")()) {
            const auto pair = py::reinterpret_borrow<py::tuple>(item);
            const std::string key = py::str(pair[0]);
            const std::size_t param = ParamIndex(key);
            if (param == ParamCount) {
                throw py::value_error("ranges: '" + key + "' is not a parameter (" +
                                      ParamKeys(" or ") + ")");
            }
            const std::vector<double> bounds = AxisArgument("ranges['" + key + "']", pair[1]);
            if (bounds.size() != 2) {
                throw py::value_error("ranges['" + key + "']: expected (A, B) with A < B");
            }
            request.ranges[param] = Checked([&] {
                return CheckArgument("ranges['" + key + "']", std::string(py::str(pair[1])),
                                     {bounds[0], bounds[1]}, SamplingRangeRule);
            });
        }
    }

    std::optional<SweepDesignRecord> record;
    SweepPointValues points;
    const bool isPath = py::isinstance<py::str>(sweep) ||
                        py::isinstance(sweep, py::module_::import("os").attr("PathLike"));
    try {
        if (isPath) {
            const std::string path = py::str(py::module_::import("os").attr("fspath")(sweep));
            options.source = path;
            record = ReadSweepDesignRecord(path);
            std::ifstream in;
            if (const std::string problem = OpenRegularFile(path, in); !problem.empty()) {
                throw UsageError(path + ": cannot be read: " + problem);
            }
            points = ReadSweepPoints(in, path, valueRule, reduceBy);
        } else if (!py::isinstance<py::bytes>(sweep) && py::hasattr(sweep, "__getitem__") &&
                   py::hasattr(sweep, "__contains__")) {
            options.source = "sweep";
            points = PointsFromColumns(sweep, valueRule, reduceBy);
        } else {
            throw py::type_error(
                "sweep: expected a file name or a mapping of columns (orlimar.sweep's result), "
                "got " +
                std::string(py::str(py::type::of(sweep).attr("__name__"))));
        }
        const SensitivityDesign design =
            ResolveSensitivityDesign(record, request, points, options.source);
        if (refuseFaulted) {
            RefuseFaulted(points, options.source, "faulted='drop'");
        }
        std::optional<SensitivityResult> result;
        RunInterruptibly([&](const std::atomic<bool>& stop) {
            result = AnalyseSensitivity(design, points.points, options, stop);
        });
        const std::size_t count = result->estimates.size();
        std::vector<std::int64_t> n;
        std::vector<std::string> index;
        std::vector<std::string> parameter;
        std::vector<std::string> parameter2;
        std::vector<bool> hasParameter2;
        std::vector<double> estimate;
        std::vector<double> half;
        for (const SensitivityEstimate& e : result->estimates) {
            n.push_back(static_cast<std::int64_t>(e.n));
            index.emplace_back(SensitivityIndexName(e.index));
            parameter.emplace_back(ParamTable[e.parameter].Key);
            parameter2.emplace_back(e.parameter2 ? ParamTable[*e.parameter2].Key : "");
            hasParameter2.push_back(e.parameter2.has_value());
            estimate.push_back(e.estimate);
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
    } catch (const UsageError& error) {
        throw py::value_error(error.what());
    }
}

}  // namespace orlimar::python
