/*
 * Watches the state after each step of one run, or of up to eight side by side, until a bit
 * pattern recurs. Each new state is reduced to a 32-bit print, which is tested against the recent
 * prints and the reference; only a state that repeats neither is recorded, because recording
 * overwrites the oldest entry. The one-run detector and the lane watch share this bookkeeping and
 * differ in where they keep the recent states. A lane whose watch ends is released as a one-run
 * detector, which can then be given the closing step and asked for the cycle's start.
 */
#include "model/settle_detector.h"
#include "model/multiversion.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "model/vector_lanes.h"

namespace orlimar {

namespace {

constexpr std::size_t kMaxCheckpoints = 64;

// 32 bits that differ between nearly all states, including states that only swap cells: the
// sum of each value's bits rotated by an amount of its own. A sum of integers is the same in any
// order, so the cells are taken W at a time in vectors: the state was just written that wide.
template <int W>
[[gnu::always_inline]] inline std::uint32_t FingerprintOf(const double* state) {
    using Words = typename VectorOf<W>::Words;
    Words sum = {};
    for (int first = 0; first < CellCount; first += W) {
        Words bits;
        std::memcpy(&bits, &state[first], sizeof bits);
        Words by;
        // As 5 is odd, the 24 amounts are all different: cell 12 turns by 60, cell 13 by 65 % 64 =
        // 1. Swapping two unequal values therefore normally changes the sum.
        for (int k = 0; k < W; ++k) {
            by[k] = static_cast<std::uint64_t>((first + k) * 5 % 64);
        }
        // A rotation by 0 shifts right by 0, not by 64.
        sum += (bits << by) | (bits >> ((64 - by) & 63));
    }
    std::uint64_t total = 0;
    for (int k = 0; k < W; ++k) {
        total += sum[k];
    }
    // LanePrintsOf must use the same rotations, multiplier and shift: a released detector compares
    // prints made there with prints made here.
    return static_cast<std::uint32_t>((total * 0x9E3779B97F4A7C15u) >> 32);
}

using FingerprintFunction = std::uint32_t (*)(const double*);

ORLIMAR_BUILD_512 std::uint32_t Fingerprint512(const double* state) {
    return FingerprintOf<8>(state);
}
ORLIMAR_BUILD_256 std::uint32_t Fingerprint256(const double* state) {
    return FingerprintOf<4>(state);
}
std::uint32_t Fingerprint128(const double* state) {
    return FingerprintOf<2>(state);
}

std::uint32_t Fingerprint(std::span<const double, CellCount> state) {
    // Chosen once, at the first call. The width must not affect the result, which holds because
    // the additions wrap and can be regrouped freely.
    static const FingerprintFunction fingerprint =
        ForThisProcessor(Fingerprint512, Fingerprint256, Fingerprint128);
    return fingerprint(state.data());
}

// Whether any of the recent fingerprints is `print`. Branch-free, so that the scan vectorises.
ORLIMAR_CLONES("avx2", "default")
bool AnyEqual(const std::array<std::uint32_t, SettleDetector::RecentSteps>& prints,
              std::uint32_t print) {
    std::uint32_t matches = 0;
    for (const std::uint32_t recent : prints) {
        matches |= recent == print ? 1u : 0u;
    }
    return matches != 0;
}

// Fingerprint of each of the eight lanes' states, [cell][lane], side by side: the same sums of
// rotated bits, eight at a time in vectors W wide.
template <int W>
[[gnu::always_inline]] inline void LanePrintsOf(const LaneSettleWatch::LaneValues& values,
                                                std::uint32_t* prints) {
    using Words = typename VectorOf<W>::Words;
    for (int first = 0; first < LaneSettleWatch::LaneCount; first += W) {
        Words sum = {};
#pragma GCC unroll 24
        for (int i = 0; i < CellCount; ++i) {
            Words bits;
            std::memcpy(&bits, &values[i][first], sizeof bits);
            // Here a vector holds one cell of several runs, so the whole vector turns by one
            // amount, and the sums stay apart, one per lane.
            const int by = (i * 5) % 64;
            sum += by == 0 ? bits : (bits << by) | (bits >> (64 - by));
        }
        const Words mixed = (sum * 0x9E3779B97F4A7C15u) >> 32;
        for (int k = 0; k < W; ++k) {
            prints[first + k] = static_cast<std::uint32_t>(mixed[k]);
        }
    }
}

using LanePrintsFunction = void (*)(const LaneSettleWatch::LaneValues&, std::uint32_t*);

ORLIMAR_BUILD_512 void LanePrints512(const LaneSettleWatch::LaneValues& values,
                                     std::uint32_t* prints) {
    LanePrintsOf<8>(values, prints);
}
ORLIMAR_BUILD_256 void LanePrints256(const LaneSettleWatch::LaneValues& values,
                                     std::uint32_t* prints) {
    LanePrintsOf<4>(values, prints);
}
void LanePrints128(const LaneSettleWatch::LaneValues& values, std::uint32_t* prints) {
    LanePrintsOf<2>(values, prints);
}

bool SameColumn(const LaneSettleWatch::LaneValues& a, const LaneSettleWatch::LaneValues& b,
                int lane) {
    bool same = true;
    for (int i = 0; i < CellCount; ++i) {
        // Comparing bits keeps 0 and -0 apart and lets a NaN match its own pattern, neither of
        // which == on doubles would do.
        same = same &&
               std::bit_cast<std::uint64_t>(a[i][lane]) == std::bit_cast<std::uint64_t>(b[i][lane]);
    }
    return same;
}

}  // namespace

bool SameBits(std::span<const double, CellCount> a, std::span<const double, CellCount> b) {
    return std::memcmp(a.data(), b.data(), a.size_bytes()) == 0;
}

bool CloseStates(const PopulationArray& state, const PopulationArray& later, double tolerance) {
    double largest = 0.0;
    for (const double share : state) {
        largest = std::max(largest, std::fabs(share));
    }
    const double allowed = tolerance * largest;
    for (std::size_t i = 0; i < state.size(); ++i) {
        // Written as a negated <= so that a NaN difference, for which every comparison is false,
        // counts as not close.
        if (!(std::fabs(later[i] - state[i]) <= allowed)) {
            return false;
        }
    }
    return true;
}

std::int64_t VisiblePeriod(const PopulationArray& onCycle, std::int64_t period, double tolerance,
                           const SettleDetector::StepFunction& step) {
    // Divisors are tried in ascending order, so the first that passes is the smallest. For a
    // period of 6 these are 1, 2 and 3; if all fail, the period itself is returned.
    for (std::int64_t divisor = 1; divisor < period; ++divisor) {
        if (period % divisor != 0) {
            continue;
        }
        PopulationArray here = onCycle;
        PopulationArray ahead = onCycle;
        for (std::int64_t i = 0; i < divisor; ++i) {
            step(ahead);
        }
        bool close = CloseStates(here, ahead, tolerance);
        // With the comparison above this checks all `period` states of the cycle. Both states move
        // together, so `ahead` stays `divisor` steps in front.
        for (std::int64_t i = 1; i < period && close; ++i) {
            step(here);
            step(ahead);
            close = CloseStates(here, ahead, tolerance);
        }
        if (close) {
            return divisor;
        }
    }
    return period;
}

SettleDetector::Marks::Marks(const PopulationArray& start)
    : reference(start), referencePrint(Fingerprint(start)) {
    // Slots no step has reached yet hold the start's print, and its bucket counts all 128 of them.
    // Record can then take one print out for each it puts in without a count dropping below zero.
    recentPrints.fill(referencePrint);
    printCounts[referencePrint % kPrintBuckets] = RecentSteps;
    checkpoints.reserve(kMaxCheckpoints);
    checkpoints.push_back({0, start});
}

template <class SameAt>
std::optional<std::int64_t> SettleDetector::Marks::RecentRepeat(std::uint32_t print,
                                                                const SameAt& sameAt) const {
    // Before the first repeat all states differ, so at most one recent state can match. An empty
    // bucket rules out most states at once; the scan rules out nearly all the others.
    if (printCounts[print % kPrintBuckets] == 0 || !AnyEqual(recentPrints, print)) {
        return std::nullopt;
    }
    const std::int64_t next = step + 1;
    // Keeps the search off slots that only hold the initial fill. For step 3 it looks back at most
    // 3 steps, to step 0; for step 200 it looks back 128, to step 72.
    const std::int64_t held = std::min(next, RecentSteps);
    for (std::int64_t back = 1; back <= held; ++back) {
        const auto slot = static_cast<std::size_t>((next - back) % RecentSteps);
        // Equal prints can be a coincidence, so the states themselves decide, and the search goes
        // on after a false match. The oldest candidate shares its slot with the step being tested,
        // so this must run before Record.
        if (recentPrints[slot] == print && sameAt(next - back)) {
            return back;
        }
    }
    return std::nullopt;
}

template <class State>
bool SettleDetector::Marks::RepeatsReference(std::uint32_t print, const State& state) const {
    return print == referencePrint && SameBits(state(), reference);
}

template <class State>
void SettleDetector::Marks::Record(std::uint32_t print, const State& state) {
    ++step;
    // The reference moves at steps 1, 3, 7, 15 and so on, its reach doubling each time. Sooner or
    // later it lies on the cycle with a reach of at least one period, however long the cycle is.
    if (step - referenceStep == power) {
        reference = state();
        referencePrint = print;
        referenceStep = step;
        power *= 2;
    }
    if (step == nextCheckpoint) {
        checkpoints.push_back({step, state()});
        if (checkpoints.size() == kMaxCheckpoints) {
            // Every other one stays: the steps that are multiples of the doubled spacing.
            std::size_t kept = 0;
            for (std::size_t i = 0; i < checkpoints.size(); i += 2) {
                checkpoints[kept++] = checkpoints[i];
            }
            checkpoints.resize(kept);
            spacing *= 2;
        }
        // At the cap with spacing 1 the entries are steps 0 to 63; thinning keeps 0, 2, ..., 62,
        // the spacing becomes 2 and the next entry is due at step 64.
        nextCheckpoint = checkpoints.back().step + spacing;
    }
    const auto slot = static_cast<std::size_t>(step % RecentSteps);
    // The outgoing print leaves its bucket before the slot is overwritten, as afterwards its
    // bucket could no longer be found.
    --printCounts[recentPrints[slot] % kPrintBuckets];
    ++printCounts[print % kPrintBuckets];
    recentPrints[slot] = print;
}

SettleDetector::SettleDetector(const PopulationArray& start) : marks_(start) {
    recent_[0] = start;
}

SettleDetector::SettleDetector(Marks&& marks,
                               const std::array<PopulationArray, RecentSteps>& recent)
    : marks_(std::move(marks)), recent_(recent) {}

bool SettleDetector::Observe(std::span<const double, CellCount> after) {
    if (settled_ || brentPeriod_ != 0) {
        throw std::logic_error("the run has settled already");
    }
    const std::uint32_t print = Fingerprint(after);
    const auto sameAt = [&](std::int64_t step) {
        return SameBits(recent_[static_cast<std::size_t>(step % RecentSteps)], after);
    };
    const auto state = [&] {
        PopulationArray copy;
        std::ranges::copy(after, copy.begin());
        return copy;
    };
    if (const std::optional<std::int64_t> back = marks_.RecentRepeat(print, sameAt)) {
        // The closing step is counted but not recorded, so that the step count names the first
        // repeat itself.
        ++marks_.step;
        settled_ = Settlement{marks_.step, *back};
        return true;
    }
    if (marks_.RepeatsReference(print, state)) {
        ++marks_.step;
        // Every state since the reference was compared with it, so the first match lies exactly
        // one period on, not a multiple of it.
        brentPeriod_ = marks_.step - marks_.referenceStep;
        return true;
    }
    marks_.Record(print, state);
    // Record has already advanced the step, so this is the new state's slot. Copying any earlier
    // would destroy the state 128 steps back that sameAt may need.
    std::ranges::copy(after, recent_[static_cast<std::size_t>(marks_.step % RecentSteps)].begin());
    return false;
}

Settlement SettleDetector::Locate(const StepFunction& step) const {
    if (settled_) {
        return *settled_;
    }
    if (brentPeriod_ == 0) {
        throw std::logic_error("the run has not settled");
    }
    const std::int64_t period = brentPeriod_;
    // The cycle starts at or before the reference state, which lies on it. Being on the cycle
    // is monotone in the step, so a binary search over the checkpoints up to the reference finds
    // the last one before the cycle; from there the state one period ahead is stepped along
    // until the two meet, at the cycle's start.
    std::size_t candidates = 0;
    // At least one candidate is found, since the checkpoint of step 0 survives every thinning.
    while (candidates < marks_.checkpoints.size() &&
           marks_.checkpoints[candidates].step <= marks_.referenceStep) {
        ++candidates;
    }
    const auto ahead = [&](PopulationArray state) {
        for (std::int64_t i = 0; i < period; ++i) {
            step(state);
        }
        return state;
    };
    std::size_t low = 0;
    std::size_t high = candidates;
    std::size_t before = 0;
    PopulationArray hare{};
    // Checkpoints below `low` are known to lie before the cycle, those from `high` on to lie on
    // it. `before` ends up as low - 1, and its state one period ahead is kept to save stepping it
    // again.
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        const PopulationArray later = ahead(marks_.checkpoints[middle].state);
        if (SameBits(later, marks_.checkpoints[middle].state)) {
            high = middle;
        } else {
            low = middle + 1;
            before = middle;
            hare = later;
        }
    }
    if (low == 0) {
        return {period, period};  // the very first state is on the cycle
    }
    PopulationArray tortoise = marks_.checkpoints[before].state;
    std::int64_t start = marks_.checkpoints[before].step;
    // For a cycle of period 300 starting at step 700, with checkpoints 32 apart, the walk begins
    // at steps 672 and 972. The states meet after 28 steps, so `start` is 700 and the first repeat
    // is step 1000.
    while (!SameBits(tortoise, hare)) {
        step(tortoise);
        step(hare);
        ++start;
    }
    return {start + period, period};
}

PopulationArray LaneSettleWatch::Column(const LaneValues& values, int lane) {
    PopulationArray column;
    for (int i = 0; i < CellCount; ++i) {
        column[static_cast<std::size_t>(i)] = values[i][lane];
    }
    return column;
}

LaneSettleWatch::LaneSettleWatch() : states_(std::make_unique<Slot[]>(kSlots)) {}

LaneSettleWatch::~LaneSettleWatch() = default;

std::size_t LaneSettleWatch::SlotOf(int lane, std::int64_t step) const {
    const auto l = static_cast<std::size_t>(lane);
    // Steps count from the lane's own start, slots around the shared ring of 129: a lane started
    // in slot 100 has its step 50 in slot 150 % 129 = 21. This holds only while a watched lane
    // takes one step per Advance.
    return static_cast<std::size_t>((static_cast<std::int64_t>(startSlot_[l]) + step) %
                                    static_cast<std::int64_t>(kSlots));
}

void LaneSettleWatch::Start(int lane, std::int64_t end) {
    const auto l = static_cast<std::size_t>(lane);
    // Replaces any earlier watch of the lane; a lane number out of range throws here, before the
    // other arrays are written.
    marks_.at(l).emplace(Column(Now(), lane));
    startSlot_[l] = now_;
    end_[l] = end;
}

void LaneSettleWatch::Stop(int lane) {
    marks_.at(static_cast<std::size_t>(lane)).reset();
}

unsigned LaneSettleWatch::Observe(unsigned lanes) {
    alignas(64) std::uint32_t prints[LaneCount];
    static const LanePrintsFunction lanePrints =
        ForThisProcessor(LanePrints512, LanePrints256, LanePrints128);
    lanePrints(Now(), prints);
    unsigned ended = 0;
    for (int lane = 0; lane < LaneCount; ++lane) {
        if ((lanes >> lane & 1u) == 0) {
            continue;
        }
        const auto l = static_cast<std::size_t>(lane);
        // Every lane named in `lanes` must have been started, as the optional is dereferenced
        // without a test. Prints are made for all eight lanes, but those of the others are
        // ignored.
        SettleDetector::Marks& marks = *marks_[l];
        const std::uint32_t print = prints[l];
        const auto sameAt = [&](std::int64_t step) {
            return SameColumn(Now(), states_[SlotOf(lane, step)].values, lane);
        };
        const auto state = [&] { return Column(Now(), lane); };
        // marks.step is still the previous step. With an end of 1000 the watch records step 999
        // and ends when step 1000 is the state now.
        if (marks.step + 1 >= end_[l] || marks.RecentRepeat(print, sameAt) ||
            marks.RepeatsReference(print, state)) {
            ended |= 1u << lane;
        } else {
            marks.Record(print, state);
        }
    }
    return ended;
}

SettleDetector LaneSettleWatch::Release(int lane) {
    const auto l = static_cast<std::size_t>(lane);
    SettleDetector::Marks marks = std::move(*marks_.at(l));
    marks_[l].reset();
    std::array<PopulationArray, SettleDetector::RecentSteps> recent{};
    // With 200 steps recorded this copies steps 73 to 200; with fewer than 128 it begins at step 0
    // and the remaining entries stay zero, which RecentRepeat never reaches. When Observe has just
    // ended the watch, call this before the lanes write another step: step 202 would go over step
    // 73, as they are 129 slots apart.
    for (std::int64_t step =
             std::max<std::int64_t>(0, marks.step - SettleDetector::RecentSteps + 1);
         step <= marks.step; ++step) {
        recent[static_cast<std::size_t>(step % SettleDetector::RecentSteps)] =
            Column(states_[SlotOf(lane, step)].values, lane);
    }
    return SettleDetector(std::move(marks), recent);
}

}  // namespace orlimar
