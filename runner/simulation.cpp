/*
 * Puts a model into its starting state, reporting a fault there as a result of step 0, and steps
 * bare population arrays through a model. SettleWatch builds on that stepping: when its detector
 * recognises a state, it replays steps on its own copy of the model. The run being watched is
 * never moved by the replays.
 */
#include "runner/simulation.h"

#include <algorithm>
#include <utility>

namespace orlimar {

void StartPopulation(RingModel& model, const StartFrom& start) {
    if (start.shares) {
        model.SetupFromShares(*start.shares);
    } else {
        SeededSource source(start.seed);
        model.DrawRandomPopulation(source);
    }
}

std::optional<StepFault> PrepareModel(RingModel& model, const ModelParams& params,
                                      const StartFrom& start) {
    model.SetParams(params);
    try {
        StartPopulation(model, start);
    } catch (const FloatingPointFault& fault) {
        return StepFault{0, fault.what()};
    }
    return std::nullopt;
}

void StepState(RingModel& model, bool literal, PopulationArray& state) {
    model.SetPopulations(state);
    if (literal) {
        model.SimStepLiteral();
    } else {
        model.SimStep();
    }
    state = model.Populations();
}

SettleWatch::SettleWatch(const PopulationArray& start, bool literal, double periodTolerance)
    : detector_(start), literal_(literal), periodTolerance_(periodTolerance) {}

SettleWatch::SettleWatch(SettleDetector&& detector, bool literal, double periodTolerance)
    : detector_(std::move(detector)), literal_(literal), periodTolerance_(periodTolerance) {}

bool SettleWatch::AfterStep(std::span<const double, CellCount> after, const RingModel& run) {
    if (!detector_.Observe(after)) {
        return false;
    }
    // The run's own state in this copy does not matter, since StepState overwrites the populations
    // before stepping; only the parameters count.
    RingModel replay = run;
    const auto step = [&](PopulationArray& state) { StepState(replay, literal_, state); };
    settled_ = detector_.Locate(step);
    // Every state from the first repeat on lies on the cycle, the current one included.
    PopulationArray onCycle;
    std::ranges::copy(after, onCycle.begin());
    // Locate must have come first, as its period is used here. The namespace is spelled out
    // because the member VisiblePeriod hides the free function.
    visiblePeriod_ = orlimar::VisiblePeriod(onCycle, settled_->period, periodTolerance_, step);
    return true;
}

}  // namespace orlimar
