#include "model/ring_batch.h"

#include <cstddef>

namespace orlimar {

RingBatch::RingBatch() = default;

void RingBatch::Load(int lane, const ModelParams& params, const PopulationArray& populations) {
    RingModel& run = runs_.at(static_cast<std::size_t>(lane));
    if (!(run.Params() == params)) {
        run.SetParams(params);
    }
    run.SetPopulations(populations);
    loaded_.at(static_cast<std::size_t>(lane)) = true;
    faults_.at(static_cast<std::size_t>(lane)).reset();
}

void RingBatch::Unload(int lane) {
    loaded_.at(static_cast<std::size_t>(lane)) = false;
    faults_.at(static_cast<std::size_t>(lane)).reset();
}

bool RingBatch::Loaded(int lane) const {
    return loaded_.at(static_cast<std::size_t>(lane));
}

unsigned RingBatch::Step() {
    unsigned faulted = 0;
    for (std::size_t lane = 0; lane < runs_.size(); ++lane) {
        if (!loaded_[lane] || faults_[lane]) {
            continue;
        }
        const PopulationArray before = runs_[lane].Populations();
        try {
            runs_[lane].SimStep();
        } catch (const FloatingPointFault& fault) {
            runs_[lane].SetPopulations(before);
            faults_[lane] = fault.Kind();
            faulted |= 1u << lane;
        }
    }
    return faulted;
}

std::optional<FpFaultKind> RingBatch::Fault(int lane) const {
    return faults_.at(static_cast<std::size_t>(lane));
}

PopulationArray RingBatch::Populations(int lane) const {
    return runs_.at(static_cast<std::size_t>(lane)).Populations();
}

}  // namespace orlimar
