/*
 * Gathers scan points into one vector per column and hands the vectors to Python as NumPy arrays.
 * The order of use is Reserve, then Add for each point, then Finish once, since Finish moves the
 * collected values out. A point becomes one row per state, with its parameters, seed, status and
 * other per-run values repeated on each of them. The columns must stay equally long, because
 * Finish takes its row count from the phases alone.
 */
#include "python/scan_columns.h"

#include <pybind11/numpy.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <utility>

#include "files/csv_format.h"
#include "python/numpy_columns.h"
#include "store/input_text.h"

namespace orlimar::python {
namespace {

// The seed column as reading the CSV would type it: integers when every row has one (as a sweep's),
// otherwise reals with NaN where a run did not start from the seed.
py::array ScanSeedColumn(std::vector<std::optional<std::uint64_t>>&& seeds) {
    const auto rows = static_cast<py::ssize_t>(seeds.size());
    // Integers keep each seed exact, where a double would round some seeds above 2^53. With no
    // rows all_of is true, so the column is an empty integer one.
    if (std::all_of(seeds.begin(), seeds.end(), [](const auto& seed) { return seed; })) {
        std::vector<std::uint64_t> all;
        all.reserve(seeds.size());
        for (const auto& seed : seeds) {
            all.push_back(*seed);
        }
        // The optionals are no longer needed once copied, so they are given back before the array
        // is made.
        GiveBack(seeds);
        return SeedColumn(std::move(all), rows, true);
    }
    std::vector<double> reals;
    reals.reserve(seeds.size());
    for (const auto& seed : seeds) {
        // Seeds of 7 and none become 7.0 and NaN.
        reals.push_back(seed ? static_cast<double>(*seed) : std::nan(""));
    }
    GiveBack(seeds);
    return OwningArray(std::move(reals), {rows});
}

}  // namespace

// The first cell that is not a 64-bit integer switches the column to reals for good. Cells 2, 3
// and 0.5 first fill integers_ with 2 and 3, then leave reals_ holding 2.0, 3.0 and 0.5. Only one
// of the two vectors holds the rows at a time.
void SummaryColumn::Add(std::string_view cell) {
    std::int64_t integer = 0;
    const char* end = cell.data() + cell.size();
    // An empty reals_ means that the column is still whole numbers; this holds because a switch
    // always ends by pushing a real.
    if (reals_.empty()) {
        const auto [ptr, error] = std::from_chars(cell.data(), end, integer);
        // The whole cell has to be consumed: from 0.5 the integer parse reads 0 and stops at the
        // point, so ptr differs from end. An integer too large for 64 bits reports an error and
        // becomes a real as well.
        if (error == std::errc() && ptr == end) {
            integers_.push_back(integer);
            return;
        }
        // Reserve made room in integers_ only, so reals_ gets its storage here and grows from then
        // on.
        reals_.assign(integers_.begin(), integers_.end());
        GiveBack(integers_);
    }
    double real = 0.0;
    std::from_chars(cell.data(), end, real);
    reals_.push_back(real);
}

py::array SummaryColumn::Finish() {
    // A column without rows also takes this branch and comes out as an empty integer array.
    if (reals_.empty()) {
        const auto rows = static_cast<py::ssize_t>(integers_.size());
        return OwningArray(std::move(integers_), {rows});
    }
    const auto rows = static_cast<py::ssize_t>(reals_.size());
    return OwningArray(std::move(reals_), {rows});
}

ScanColumns::ScanColumns() : summary_(SummaryColumnNames().size()) {}

std::uint64_t ScanColumns::BytesPerRow() {
    return ParamCount * sizeof(double) + 4 * sizeof(std::optional<std::int64_t>) +
           sizeof(std::uint32_t) + sizeof(std::int64_t) +
           SummaryColumnNames().size() * sizeof(double) + CellCount * sizeof(double) +
           sizeof(std::int64_t);
}

void ScanColumns::Reserve(std::uint64_t rows) {
    const auto count = static_cast<std::size_t>(rows);
    for (auto& values : params_) {
        values.reserve(count);
    }
    seeds_.reserve(count);
    statuses_.reserve(count);
    settled_.reserve(count);
    periods_.reserve(count);
    visiblePeriods_.reserve(count);
    phases_.reserve(count);
    for (auto& column : summary_) {
        column.Reserve(count);
    }
    for (auto& values : shares_) {
        values.reserve(count);
    }
}

// A point without states adds no row, though its status text is still entered in the table.
void ScanColumns::Add(const ScanPoint& point) {
    // Each distinct status is stored once and rows carry its index. The index is computed before
    // push_back, which may invalidate the iterator: with one text in the table, a new one gets
    // index 1.
    const auto text = std::find(statusTexts_.begin(), statusTexts_.end(), point.status);
    const auto status = static_cast<std::uint32_t>(text - statusTexts_.begin());
    if (text == statusTexts_.end()) {
        statusTexts_.push_back(point.status);
    }
    for (std::size_t row = 0; row < point.states.size(); ++row) {
        for (std::size_t i = 0; i < params_.size(); ++i) {
            params_[i].push_back(point.params[i]);
        }
        seeds_.push_back(point.seed);
        statuses_.push_back(status);
        settled_.push_back(point.settled ? std::optional(point.settled->step) : std::nullopt);
        periods_.push_back(point.settled ? std::optional(point.settled->period) : std::nullopt);
        // The point's visiblePeriod is a plain value that counts only for a settled run, so it is
        // recorded as missing otherwise.
        visiblePeriods_.push_back(point.settled ? std::optional(point.visiblePeriod)
                                                : std::nullopt);
        // With a firstPhase of 41, three states get the phases 41, 42 and 43.
        phases_.push_back(point.firstPhase + static_cast<std::int64_t>(row));
        const Shares& state = point.states[row];
        std::string cells;
        AppendSummary(cells, Summarise(state));
        // The parts are views into cells, so cells must stay alive and unchanged until the loop
        // below has read them.
        const std::vector<std::string_view> parts = Split(cells, ',');
        for (std::size_t i = 0; i < summary_.size(); ++i) {
            summary_[i].Add(parts.at(i));
        }
        for (std::size_t i = 0; i < shares_.size(); ++i) {
            shares_[i].push_back(state[i]);
        }
        const double none = std::numeric_limits<double>::quiet_NaN();
        multipliers_.push_back(point.multiplier.value_or(none));
        // Three outcomes are kept apart: 1 for stable, 0 for unstable, and missing when the point
        // has no verdict.
        stable_.push_back(point.stable ? std::optional<std::int64_t>(*point.stable ? 1 : 0)
                                       : std::nullopt);
        lyapunov_.push_back(point.lyapunov.value_or(none));
    }
}

// Names are matched to columns purely by position, so the statements below must follow the order
// of ScanColumnNames. A column added there needs its own statement at the same place, or the later
// ones get the wrong names; at() throws if the names run out.
py::dict ScanColumns::Finish() {
    const auto rows = static_cast<py::ssize_t>(phases_.size());
    const std::vector<std::string> names = ScanColumnNames();
    py::dict result;
    std::size_t name = 0;
    for (auto& values : params_) {
        result[py::str(names.at(name++))] = OwningArray(std::move(values), {rows});
    }
    result[py::str(names.at(name++))] = ScanSeedColumn(std::move(seeds_));
    result[py::str(names.at(name++))] = StatusColumn(std::move(statuses_), statusTexts_);
    result[py::str(names.at(name++))] = OptionalIntegerColumn(std::move(settled_));
    result[py::str(names.at(name++))] = OptionalIntegerColumn(std::move(periods_));
    result[py::str(names.at(name++))] = OptionalIntegerColumn(std::move(visiblePeriods_));
    result[py::str(names.at(name++))] = OwningArray(std::move(phases_), {rows});
    for (SummaryColumn& column : summary_) {
        result[py::str(names.at(name++))] = column.Finish();
    }
    for (auto& values : shares_) {
        result[py::str(names.at(name++))] = OwningArray(std::move(values), {rows});
    }
    result[py::str(names.at(name++))] = OwningArray(std::move(multipliers_), {rows});
    result[py::str(names.at(name++))] = OptionalIntegerColumn(std::move(stable_));
    result[py::str(names.at(name++))] = OwningArray(std::move(lyapunov_), {rows});
    return result;
}

}  // namespace orlimar::python
