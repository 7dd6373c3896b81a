#pragma once
// Independent runs stepped to their ends: settled, faulted or at their last step.
//
// Sweeps, scans and censuses start many runs that do not depend on each other and want the same of
// each: how it ended, the state after its last completed step, where it settled with its visible
// period, and for a scan the last states of a run that does not settle. RunToEnd follows one run
// through the states its steps give, whoever steps it: StepToEnd steps a run alone on a ring model,
// DeliverRunsInOrder steps eight runs at a time side by side, each worker refilling a lane with the
// next row as soon as its run ends, so that the batch stays full. Both give the same bits: every
// lane steps as the one-run step does, and a faulted lane keeps the state from before its fault.
// Each row is then finished on a one-run model standing at that state (the steps to the last
// step's phase, a walk round the cycle), which costs at most a few periods.

#include <atomic>
#include <climits>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/model_params.h"
#include "model/ring_model.h"
#include "runner/ordered_writer.h"
#include "runner/settings.h"
#include "runner/simulation.h"

namespace orlimar {

// What to run.
struct RunJob {
    ModelParams params;
    StartFrom start;
    std::int64_t steps = DefaultSteps;
    double periodTolerance = DefaultPeriodTolerance;
    // The states after this step and every later one are kept while the run has not settled; for
    // 0 the start's too.
    std::int64_t keepFrom = INT64_MAX;
    bool everyStep = false;  // once settled, stepped on to the last step all the same
};

// How a run ended.
struct RunEnd {
    std::int64_t stepsDone = 0;
    std::optional<StepFault> fault;  // step 0: the setup faulted
    std::optional<Settlement> settled;
    std::int64_t visiblePeriod = 0;  // of a settled run
    // After the last completed step (the settling step unless every step was asked for); the
    // given shares when the setup faults.
    Shares state{};
    std::vector<Shares> kept;  // from RunJob::keepFrom on, in step order; a settled run's are moot
};

class RunToEnd {
  public:
    // Gives `model` the job's parameters and start. The model is the run's for the settle watch's
    // replays: it must keep the parameters, and outlive this, until the run has ended.
    RunToEnd(const RunJob& job, RingModel& model);

    bool Ended() const { return ended_; }

    // After each completed step, with the populations after it. Returns true when the run ends
    // there.
    bool Stepped(const PopulationArray& after);

    // The step after the last completed one faulted with `message`: the run ends.
    void Faulted(const std::string& message);

    RunEnd& End() { return end_; }

  private:
    RunJob job_;
    const RingModel* model_;
    std::optional<SettleWatch> watch_;
    RunEnd end_;
    bool ended_ = false;
};

// Steps the job's run alone on `model` by the one-run step and leaves the model at the end's
// state. Nothing when `stop` cut it short.
std::optional<RunEnd> StepToEnd(const RunJob& job, RingModel& model, const std::atomic<bool>& stop);

// A worker's runs: each row's job, and the row made from its run's end on `model` (the run's
// parameters, standing at the end's state), or nothing when `stop` cut it short.
template <class Row>
struct RunRows {
    std::function<RunJob(std::uint64_t row)> job;
    std::function<std::optional<Row>(std::uint64_t row, RunEnd&& end, RingModel& model)> finish;
};

// The rows' runs in the lanes of a batch, each worker claiming rows as its lanes free up: `claim`
// (RowClaims::Claim), `job` as above, and `ended` with a row's end on its model, or none when the
// row was stopped; `ended` returns false when the worker is to stop.
struct LaneRows {
    std::function<std::optional<std::uint64_t>(bool wait)> claim;
    std::function<RunJob(std::uint64_t row)> job;
    std::function<bool(std::uint64_t row, std::optional<RunEnd>&& end, RingModel& model)> ended;
};
void RunInLanes(const LaneRows& rows, const std::atomic<bool>& stop);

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
