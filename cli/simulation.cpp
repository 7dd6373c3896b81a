/*
 * Sets the parameters and fills a model from given shares or, without them, from a seed, returning
 * a floating-point fault during setup as a fault at step 0.
 */
#include "simulation.h"

namespace orlimar::cli {

std::optional<StepFault> PrepareModel(RingModel& model, const ModelParams& params,
                                      const StartFrom& start) {
    model.SetParams(params);
    try {
        if (start.shares) {
            model.SetupFromShares(*start.shares);
        } else {
            SeededSource source(start.seed);
            model.SetupPopulation(source);
        }
    } catch (const FloatingPointFault& fault) {
        return StepFault{0, fault.what()};
    }
    return std::nullopt;
}

}  // namespace orlimar::cli
