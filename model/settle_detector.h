#pragma once
// Recognising a settled run: the populations after some step repeat, bit for bit, those after an
// earlier step.
//
// The populations are the ring model's whole state -- attraction, repulsion, potential and colour
// are computed from them -- so the first repeat fixes everything that follows: when the
// populations after step S equal those after step R < S, the run cycles with period S - R for
// ever. The detector is fed the populations after every step; it keeps the last RecentSteps
// states and a few dozen older ones, however long the run:
//  - a cycle of up to RecentSteps steps (fixed points, and the short cycles that rounding in the
//    last bits produces) is recognised at the step it closes, by a fingerprint compared with the
//    recent states' fingerprints and a full comparison only when one matches;
//  - a longer cycle is recognised by Brent's method, a while after it closed; its first repeat
//    is then found exactly by stepping again from the older states kept along the way.
// Equality is of the bits: 0 and -0 differ, as they may lead to different futures.
//
// Standard C++ only.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "model/cell.h"

namespace orlimar {

// Bit-for-bit equality of two states.
bool SameBits(const PopulationArray& a, const PopulationArray& b);

// Whether `later` looks like `state`: each share within `tolerance` times the largest share of
// `state` (in magnitude, as given shares may be negative). NaN is close to nothing.
bool CloseStates(const PopulationArray& state, const PopulationArray& later, double tolerance);

struct Settlement {
    std::int64_t step = 0;  // S: the first step whose populations equal those after an earlier one
    std::int64_t period = 0;  // S - R, the length of the cycle
    // R: the step whose populations the cycle returns to; every step s >= R has the state of
    // step R + (s - R) % period.
    std::int64_t CycleStart() const { return step - period; }
    friend bool operator==(const Settlement&, const Settlement&) = default;
};

class SettleDetector {
  public:
    // Advances a state by one step, exactly as the observed run did.
    using StepFunction = std::function<void(PopulationArray&)>;

    // Cycles up to this long are known at the step they close.
    static constexpr std::int64_t RecentSteps = 128;

    // `start`: the populations after step 0, before the first step.
    explicit SettleDetector(const PopulationArray& start);

    // The populations after the next step (1, 2, ...). Returns true when they close a cycle; the
    // run has then settled, and Locate says where. Not to be called again after that.
    bool Observe(const PopulationArray& after);

    // The steps observed so far.
    std::int64_t Steps() const { return step_; }

    // Once Observe returned true: the first repeat and the period. A cycle of up to RecentSteps
    // steps needs no stepping; a longer one steps `step` a few periods plus about a sixteenth of
    // the steps observed.
    Settlement Locate(const StepFunction& step) const;

  private:
    struct Checkpoint {
        std::int64_t step;
        PopulationArray state;
    };

    void Keep(const PopulationArray& state);

    std::int64_t step_ = 0;
    std::optional<Settlement> settled_;  // known without stepping
    std::int64_t brentPeriod_ = 0;       // non-zero once Brent's method saw a cycle
    // The states after the last RecentSteps steps, at index step % RecentSteps.
    std::array<std::uint32_t, RecentSteps> recentPrints_{};
    // How many of the recent fingerprints fall in each bucket (fingerprint modulo the bucket
    // count): a step whose bucket is empty repeats no recent state, at the cost of one look-up.
    static constexpr std::uint32_t kPrintBuckets = 4096;
    std::array<std::uint8_t, kPrintBuckets> printCounts_{};
    static_assert(RecentSteps <= UINT8_MAX);
    std::array<PopulationArray, RecentSteps> recent_{};
    // Brent's reference state: compared with every later state until `power_` steps have passed,
    // then replaced by the current one with twice the reach.
    PopulationArray reference_;
    std::uint32_t referencePrint_ = 0;
    std::int64_t referenceStep_ = 0;
    std::int64_t power_ = 1;
    // States after steps 0, spacing, 2 * spacing, ...: at most a fixed number, thinned to every
    // other one (and the spacing doubled) when full.
    std::vector<Checkpoint> checkpoints_;
    std::int64_t spacing_ = 1;
    std::int64_t nextCheckpoint_ = 1;
};

// The period a cycle shows: the smallest divisor p of its exact `period` such that every state
// of the cycle is close (CloseStates) to the state p steps later. A fixed point whose last bits
// cycle has visible period 1, a 2-cycle whose last bits take 36 steps to repeat has 2. `onCycle`
// is any state of the cycle and `step` advances a state exactly as the run did; the cycle is
// walked again for each divisor tried, without keeping its states, so a long cycle costs steps,
// not memory, and a divisor that fails usually fails at its first states.
std::int64_t VisiblePeriod(const PopulationArray& onCycle, std::int64_t period, double tolerance,
                           const SettleDetector::StepFunction& step);

}  // namespace orlimar
