#pragma once
// Rows that are runs, handed on in row order: DeliverRowsInOrder's rows made by each worker's runs
// stepped side by side in the lanes of a batch (runner/lane_runs.h).

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

#include "model/ring_model.h"
#include "runner/lane_runs.h"
#include "runner/row_delivery.h"
#include "runner/run_to_end.h"

namespace orlimar {

// A worker's runs: each row's job, and the row made from its run's end on `model` (the run's
// parameters, standing at the end's state), or nothing when `stop` cut it short.
template <class Row>
struct RunRows {
    std::function<RunJob(std::uint64_t row)> job;
    std::function<std::optional<Row>(std::uint64_t row, RunEnd&& end, RingModel& model)> finish;
};

// DeliverRowsInOrder for rows that are runs: the same rows in the same order, for any `jobs`, each
// worker stepping its runs eight at a time. `newRows` is called once per worker, on its thread.
template <class Row>
bool DeliverRunsInOrder(std::uint64_t first, std::uint64_t end, unsigned jobs,
                        const std::atomic<bool>& stop, const std::function<RunRows<Row>()>& newRows,
                        const std::function<void(Row&&)>& consume, const RowProgress& progress,
                        std::uint64_t aheadPerJob = RowsAheadPerJob) {
    const std::function<void(RowClaims<Row>&)> work = [&](RowClaims<Row>& claims) {
        const RunRows<Row> runs = newRows();
        LaneRows lanes;
        lanes.claim = [&](bool wait) { return claims.Claim(wait); };
        lanes.job = runs.job;
        lanes.ended = [&](std::uint64_t row, std::optional<RunEnd>&& runEnd, RingModel& model) {
            std::optional<Row> made;
            if (runEnd && !claims.Ending()) {
                made = runs.finish(row, std::move(*runEnd), model);
            }
            return claims.Finish(row, std::move(made));
        };
        RunInLanes(lanes, stop);
    };
    return DeliverClaimedRows<Row>(first, end, jobs, stop, work, consume, progress, aheadPerJob);
}

}  // namespace orlimar
