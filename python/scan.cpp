#include "python/scan.h"

#include <pybind11/numpy.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "files/csv_format.h"
#include "model/number_text.h"
#include "python/arguments.h"
#include "python/interruption.h"
#include "python/memory_estimate.h"
#include "python/numpy_columns.h"
#include "runner/scan.h"

namespace py = pybind11;

namespace orlimar::python {
namespace {

// A summary column as reading the CSV would type it: whole numbers while every cell is one, reals
// once a cell is not. Taken from the cells the CSV writes, so that every summary column the sweep
// has comes through with its own name.
class SummaryColumn {
  public:
    void Reserve(std::size_t rows) { integers_.reserve(rows); }

    void Add(std::string_view cell) {
        std::int64_t integer = 0;
        const char* end = cell.data() + cell.size();
        if (reals_.empty()) {
            const auto [ptr, error] = std::from_chars(cell.data(), end, integer);
            if (error == std::errc() && ptr == end) {
                integers_.push_back(integer);
                return;
            }
            reals_.assign(integers_.begin(), integers_.end());
            GiveBack(integers_);
        }
        double real = 0.0;
        std::from_chars(cell.data(), end, real);
        reals_.push_back(real);
    }

    py::array Finish() {
        if (reals_.empty()) {
            const auto rows = static_cast<py::ssize_t>(integers_.size());
            return OwningArray(std::move(integers_), {rows});
        }
        const auto rows = static_cast<py::ssize_t>(reals_.size());
        return OwningArray(std::move(reals_), {rows});
    }

  private:
    std::vector<std::int64_t> integers_;
    std::vector<double> reals_;
};

// The columns of a scan as they are collected, in the CSV's order.
struct ScanColumns {
    std::array<std::vector<double>, ParamCount> params;
    std::vector<std::optional<std::uint64_t>> seeds;
    std::vector<std::uint32_t> statuses;
    std::vector<std::string> statusTexts;
    std::vector<std::optional<std::int64_t>> settled;
    std::vector<std::optional<std::int64_t>> periods;
    std::vector<std::optional<std::int64_t>> visiblePeriods;
    std::vector<std::int64_t> phases;
    std::vector<SummaryColumn> summary = std::vector<SummaryColumn>(SummaryColumnNames().size());
    std::array<std::vector<double>, CellCount> shares;

    // What a row takes, as for a sweep.
    static std::uint64_t BytesPerRow() {
        return ParamCount * sizeof(double) + 4 * sizeof(std::optional<std::int64_t>) +
               sizeof(std::uint32_t) + sizeof(std::int64_t) +
               SummaryColumnNames().size() * sizeof(double) + CellCount * sizeof(double) +
               sizeof(std::int64_t);
    }

    void Reserve(std::uint64_t rows) {
        const auto count = static_cast<std::size_t>(rows);
        for (auto& values : params) {
            values.reserve(count);
        }
        seeds.reserve(count);
        statuses.reserve(count);
        settled.reserve(count);
        periods.reserve(count);
        visiblePeriods.reserve(count);
        phases.reserve(count);
        for (auto& column : summary) {
            column.Reserve(count);
        }
        for (auto& values : shares) {
            values.reserve(count);
        }
    }

    void Add(const ScanPoint& point) {
        const auto text = std::find(statusTexts.begin(), statusTexts.end(), point.status);
        const auto status = static_cast<std::uint32_t>(text - statusTexts.begin());
        if (text == statusTexts.end()) {
            statusTexts.push_back(point.status);
        }
        for (std::size_t row = 0; row < point.states.size(); ++row) {
            for (std::size_t i = 0; i < params.size(); ++i) {
                params[i].push_back(point.params[i]);
            }
            seeds.push_back(point.seed);
            statuses.push_back(status);
            settled.push_back(point.settled ? std::optional(point.settled->step) : std::nullopt);
            periods.push_back(point.settled ? std::optional(point.settled->period) : std::nullopt);
            visiblePeriods.push_back(point.settled ? std::optional(point.visiblePeriod)
                                                   : std::nullopt);
            phases.push_back(point.firstPhase + static_cast<std::int64_t>(row));
            const Shares& state = point.states[row];
            std::string cells;
            AppendSummary(cells, Summarise(state));
            const std::vector<std::string_view> parts = Split(cells, ',');
            for (std::size_t i = 0; i < summary.size(); ++i) {
                summary[i].Add(parts.at(i));
            }
            for (std::size_t i = 0; i < shares.size(); ++i) {
                shares[i].push_back(state[i]);
            }
        }
    }
};

// The seed column as reading the CSV would type it: integers when every row has one (as a sweep's),
// otherwise reals with NaN where a run did not start from the seed.
py::array ScanSeedColumn(std::vector<std::optional<std::uint64_t>>&& seeds) {
    const auto rows = static_cast<py::ssize_t>(seeds.size());
    if (std::all_of(seeds.begin(), seeds.end(), [](const auto& seed) { return seed; })) {
        std::vector<std::uint64_t> all;
        all.reserve(seeds.size());
        for (const auto& seed : seeds) {
            all.push_back(*seed);
        }
        GiveBack(seeds);
        return SeedColumn(std::move(all), rows, true);
    }
    std::vector<double> reals;
    reals.reserve(seeds.size());
    for (const auto& seed : seeds) {
        reals.push_back(seed ? static_cast<double>(*seed) : std::nan(""));
    }
    GiveBack(seeds);
    return OwningArray(std::move(reals), {rows});
}

py::dict MakeScanColumns(ScanColumns&& columns) {
    const auto rows = static_cast<py::ssize_t>(columns.phases.size());
    const std::vector<std::string> names = ScanColumnNames();
    py::dict result;
    std::size_t name = 0;
    for (auto& values : columns.params) {
        result[py::str(names.at(name++))] = OwningArray(std::move(values), {rows});
    }
    result[py::str(names.at(name++))] = ScanSeedColumn(std::move(columns.seeds));
    result[py::str(names.at(name++))] =
        StatusColumn(std::move(columns.statuses), columns.statusTexts);
    result[py::str(names.at(name++))] = OptionalIntegerColumn(std::move(columns.settled));
    result[py::str(names.at(name++))] = OptionalIntegerColumn(std::move(columns.periods));
    result[py::str(names.at(name++))] = OptionalIntegerColumn(std::move(columns.visiblePeriods));
    result[py::str(names.at(name++))] = OwningArray(std::move(columns.phases), {rows});
    for (SummaryColumn& column : columns.summary) {
        result[py::str(names.at(name++))] = column.Finish();
    }
    for (auto& values : columns.shares) {
        result[py::str(names.at(name++))] = OwningArray(std::move(values), {rows});
    }
    return result;
}

}  // namespace

py::dict Scan(const py::handle& k1, const py::handle& k2, const py::handle& alpha,
              const py::handle& beta, const py::handle& growth, const py::handle& seed,
              const py::handle& init, const py::handle& steps, const py::handle& tail,
              const py::handle& periodTol, const py::handle& continuationFlag,
              const py::handle& downFlag, const py::handle& jobs) {
    const ParamArguments arguments{k1, k2, alpha, beta, growth};
    ScanSettings settings;
    std::optional<std::size_t> scanned;
    for (std::size_t i = 0; i < ParamCount; ++i) {
        const std::string name(ParamTable[i].Key);
        const py::handle value = arguments[i];
        const bool many = !value.is_none() && !py::isinstance<py::str>(value) &&
                          py::hasattr(value, "__iter__") &&
                          !(py::isinstance<py::array>(value) &&
                            py::reinterpret_borrow<py::array>(value).ndim() == 0);
        if (!many) {
            settings.params.*ParamTable[i].Member =
                value.is_none() ? ParamTable[i].Design : RealArgument(name, value);
            continue;
        }
        if (scanned) {
            Checked([&] { RefuseSecondScanned(ParamTable[*scanned].Key, name); });
        }
        scanned = i;
        settings.values = AxisArgument(name, value);
    }
    if (!scanned) {
        throw py::value_error(
            "scan: give the parameter to scan a sequence of values, for example k1=numpy.arange("
            "0.05, 1, 0.01)");
    }
    settings.param = *scanned;
    settings.steps = WholeOr("steps", steps, DefaultSteps, StepsRule);
    settings.tail = WholeOr("tail", tail, DefaultScanTail, ScanTailRule);
    settings.periodTolerance =
        RealOr("period_tol", periodTol, DefaultPeriodTolerance, PeriodToleranceRule);
    if (!init.is_none()) {
        if (!seed.is_none()) {
            throw py::value_error("seed: cannot be given together with init");
        }
        settings.start.shares = SharesArgument("init", init);
    } else {
        settings.start.seed = seed.is_none() ? kDefaultScanSeed : SeedArgument("seed", seed);
    }
    settings.continuation = FlagArgument("continuation", continuationFlag);
    settings.down = FlagArgument("down", downFlag);
    if (settings.down && !settings.continuation) {
        throw py::value_error("down: walks a continued scan backwards; needs continuation=True");
    }
    settings.jobs = JobsArgument(jobs);

    // The rows are known only once the runs are: weighed as if no run settled, each giving its
    // tail. A run that settles gives one row per state of its cycle instead.
    const std::uint64_t points = settings.Points();
    const auto tailRows = static_cast<std::uint64_t>(settings.tail);
    const std::uint64_t workers = std::min<std::uint64_t>(settings.Workers(), points);
    constexpr std::uint64_t kQueueNodeBytes = 64;
    const ResultSize size{
        .function = "scan",
        .rows = points * tailRows,  // at most 10^6 values times 10^4
        .bytesPerRow = ScanColumns::BytesPerRow(),
        .threads = 1 + workers,
        .bytesPerThread = WorkerThreadBytes() +
                          ScanPointsAheadPerJob *
                              (sizeof(ScanPoint) + tailRows * sizeof(Shares) + kQueueNodeBytes),
        .advice =
            "scan fewer values, ask for a shorter tail, or let orlimar-sim scan write the rows "
            "to a file"};
    size.CheckFits();
    try {
        ScanColumns columns;
        columns.Reserve(size.rows);  // as weighed: room for a tail from every value
        RunInterruptibly([&](const std::atomic<bool>& stop) {
            RunScanPoints(settings, {}, stop, {}, [&](ScanPoint&& point) { columns.Add(point); });
        });
        return MakeScanColumns(std::move(columns));
    } catch (const std::bad_alloc&) {
        size.RaiseOutOfMemory();
    }
}

}  // namespace orlimar::python
