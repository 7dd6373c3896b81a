/*
 * Keeps the books of one run while someone else steps it: the constructor prepares the model, then
 * each step is reported through Stepped or Faulted until the run has ended. StepToEnd is such a
 * stepper for a single run, and moves the gathered end out when done.
 */
#include "runner/run_to_end.h"

#include <algorithm>
#include <utility>

#include "model/fp_fault.h"

namespace orlimar {

RunToEnd::RunToEnd(const RunJob& job, RingModel& model) : job_(job), model_(&model) {
    end_.fault = PrepareModel(model, job.params, job.start);
    end_.state = job.start.shares.value_or(model.Populations());
    if (end_.fault) {
        ended_ = true;
        return;
    }
    if (job.keepFrom == 0) {
        end_.kept.push_back(end_.state);
    }
    // With no steps asked for, the run ends at its start, before any stepping.
    ended_ = job.steps <= 0;
}

bool RunToEnd::Stepped(const PopulationArray& after) {
    if (!watch_) {
        // The first step Stepped sees is the run's first: the state is still the start's.
        watch_.emplace(end_.state, false, job_.periodTolerance);
    }
    // Overwritten only now, since a new watch above starts from the previous state.
    end_.state = after;
    const std::int64_t step = ++end_.stepsDone;
    if (!end_.settled && watch_->AfterStep(after, *model_)) {
        end_.settled = watch_->Settled();
        end_.visiblePeriod = watch_->VisiblePeriod();
        // With everyStep the run goes on, but the first settlement stands, as the watch is not
        // asked again.
        ended_ = !job_.everyStep;
    } else if (!end_.settled && step >= job_.keepFrom) {
        // With keepFrom 3 and 5 steps, an unsettled run keeps the states after steps 3, 4 and 5.
        end_.kept.push_back(after);
    }
    ended_ = ended_ || step >= job_.steps;
    return ended_;
}

void RunToEnd::Faulted(const std::string& message) {
    end_.fault = StepFault{end_.stepsDone + 1, message};
    ended_ = true;
}

void RunToEnd::Faulted(const std::string& message, const PopulationArray& before) {
    end_.state = before;
    Faulted(message);
}

std::int64_t RunToEnd::WatchEnd() const {
    return ended_ || end_.settled ? 0 : std::min(job_.keepFrom, job_.steps);
}

void RunToEnd::TakeWatch(SettleDetector&& watch) {
    watch_.emplace(std::move(watch), false, job_.periodTolerance);
}

std::optional<RunEnd> StepToEnd(const RunJob& job, RingModel& model,
                                const std::atomic<bool>& stop) {
    RunToEnd run(job, model);
    while (!run.Ended()) {
        if (stop.load(std::memory_order_relaxed)) {
            return std::nullopt;
        }
        try {
            model.SimStep();
        } catch (const FloatingPointFault& fault) {
            run.Faulted(fault.what());  // the ring is half updated: the end keeps the state before
            break;
        }
        run.Stepped(model.Populations());
    }
    // After a fault this replaces the half-updated ring with the last completed state.
    model.SetPopulations(run.End().state);
    return std::move(run.End());
}

}  // namespace orlimar
