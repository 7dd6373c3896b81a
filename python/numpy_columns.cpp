/*
 * Turns collected C++ vectors into NumPy columns. The element type of a seed or optional column
 * depends on its values: one missing value makes the whole column floats. The builders that take
 * an rvalue consume their vector, by moving its buffer into the array or by copying it and then
 * freeing the original. They create Python objects, so they run with the GIL held.
 */
#include "python/numpy_columns.h"

#include <algorithm>
#include <cmath>

namespace py = pybind11;

namespace orlimar::python {

py::array SeedColumn(std::vector<std::uint64_t>&& seeds, py::ssize_t rows, bool seeded) {
    if (!seeded) {
        return OwningArray(std::vector<double>(static_cast<std::size_t>(rows), std::nan("")),
                           {rows});
    }
    // One seed above 2**63 - 1 switches the whole column to uint64; an empty list passes the test
    // and gives int64.
    const bool fitsSigned = std::all_of(seeds.begin(), seeds.end(), [](std::uint64_t seed) {
        return seed <= static_cast<std::uint64_t>(INT64_MAX);
    });
    if (fitsSigned) {
        std::vector<std::int64_t> signedSeeds(seeds.begin(), seeds.end());
        GiveBack(seeds);
        return OwningArray(std::move(signedSeeds), {rows});
    }
    return OwningArray(std::move(seeds), {rows});
}

py::array OptionalIntegerColumn(std::vector<std::optional<std::int64_t>>&& values) {
    const auto rows = static_cast<py::ssize_t>(values.size());
    // An empty column also passes this test and comes out as int64.
    if (std::all_of(values.begin(), values.end(), [](const auto& value) { return value; })) {
        std::vector<std::int64_t> integers;
        integers.reserve(values.size());
        for (const auto& value : values) {
            integers.push_back(*value);
        }
        GiveBack(values);
        return OwningArray(std::move(integers), {rows});
    }
    std::vector<double> reals;
    reals.reserve(values.size());
    for (const auto& value : values) {
        reals.push_back(value ? static_cast<double>(*value) : std::nan(""));
    }
    GiveBack(values);
    return OwningArray(std::move(reals), {rows});
}

py::array StatusColumn(std::vector<std::uint32_t>&& statuses,
                       const std::vector<std::string>& texts) {
    std::vector<py::str> distinct(texts.begin(), texts.end());
    const std::vector<py::ssize_t> shape{static_cast<py::ssize_t>(statuses.size())};
    py::array column(py::dtype("object"), shape);
    auto** items = static_cast<PyObject**>(column.mutable_data());
    for (std::size_t i = 0; i < statuses.size(); ++i) {
        PyObject* previous = items[i];  // None or null in a new object array
        // The array drops one reference per element when it is freed, so each slot takes its own.
        items[i] = distinct[statuses[i]].inc_ref().ptr();
        Py_XDECREF(previous);
    }
    GiveBack(statuses);
    return column;
}

py::array TextColumn(const std::vector<std::string>& texts, const std::vector<bool>& present) {
    py::list items(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // Both branches are made py::object because the conditional operator needs one common
        // type.
        items[i] = present[i] ? py::object(py::str(texts[i])) : py::object(py::none());
    }
    return py::module_::import("numpy").attr("array")(items, py::arg("dtype") = "object");
}

}  // namespace orlimar::python
