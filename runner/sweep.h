#pragma once
// A sweep: the model over a grid of parameters and seeds, or over the points of a design, one
// record per run.
//
// Records are numbered in grid order -- K1 outermost, then K2, Alpha, Beta, Growth, and the seed
// innermost -- and handed on in that order whatever the number of worker threads, so what comes
// out depends only on the grid. A design sweep runs the points of a design instead, in the
// design's order with the seed innermost, and its records carry the point's number (from 1); the
// parameters the design does not set take their single value from the axes. A shard is a
// contiguous block of those records. Each run is independent; a run that faults is a record with
// the fault's message as its status, not an abort.
//
// A run that settles -- its populations repeat an earlier step's bit for bit -- is not stepped
// to the end: only the steps that bring the cycle to the phase of the last step are taken, so the
// record is exactly what stepping every step would give. `settled` says where and how.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/model_params.h"
#include "runner/designs.h"
#include "runner/row_delivery.h"
#include "runner/run_delivery.h"
#include "runner/run_to_end.h"
#include "runner/settings.h"
#include "runner/simulation.h"

namespace orlimar {

// One value per axis: the design parameters.
std::array<std::vector<double>, ParamCount> DesignAxes();

struct SweepSettings {
    // The values of each parameter, in ParamTable's order; the design values by default.
    std::array<std::vector<double>, ParamCount> axes = DesignAxes();
    std::vector<double>& Axis(double ModelParams::*member) { return axes.at(ParamIndex(member)); }
    SeedRange seeds;
    std::optional<Shares> init;  // instead of seeds
    std::int64_t steps = DefaultSteps;
    double periodTolerance = DefaultPeriodTolerance;  // of the visible period
    unsigned jobs = 1;
    Shard shard;
    // The points to run instead of the grid, as read from --design.
    std::optional<Design> design;
    bool everyStep = false;  // no shortcut once settled: the reference for tests
};

// A cluster holds at least this share of the largest cluster's. Below it lie the remnants of
// clusters that are dying out: in sweeps over k1 and alpha, the settled states' peaks are either
// above 4e-2 of the largest or below 1e-117, and at 39001 steps only a few runs still losing a
// cluster have peaks in between.
inline constexpr double ClusterFloor = 1e-3;

// Sum (in cell order), largest value, the number of peaks -- cells strictly larger than both ring
// neighbours -- and the number of clusters: the peaks of at least ClusterFloor times the largest
// share (none when no share is above 0).
struct ShareSummary {
    double sum = 0.0;
    double max = 0.0;
    int peaks = 0;
    int clusters = 0;
};
ShareSummary Summarise(const Shares& shares);

// One run of a sweep: its grid point, how it ended, and the shares it ended with.
struct SweepRecord {
    std::optional<std::uint64_t> point;       // the design point, counted from 1; grid sweeps: none
    std::array<double, ParamCount> params{};  // in ParamTable's order
    std::optional<std::uint64_t> seed;        // none when the runs start from given shares
    std::string status;                       // "ok" or the fault's message
    std::int64_t steps = 0;                   // steps completed
    ShareSummary summary;                     // of `last`
    std::optional<Settlement> settled;        // where the run settled, if it did
    std::int64_t visiblePeriod = 0;           // of a settled run (VisiblePeriod)
    Shares last{};  // after the last completed step (the given shares when the setup faults)
};

// A design sets its parameters itself; the others run at one value each, as the point's number
// would not tell the rows of one point apart otherwise. `given(i)` says whether the caller set
// parameter i (ParamTable's order) besides the design; `name(i)` is how the caller spells it
// ("--k1"), for the message. Throws UsageError.
void CheckDesignAgainstAxes(const SweepSettings& settings,
                            const std::function<bool(std::size_t)>& given,
                            const std::function<std::string(std::size_t)>& name);

class SweepGrid {
  public:
    // Throws UsageError when the grid has more than MaxSweepRows rows.
    explicit SweepGrid(const SweepSettings& settings);

    std::uint64_t Rows() const { return rows_; }

    // Rows [first, last) of shard K of N: the rows split into N contiguous blocks whose sizes
    // differ by at most one, the larger blocks first.
    std::pair<std::uint64_t, std::uint64_t> ShardRows(const Shard& shard) const;

    // What identifies grid row `row` without running it: its point, parameters and seed.
    SweepRecord Key(std::uint64_t row) const;

    // What grid row `row` runs.
    RunJob Job(std::uint64_t row) const;

    // Grid row `row` from its run's end on `model` (the run's, standing at the end's state), or
    // nothing when `stop` cut it short.
    std::optional<SweepRecord> Finish(std::uint64_t row, RunEnd&& end, RingModel& model,
                                      const std::atomic<bool>& stop) const;

    // The run of grid row `row` alone on `model`, or nothing when `stop` cut it short.
    std::optional<SweepRecord> Record(std::uint64_t row, RingModel& model,
                                      const std::atomic<bool>& stop) const;

    bool EveryStep() const { return settings_.everyStep; }

  private:
    const SweepSettings& settings_;
    std::uint64_t runsPerPoint_;
    std::uint64_t rows_;
};

// Called now and then on the calling thread with the rows done and the rows in the shard.
using SweepProgress = RowProgress;

// One model per worker, reused for all of its rows; each row made by `shape` from its record, on
// the worker's thread.
template <class Row, class Shape>
std::function<RowMakerOf<Row>()> SweepRowMakers(const SweepGrid& grid,
                                                const std::atomic<bool>& stop, Shape shape) {
    return [&grid, &stop, shape]() -> RowMakerOf<Row> {
        auto model = std::make_shared<RingModel>();
        return [&grid, &stop, shape, model](std::uint64_t row) -> std::optional<Row> {
            std::optional<SweepRecord> record = grid.Record(row, *model, stop);
            if (!record) {
                return std::nullopt;
            }
            return shape(std::move(*record));
        };
    };
}

// The runs of a worker, as SweepRowMakers' rows but stepped eight at a time.
template <class Row, class Shape>
std::function<RunRows<Row>()> SweepRunRows(const SweepGrid& grid, const std::atomic<bool>& stop,
                                           Shape shape) {
    return [&grid, &stop, shape]() {
        RunRows<Row> rows;
        rows.job = [&grid](std::uint64_t row) { return grid.Job(row); };
        rows.finish = [&grid, &stop, shape](std::uint64_t row, RunEnd&& end,
                                            RingModel& model) -> std::optional<Row> {
            std::optional<SweepRecord> record = grid.Finish(row, std::move(end), model, stop);
            if (!record) {
                return std::nullopt;
            }
            return shape(std::move(*record));
        };
        return rows;
    };
}

// Hands grid rows [first, end), each made by `shape` from its record, to `consume` in row order on
// the calling thread: their runs eight at a time, or one by one for the every-step reference.
// Returns false when `stop` was set before all of them were handed on.
template <class Row, class Shape>
bool DeliverSweepRows(const SweepGrid& grid, std::uint64_t first, std::uint64_t end, unsigned jobs,
                      const std::atomic<bool>& stop, Shape shape,
                      const std::function<void(Row&&)>& consume, const RowProgress& progress) {
    if (grid.EveryStep()) {
        return DeliverRowsInOrder<Row>(first, end, jobs, stop,
                                       SweepRowMakers<Row>(grid, stop, shape), consume, progress);
    }
    return DeliverRunsInOrder<Row>(first, end, jobs, stop, SweepRunRows<Row>(grid, stop, shape),
                                   consume, progress);
}

// As DeliverSweepRows for the grid rows listed in `rows` (ascending), in that order: a check that
// re-runs some rows of a file.
template <class Row, class Shape>
bool DeliverChosenSweepRows(const SweepGrid& grid, const std::vector<std::uint64_t>& rows,
                            unsigned jobs, const std::atomic<bool>& stop, Shape shape,
                            const std::function<void(Row&&)>& consume) {
    if (grid.EveryStep()) {
        const auto makers = SweepRowMakers<Row>(grid, stop, shape);
        const std::function<RowMakerOf<Row>()> chosen = [&]() -> RowMakerOf<Row> {
            return [&rows, make = makers()](std::uint64_t i) { return make(rows[i]); };
        };
        return DeliverRowsInOrder<Row>(0, rows.size(), jobs, stop, chosen, consume, nullptr);
    }
    const auto runs = SweepRunRows<Row>(grid, stop, shape);
    const std::function<RunRows<Row>()> chosen = [&]() {
        const RunRows<Row> all = runs();
        RunRows<Row> some;
        some.job = [&rows, job = all.job](std::uint64_t i) { return job(rows[i]); };
        some.finish = [&rows, finish = all.finish](std::uint64_t i, RunEnd&& end,
                                                   RingModel& model) {
            return finish(rows[i], std::move(end), model);
        };
        return some;
    };
    return DeliverRunsInOrder<Row>(0, rows.size(), jobs, stop, chosen, consume, nullptr);
}

// Hands the shard's records to `consume` in row order, on the calling thread. Returns false when
// `stop` was set before all of them were handed on.
bool RunSweepRecords(const SweepSettings& settings, const std::atomic<bool>& stop,
                     const SweepProgress& progress,
                     const std::function<void(SweepRecord&&)>& consume);

}  // namespace orlimar
