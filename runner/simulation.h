#pragma once
// Running the ring model headless: preparing a run and stepping it with fault and stop handling.
//
// Shared by `run` and `sweep`, so that both start and advance the model the same way. The model
// itself computes everything; this only decides where the populations come from and what happens
// when a step faults or the user asks to stop.

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "model/fp_fault.h"
#include "model/ring_model.h"
#include "model/settle_detector.h"
#include "runner/settings.h"

namespace orlimar {

struct StepFault {
    std::int64_t step = 0;  // the step that failed, counted from 1; 0 for the setup
    std::string message;    // the model's message, verbatim
};

// Gives `model` the populations `start` stands for: the given shares, or the random setup of the
// seed (SeededSource). Throws FloatingPointFault when given shares are too large for a colour.
// Every front end that shows a run starts it here, so that a seed means the same everywhere.
void StartPopulation(RingModel& model, const StartFrom& start);

// Gives `model` (whose 24 cells exist) its parameters and a fresh setup. Given shares too large
// for a colour value make the setup fault; that is returned as a fault of step 0.
std::optional<StepFault> PrepareModel(RingModel& model, const ModelParams& params,
                                      const StartFrom& start);

struct StepsResult {
    std::int64_t stepsDone = 0;
    std::optional<StepFault> fault;
    bool interrupted = false;
};

// Advances the model up to `steps` times, calling afterStep(stepNumber) after each completed
// step; afterStep returns false to end the stepping there. Stops at the first floating-point
// fault (the model keeps the partial state the fault left) or as soon as `stop` is set.
template <class AfterStep>
StepsResult RunSteps(RingModel& model, std::int64_t steps, bool literal,
                     const std::atomic<bool>& stop, AfterStep&& afterStep) {
    StepsResult result;
    for (std::int64_t step = 1; step <= steps; ++step) {
        if (stop.load(std::memory_order_relaxed)) {
            result.interrupted = true;
            return result;
        }
        try {
            if (literal) {
                model.SimStepLiteral();
            } else {
                model.SimStep();
            }
        } catch (const FloatingPointFault& fault) {
            result.fault = StepFault{step, fault.what()};
            return result;
        }
        result.stepsDone = step;
        if (!afterStep(step)) {
            break;
        }
    }
    return result;
}

// Watches a run for the step at which it settles: the first step whose populations repeat those
// after an earlier step. From then on the run only cycles, so what remains need not be stepped.
// Once settled, the watch also measures the period the cycle shows to `periodTolerance`
// (VisiblePeriod), by stepping copies of a model of the run. It follows the run by its states
// alone, whatever steps it.
class SettleWatch {
  public:
    // `start`: the populations the run starts from; `literal` the step the run uses, for the
    // replays the detector needs.
    SettleWatch(const PopulationArray& start, bool literal, double periodTolerance);
    // Goes on from `detector`, which has watched the run's steps so far.
    SettleWatch(SettleDetector&& detector, bool literal, double periodTolerance);

    // After each completed step, with the populations after it: true once the run has settled;
    // then Settled() holds the exact step and period and VisiblePeriod() the visible one. `run` is
    // any model with the run's parameters, copied for the replays. Not to be called after that.
    bool AfterStep(std::span<const double, CellCount> after, const RingModel& run);

    const std::optional<Settlement>& Settled() const { return settled_; }
    std::int64_t VisiblePeriod() const { return visiblePeriod_; }

  private:
    SettleDetector detector_;
    bool literal_;
    double periodTolerance_;
    std::optional<Settlement> settled_;
    std::int64_t visiblePeriod_ = 0;
};

// Steps `state` once as `model` (any copy of the run's model) would: the populations are the
// whole state, so a copy set to any of them steps on exactly as the run did.
void StepState(RingModel& model, bool literal, PopulationArray& state);

}  // namespace orlimar
