#pragma once
// Collected values handed to Python as NumPy arrays that own their memory, and the columns typed
// as reading the CSV would type them.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace py = pybind11;

namespace orlimar::python {

// An array that owns `values` (moved, not copied): it frees them when the last view of it goes.
// Room reserved for rows that never came (a run that faulted) is given back first.
template <class T>
py::array_t<T> OwningArray(std::vector<T>&& values, std::vector<py::ssize_t> shape) {
    values.shrink_to_fit();
    auto* owned = new std::vector<T>(std::move(values));
    const py::capsule owner(owned, [](void* data) { delete static_cast<std::vector<T>*>(data); });
    return py::array_t<T>(std::move(shape), owned->data(), owner);
}

// Frees a collected column whose array has been made from a copy.
template <class T>
void GiveBack(std::vector<T>& values) {
    std::vector<T>().swap(values);
}

// The seed column as reading the CSV would type it: integers, or NaN when the runs started from
// given shares (the CSV leaves the cell empty).
py::array SeedColumn(std::vector<std::uint64_t>&& seeds, py::ssize_t rows, bool seeded);

// A column the CSV leaves empty where there is no value, typed as reading the CSV would type it:
// integers when every row has one, otherwise floats with NaN for the empty cells.
py::array OptionalIntegerColumn(std::vector<std::optional<std::int64_t>>&& values);

// Statuses as an object array of str; the few distinct texts are shared, not repeated.
py::array StatusColumn(std::vector<std::uint32_t>&& statuses,
                       const std::vector<std::string>& texts);

// A column of Python str, with None where `present` says there is no text.
py::array TextColumn(const std::vector<std::string>& texts, const std::vector<bool>& present);

}  // namespace orlimar::python
