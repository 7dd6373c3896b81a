#include "python/basins.h"

#include <pybind11/numpy.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "files/basins_rows.h"
#include "python/arguments.h"
#include "python/interruption.h"
#include "python/numpy_columns.h"
#include "runner/basins.h"
#include "runner/workers.h"

namespace py = pybind11;

namespace orlimar::python {
namespace {

// The columns of a census as they are collected, in the CSV's order.
struct BasinsColumns {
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
            fractions.push_back(static_cast<double>(basin.starts) /
                                static_cast<double>(point.starts));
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
        }
    }

    py::dict Finish() {
        const auto rows = static_cast<py::ssize_t>(attractors.size());
        const std::vector<std::string> names = BasinsColumnNames();
        py::dict result;
        std::size_t name = 0;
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
        return result;
    }
};

}  // namespace

py::dict Basins(const py::handle& k1, const py::handle& k2, const py::handle& alpha,
                const py::handle& beta, const py::handle& growth, const py::handle& starts,
                const py::handle& seed, const py::handle& steps, const py::handle& periodTol,
                const py::handle& jobs) {
    const ParamArguments axes{k1, k2, alpha, beta, growth};
    BasinsSettings settings;
    for (std::size_t i = 0; i < ParamCount; ++i) {
        settings.axes[i] = axes[i].is_none()
                               ? std::vector<double>{ParamTable[i].Design}
                               : AxisArgument(std::string(ParamTable[i].Key), axes[i]);
    }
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
    std::optional<BasinsGrid> grid;
    try {
        grid.emplace(settings);
    } catch (const UsageError& error) {
        throw py::value_error(error.what());
    }
    BasinsColumns columns;
    RunInterruptibly([&](const std::atomic<bool>& stop) {
        AttractorNames names(*grid);
        RunBasins(settings, *grid, 0, names, stop, {},
                  [&](BasinPoint&& point) { columns.Add(point); });
    });
    return columns.Finish();
}

}  // namespace orlimar::python
