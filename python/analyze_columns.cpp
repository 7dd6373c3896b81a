/*
 * Reads a sweep held in Python columns into the same kind of points that a file gives. Each needed
 * column is fetched and converted to a fixed dtype, all are checked to be 1-D and equally long,
 * and only then are the rows fed one by one to a SweepPointReducer, whose Finish() yields the
 * points. A sweep without a point column is treated as a grid, and its rows are added without a
 * point number.
 */
#include "python/analyze_columns.h"

#include <pybind11/numpy.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "python/arguments.h"
#include "store/input_text.h"

namespace orlimar::python {
namespace {

// One column of a sweep given as a mapping of columns (orlimar.sweep's result, a DataFrame), as a
// NumPy array of `dtype`.
py::array SweepColumnArgument(const py::handle& sweep, const std::string& name, const char* dtype) {
    if (!sweep.attr("__contains__")(py::str(name)).cast<bool>()) {
        throw py::value_error("sweep: has no column '" + name +
                              "' (a design sweep has point, k1 ... growth, status and the value)");
    }
    // Covers the lookup as well as the conversion. Text such as "abc" in a float64 column makes
    // NumPy raise, and the caller sees a TypeError naming the column instead.
    try {
        return py::module_::import("numpy").attr("asarray")(sweep[py::str(name)],
                                                            py::arg("dtype") = dtype);
    } catch (const py::error_already_set&) {
        throw py::type_error("sweep['" + name + "']: not a column of " + dtype + " values");
    }
}

}  // namespace

SweepPointValues PointsFromColumns(const py::handle& sweep, const SweepValue& value,
                                   Reduction reduction) {
    std::vector<std::string> names;
    // Iterating a dict or a DataFrame yields its column names.
    for (const py::handle name : sweep) {
        names.push_back(py::str(name));
    }
    Checked([&] { RefuseCensus(names, "sweep"); });
    const bool grid = !sweep.attr("__contains__")(py::str("point")).cast<bool>();
    const py::array status = SweepColumnArgument(sweep, "status", "object");
    // The status column sets the row count that the other columns are measured against.
    const auto rows = status.size();
    // A grid has no point numbers. The array made here has the right length to pass the shape
    // check, and its contents are not read.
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
    // Must come before the views below, which index without bounds checks: a shorter column would
    // be read past its end.
    for (const py::array* column : columns) {
        if (column->ndim() != 1 || column->size() != rows) {
            throw py::value_error("sweep: the columns must be 1-D and of one length");
        }
    }
    // The array_t is a temporary, but the column already has this dtype, so the view points into
    // memory that `points` keeps alive. The dtype here must match the one requested above.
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
            // Checked while the number is still signed, because the cast below would turn -1 into
            // 2^64 - 1.
            if (!grid && pointView(row) < 1) {
                throw UsageError(where + ": point " + std::to_string(pointView(row)) +
                                 " is not a design point (a whole number from 1)");
            }
            std::array<double, ParamCount> rowParams{};
            for (std::size_t i = 0; i < ParamCount; ++i) {
                rowParams[i] = paramValues[i][static_cast<std::size_t>(row)];
            }
            // Compared as text, so any object whose str() is not exactly "ok" counts as a faulted
            // run, None included.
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

}  // namespace orlimar::python
