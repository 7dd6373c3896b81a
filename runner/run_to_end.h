#pragma once
// One run followed through the states its steps give until it ends: settled, faulted or at its
// last step.
//
// Sweeps, scans and censuses start many runs that do not depend on each other and want the same of
// each: how it ended, the state after its last completed step, where it settled with its visible
// period, and for a scan the last states of a run that does not settle. RunToEnd follows one run
// whoever steps it: StepToEnd steps a run alone on a ring model, RunInLanes (runner/lane_runs.h)
// eight runs at a time side by side. Both give the same bits: every lane steps as the one-run step
// does, and a faulted lane keeps the state from before its fault.

#include <atomic>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/model_params.h"
#include "model/ring_model.h"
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

    // The step after the last completed one faulted with `message`: the run ends. `before`: the
    // state before that step, when Stepped has not seen it.
    void Faulted(const std::string& message);
    void Faulted(const std::string& message, const PopulationArray& before);

    // Where a batch may watch the run for settling in its stead (RingBatch::Load): up to this
    // step, no state needs to be seen by Stepped. 0 when none may be left unseen.
    std::int64_t WatchEnd() const;

    // After `steps` steps that the batch's watch saw instead.
    void SteppedUnseen(std::int64_t steps) { end_.stepsDone += steps; }

    // Goes on from the batch's watch, which stands before the step just taken; Stepped is then
    // called with that step's state.
    void TakeWatch(SettleDetector&& watch);

    RunEnd& End() { return end_; }

  private:
    RunJob job_;
    const RingModel* model_;
    // Made by the first Stepped, unless a batch's watch is taken first: a batch watches nearly
    // every run it steps, and a watch made and dropped for each run costs more than a short
    // run's steps.
    std::optional<SettleWatch> watch_;
    RunEnd end_;
    bool ended_ = false;
};

// Steps the job's run alone on `model` by the one-run step and leaves the model at the end's
// state. Nothing when `stop` cut it short.
std::optional<RunEnd> StepToEnd(const RunJob& job, RingModel& model, const std::atomic<bool>& stop);

}  // namespace orlimar
