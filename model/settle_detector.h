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
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "model/cell.h"

namespace orlimar {

// Bit-for-bit equality of two states.
bool SameBits(std::span<const double, CellCount> a, std::span<const double, CellCount> b);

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

class LaneSettleWatch;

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
    bool Observe(std::span<const double, CellCount> after);

    // The steps observed so far.
    std::int64_t Steps() const { return marks_.step; }

    // Once Observe returned true: the first repeat and the period. A cycle of up to RecentSteps
    // steps needs no stepping; a longer one steps `step` a few periods plus about a sixteenth of
    // the steps observed.
    Settlement Locate(const StepFunction& step) const;

  private:
    friend class LaneSettleWatch;

    struct Checkpoint {
        std::int64_t step;
        PopulationArray state;
    };

    // All the detector knows of a run but its recent states themselves, which the lanes' watch
    // keeps where its batch keeps them. The states are handed in by functions that make them
    // only when they are needed: `state()` the state after the next step, `sameAt(s)` whether it
    // equals the state after step s.
    struct Marks {
        explicit Marks(const PopulationArray& start);

        // When the state after the next step repeats a recent one, how many steps back.
        template <class SameAt>
        std::optional<std::int64_t> RecentRepeat(std::uint32_t print, const SameAt& sameAt) const;
        // Whether it repeats Brent's reference state.
        template <class State>
        bool RepeatsReference(std::uint32_t print, const State& state) const;
        // Records the next step, which closed no cycle.
        template <class State>
        void Record(std::uint32_t print, const State& state);

        std::int64_t step = 0;  // the steps observed
        // The fingerprints of the states after the last RecentSteps steps, at step % RecentSteps.
        std::array<std::uint32_t, RecentSteps> recentPrints{};
        // How many of the recent fingerprints fall in each bucket (fingerprint modulo the bucket
        // count): a step whose bucket is empty repeats no recent state, at the cost of one
        // look-up.
        static constexpr std::uint32_t kPrintBuckets = 4096;
        std::array<std::uint8_t, kPrintBuckets> printCounts{};
        static_assert(RecentSteps <= UINT8_MAX);
        // Brent's reference state: compared with every later state until `power` steps have
        // passed, then replaced by the current one with twice the reach.
        PopulationArray reference;
        std::uint32_t referencePrint = 0;
        std::int64_t referenceStep = 0;
        std::int64_t power = 1;
        // States after steps 0, spacing, 2 * spacing, ...: at most a fixed number, thinned to
        // every other one (and the spacing doubled) when full.
        std::vector<Checkpoint> checkpoints;
        std::int64_t spacing = 1;
        std::int64_t nextCheckpoint = 1;
    };

    // A detector taking over from the lanes' watch: `recent` holds the states after the last
    // RecentSteps steps at step % RecentSteps.
    SettleDetector(Marks&& marks, const std::array<PopulationArray, RecentSteps>& recent);

    Marks marks_;
    std::optional<Settlement> settled_;  // known without stepping
    std::int64_t brentPeriod_ = 0;       // non-zero once Brent's method saw a cycle
    // The states after the last RecentSteps steps, at index step % RecentSteps.
    std::array<PopulationArray, RecentSteps> recent_{};
};

// The settle watch of eight runs stepped side by side (model/ring_batch.h), each watched exactly
// as a SettleDetector would watch it, with the lanes' recent states kept where the batch keeps
// its populations: [cell][lane], one layout per step. Eight fingerprints are made at once from
// that layout, and a lane's 24 shares are read in run order only when a fingerprint matches, for
// the few states the watch keeps (Brent's reference, checkpoints), and when its watch ends.
//
// A lane's watch ends at the step that closes a cycle, at a step given when it started, or when
// the batch asks; it is then handed on as a SettleDetector standing before that step, which the
// run's own watch goes on with (observing that step's state itself, so that it locates the cycle
// as it would have alone).
class LaneSettleWatch {
  public:
    static constexpr int LaneCount = 8;
    using LaneValues = double[CellCount][LaneCount];

    // A lane's 24 values, in cell order.
    static PopulationArray Column(const LaneValues& values, int lane);

    LaneSettleWatch();
    ~LaneSettleWatch();
    LaneSettleWatch(const LaneSettleWatch&) = delete;
    LaneSettleWatch& operator=(const LaneSettleWatch&) = delete;

    // The lanes' populations now: the newest of the recent states.
    LaneValues& Now() { return states_[now_].values; }
    const LaneValues& Now() const { return states_[now_].values; }
    // Where the next step's populations go, over the oldest recent state.
    LaneValues& Next() { return states_[NextSlot()].values; }
    // The next step's populations become those of now.
    void Advance() { now_ = NextSlot(); }

    // Watches `lane` from its populations now, its run's state after step 0, up to its step
    // `end` (at least 1): the watch ends before it observes that step.
    void Start(int lane, std::int64_t end);
    void Stop(int lane);
    bool Watching(int lane) const { return marks_[static_cast<std::size_t>(lane)].has_value(); }

    // After Advance, the step just taken by the lanes in `lanes` (bit `lane` each), all watched.
    // Returns the lanes whose watch ends with it -- it closes a cycle, or it is the watch's end
    // step --, their watches left as before that step.
    unsigned Observe(unsigned lanes);

    // The lane's watch as a one-run detector, as it stood before the step now (the one whose
    // Observe ended it, or that has not been observed yet); the lane is no longer watched.
    SettleDetector Release(int lane);

  private:
    // One step's populations; one more than the detector's recent states, as the state now is
    // kept beside them.
    struct alignas(64) Slot {
        LaneValues values;
    };
    static constexpr std::size_t kSlots = SettleDetector::RecentSteps + 1;

    std::size_t NextSlot() const { return now_ + 1 == kSlots ? 0 : now_ + 1; }
    // Where a watched lane's state after `step` is (for the last RecentSteps steps and now).
    std::size_t SlotOf(int lane, std::int64_t step) const;

    std::unique_ptr<Slot[]> states_;
    std::size_t now_ = 0;
    std::array<std::optional<SettleDetector::Marks>, LaneCount> marks_;
    std::array<std::size_t, LaneCount> startSlot_{};  // where the state after step 0 went
    std::array<std::int64_t, LaneCount> end_{};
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
