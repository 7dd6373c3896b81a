/*
 * Predicts where a run goes after its populations are changed by hand, and puts the answer into
 * words. FollowPerturbation steps a copy of the model from two starts: the populations before the
 * change, to learn the old period, and those after it, to find where the run settles. It then
 * walks the cycles to tell whether they are one and the same and to count clusters.
 * PerturbationOutcomeText only formats the finished struct and steps nothing.
 */
#include "ui/perturbation_outcome.h"

#include <algorithm>
#include <optional>

#include "model/fp_fault.h"
#include "runner/scan.h"
#include "runner/simulation.h"

namespace orlimar {
namespace {

// Carries the visible period along with the settlement, because the watch that reports both ends
// with SettleFrom.
struct Cycle {
    Settlement settled;
    std::int64_t visiblePeriod = 0;
};

// Where the states from `start` settle within `lookAhead` steps, if they do.
std::optional<Cycle> SettleFrom(RingModel& model, const PopulationArray& start,
                                double periodTolerance, std::int64_t lookAhead) {
    // The watch gets the start state before the first step, so step counts such as CycleStart()
    // are relative to it.
    SettleWatch watch(start, false, periodTolerance);
    PopulationArray state = start;
    for (std::int64_t step = 1; step <= lookAhead; ++step) {
        StepState(model, false, state);
        if (watch.AfterStep(state, model)) {
            return Cycle{*watch.Settled(), watch.VisiblePeriod()};
        }
    }
    return std::nullopt;
}

// The period of the cycle `state` lies on, 0 when it lies on none within `lookAhead` steps (or
// its run faults).
std::int64_t CyclePeriod(RingModel& model, const PopulationArray& state, double periodTolerance,
                         std::int64_t lookAhead) {
    try {
        const std::optional<Cycle> cycle = SettleFrom(model, state, periodTolerance, lookAhead);
        // A cycle start of 0 means that `state` itself recurs. A state that reaches a cycle only
        // after, say, 12 steps was still on its way there and gives 0 like one that never settles.
        return cycle && cycle->settled.CycleStart() == 0 ? cycle->settled.period : 0;
    } catch (const FloatingPointFault&) {
        // A fault ahead of the old state says nothing about the changed run, so it only leaves
        // wasSettled false and the search from the new state goes on.
        return 0;
    }
}

PopulationArray StepFrom(RingModel& model, PopulationArray state, std::int64_t steps) {
    for (std::int64_t step = 0; step < steps; ++step) {
        StepState(model, false, state);
    }
    return state;
}

}  // namespace

PerturbationOutcome FollowPerturbation(const RingModel& run, const PopulationArray& before,
                                       double periodTolerance, std::int64_t lookAhead) {
    RingModel model = run;
    const PopulationArray after = run.Populations();
    PerturbationOutcome outcome;
    const std::int64_t oldPeriod = CyclePeriod(model, before, periodTolerance, lookAhead);
    outcome.wasSettled = oldPeriod != 0;
    try {
        const std::optional<Cycle> now = SettleFrom(model, after, periodTolerance, lookAhead);
        // The outcome returned here still has its default kind, NotSettled, with zero steps and
        // periods; only wasSettled has been filled in.
        if (!now) {
            return outcome;
        }
        // The run enters its new cycle at the cycle's first state, and stays there: it is the
        // old cycle when that state is one of the old cycle's.
        const std::int64_t entry = now->settled.CycleStart();
        PopulationArray state = StepFrom(model, after, entry);
        outcome.steps = entry;
        outcome.period = now->settled.period;
        outcome.visiblePeriod = now->visiblePeriod;
        // Stands unless the walk below finds a shared state.
        outcome.kind = PerturbationOutcome::Kind::OtherCycle;
        // Cycles of different periods cannot be the same, so the walk is skipped for them. One
        // shared state is enough, since the next state follows from the populations alone. With
        // period 3, the entry state is compared with the old state and its next two successors; a
        // match at any of them means the same cycle, entered at another point.
        if (oldPeriod == now->settled.period) {
            PopulationArray oldState = before;
            for (std::int64_t i = 0; i < oldPeriod; ++i) {
                if (SameBits(oldState, state)) {
                    outcome.kind = PerturbationOutcome::Kind::SameCycle;
                    break;
                }
                StepState(model, false, oldState);
            }
        }
        // Visits each state of the cycle once, starting at the entry state, because the cluster
        // count may change along it: counts of 2, 3 and 2 give 3.
        for (std::int64_t i = 0; i < now->settled.period; ++i) {
            outcome.clusters = std::max(outcome.clusters, ClusterCount(state));
            StepState(model, false, state);
        }
    } catch (const FloatingPointFault& fault) {
        outcome.kind = PerturbationOutcome::Kind::Fault;
        outcome.faultMessage = fault.what();
    }
    return outcome;
}

std::string PerturbationOutcomeText(std::int64_t step, int cell, const std::string& value,
                                    const PerturbationOutcome& outcome) {
    std::string text =
        "Step " + std::to_string(step) + ": p" + std::to_string(cell) + " is " + value + " now; ";
    // Left out for NotSettled, whose own sentence already says that the run does not settle.
    if (!outcome.wasSettled && outcome.kind != PerturbationOutcome::Kind::NotSettled) {
        text += "the run had not settled; ";
    }
    const std::string cycle = "period " + std::to_string(outcome.period) + ", visible period " +
                              std::to_string(outcome.visiblePeriod) + ", " +
                              std::to_string(outcome.clusters) + " clusters";
    switch (outcome.kind) {
        case PerturbationOutcome::Kind::SameCycle:
            return text + "it is back on its cycle after " + std::to_string(outcome.steps) +
                   " steps";
        case PerturbationOutcome::Kind::OtherCycle:
            return text + "it settles on another cycle after " + std::to_string(outcome.steps) +
                   " steps (" + cycle + ")";
        case PerturbationOutcome::Kind::Fault:
            return text + "a later step faults (" + outcome.faultMessage + ")";
        case PerturbationOutcome::Kind::NotSettled:
            break;
    }
    return text + "it has not settled within " + std::to_string(PerturbationLookAhead) + " steps";
}

}  // namespace orlimar
