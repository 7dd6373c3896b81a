#pragma once
// Up to eight independent runs of the ring model stepped side by side, one run per lane.
//
// Each lane holds a run: its parameters and its populations, the whole state a step starts from.
// Every step of a lane gives the bits the literal step (RingModel::SimStepLiteral) gives that run,
// whatever the other lanes hold, and a lane faults exactly where the literal step would. Lanes are
// loaded and emptied one by one, so a caller keeps the batch full by giving a lane whose run has
// ended the next run.
//
// Standard C++ only.

#include <array>
#include <cstdint>
#include <optional>

#include "model/cell.h"
#include "model/fp_fault.h"
#include "model/model_params.h"
#include "model/ring_model.h"

namespace orlimar {

class RingBatch {
  public:
    static constexpr int LaneCount = 8;

    RingBatch();

    // Puts a run into `lane` (0 .. LaneCount - 1): its parameters and the populations after its
    // last step (or its setup). Clears the lane's fault.
    void Load(int lane, const ModelParams& params, const PopulationArray& populations);

    // Empties `lane`: Step leaves it alone until it is loaded again.
    void Unload(int lane);

    bool Loaded(int lane) const;

    // One step of every loaded lane that has not faulted. A lane whose step faults keeps the
    // populations it had before that step and the fault's kind, and is not stepped again until it
    // is loaded anew. Returns the lanes that faulted in this step, bit `lane` for each.
    unsigned Step();

    // The fault of the lane's last step, if it faulted.
    std::optional<FpFaultKind> Fault(int lane) const;

    // The lane's populations: after its last step, or from before the step that faulted.
    PopulationArray Populations(int lane) const;

  private:
    std::array<RingModel, LaneCount> runs_;
    std::array<bool, LaneCount> loaded_{};
    std::array<std::optional<FpFaultKind>, LaneCount> faults_{};
};

}  // namespace orlimar
