#pragma once
// Where a run goes after a change made by hand: back onto the cycle it had settled on (and after
// how many steps), onto another one (its period, visible period and clusters), or nowhere yet.
//
// The populations are the model's whole state, so the answer is found ahead of the run by stepping
// copies of its model: the run itself, stepped on, does exactly the same unless changed again.

#include <cstdint>
#include <string>

#include "model/ring_model.h"

namespace orlimar {

struct PerturbationOutcome {
    enum class Kind { SameCycle, OtherCycle, NotSettled, Fault };
    bool wasSettled = false;  // the state before the change lay on a cycle
    Kind kind = Kind::NotSettled;
    std::int64_t steps = 0;  // after the change: to reach the cycle, or of the faulting step
    std::int64_t period = 0;
    std::int64_t visiblePeriod = 0;
    int clusters = 0;  // the most in any state of the cycle
    std::string faultMessage;
};

// The steps looked ahead, at most, from either state.
inline constexpr std::int64_t PerturbationLookAhead = 100000;

// `run`: the model just after the change; `before`: its populations just before it.
PerturbationOutcome FollowPerturbation(const RingModel& run, const PopulationArray& before,
                                       double periodTolerance,
                                       std::int64_t lookAhead = PerturbationLookAhead);

// "Step 3000: p5 is 0.1 now; the run is back on its cycle after 412 steps", and so on.
std::string PerturbationOutcomeText(std::int64_t step, int cell, const std::string& value,
                                    const PerturbationOutcome& outcome);

}  // namespace orlimar
