#include "runner/simulation.h"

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

SettleWatch::SettleWatch(const RingModel& model, bool literal)
    : detector_(model.Populations()), literal_(literal) {}

bool SettleWatch::AfterStep(const RingModel& model) {
    if (!detector_.Observe(model.Populations())) {
        return false;
    }
    // The populations are the whole state, so a copy of the model set to any of them steps on
    // exactly as the run did.
    RingModel replay = model;
    settled_ = detector_.Locate([&](PopulationArray& state) {
        for (std::size_t i = 0; i < state.size(); ++i) {
            replay.Cells[i].Population = state[i];
        }
        if (literal_) {
            replay.SimStepLiteral();
        } else {
            replay.SimStep();
        }
        state = replay.Populations();
    });
    return true;
}

}  // namespace orlimar
