/*
 * Stores sweep records as one vector per column and turns the vectors into a dict of NumPy arrays.
 * Reserve comes first, then Add once per record, then MakeSweepColumns, which moves the vectors
 * out and so ends their use. The designPoints and seeded flags must agree with the records added,
 * because they decide which optional columns are reserved and how they are returned.
 */
#include "python/sweep_columns.h"

#include <algorithm>
#include <utility>

#include "files/csv_format.h"
#include "python/numpy_columns.h"

namespace orlimar::python {

void SweepColumns::Reserve(std::uint64_t rows) {
    const auto count = static_cast<std::size_t>(rows);
    // Point and seed values are stored only by records that carry them, so room is made for them
    // only when the flags announce such records.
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

// Appends one row. point and seed add nothing when absent, so within a sweep they must be present
// in every record or in none; otherwise their vectors would no longer line up with the rows.
void SweepColumns::Add(SweepRecord&& record) {
    if (record.point) {
        points.push_back(*record.point);
    }
    for (std::size_t i = 0; i < params.size(); ++i) {
        params[i].push_back(record.params[i]);
    }
    if (record.seed) {
        seeds.push_back(*record.seed);
    }
    // Rows store an index into the distinct texts. It is computed before push_back, which may
    // invalidate the iterator; if the statuses so far were all "ok", the first fault message gets
    // index 1. The text is moved out of the record only when it is new, and nothing below reads it
    // again.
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
    // These three are present or missing together, as visiblePeriod counts only for a run that
    // settled.
    settled.push_back(record.settled ? std::optional(record.settled->step) : std::nullopt);
    periods.push_back(record.settled ? std::optional(record.settled->period) : std::nullopt);
    visiblePeriods.push_back(record.settled ? std::optional(record.visiblePeriod) : std::nullopt);
    for (std::size_t i = 0; i < shares.size(); ++i) {
        shares[i].push_back(record.last[i]);
    }
}

py::dict MakeSweepColumns(SweepColumns&& columns) {
    // steps gets a value from every record, while points and seeds may be empty, so the row count
    // is taken from it.
    const auto rows = static_cast<py::ssize_t>(columns.steps.size());
    // The names include the point column only with designPoints, the same flag that guards the
    // block below. Names and columns are matched by position, so both must change together.
    const auto names = SweepColumnNames(columns.designPoints);
    py::dict result;
    std::size_t name = 0;
    if (columns.designPoints) {
        // The points are copied to signed 64-bit integers for the array, and the originals are
        // given back before it is made.
        std::vector<std::int64_t> points(columns.points.begin(), columns.points.end());
        GiveBack(columns.points);
        result[py::str(names.at(name++))] = OwningArray(std::move(points), {rows});
    }
    for (auto& values : columns.params) {
        result[py::str(names.at(name++))] = OwningArray(std::move(values), {rows});
    }
    // Without seeds the vector is empty and cannot tell its length, so the row count and the flag
    // are passed along with it.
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

}  // namespace orlimar::python
