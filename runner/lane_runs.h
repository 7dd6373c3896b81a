#pragma once
// Runs stepped eight at a time in the lanes of a batch, each lane refilled with the next row as
// soon as its run ends, so that the batch stays full. A lane steps as the one-run step does, so a
// run ends with the same bits as under StepToEnd. Each run is then finished on a one-run model
// standing at its end's state (the steps to the last step's phase, a walk round the cycle), which
// costs at most a few periods.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

#include "model/ring_model.h"
#include "runner/run_to_end.h"

namespace orlimar {

// The rows' runs in the lanes of a batch, each worker claiming rows as its lanes free up: `claim`
// (RowClaims::Claim), `job` each row's job, and `ended` with a row's end on its model, or none when
// the row was stopped; `ended` returns false when the worker is to stop.
struct LaneRows {
    std::function<std::optional<std::uint64_t>(bool wait)> claim;
    std::function<RunJob(std::uint64_t row)> job;
    std::function<bool(std::uint64_t row, std::optional<RunEnd>&& end, RingModel& model)> ended;
};
void RunInLanes(const LaneRows& rows, const std::atomic<bool>& stop);

}  // namespace orlimar
