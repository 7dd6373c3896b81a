#include "model/settle_detector.h"
#include "model/multiversion.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace orlimar {

namespace {

constexpr std::size_t kMaxCheckpoints = 64;

// 32 bits that differ between nearly all states, including states that only swap cells: the
// sum of each value's bits rotated by an amount of its own. The values are read one by one, as
// they were just written: a wider read of them would wait for the writes to complete.
std::uint32_t Fingerprint(const PopulationArray& state) {
    std::uint64_t sum = 0;
#pragma GCC unroll 24
    for (std::size_t i = 0; i < state.size(); ++i) {
        sum += std::rotl(std::bit_cast<std::uint64_t>(state[i]), static_cast<int>(i) * 5);
    }
    return static_cast<std::uint32_t>((sum * 0x9E3779B97F4A7C15u) >> 32);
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

}  // namespace

bool SameBits(const PopulationArray& a, const PopulationArray& b) {
    return std::memcmp(a.data(), b.data(), sizeof a) == 0;
}

bool CloseStates(const PopulationArray& state, const PopulationArray& later, double tolerance) {
    double largest = 0.0;
    for (const double share : state) {
        largest = std::max(largest, std::fabs(share));
    }
    const double allowed = tolerance * largest;
    for (std::size_t i = 0; i < state.size(); ++i) {
        if (!(std::fabs(later[i] - state[i]) <= allowed)) {
            return false;
        }
    }
    return true;
}

std::int64_t VisiblePeriod(const PopulationArray& onCycle, std::int64_t period, double tolerance,
                           const SettleDetector::StepFunction& step) {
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

SettleDetector::SettleDetector(const PopulationArray& start)
    : reference_(start), referencePrint_(Fingerprint(start)) {
    recentPrints_.fill(referencePrint_);
    printCounts_[referencePrint_ % kPrintBuckets] = RecentSteps;
    recent_[0] = start;
    checkpoints_.reserve(kMaxCheckpoints);
    checkpoints_.push_back({0, start});
}

bool SettleDetector::Observe(const PopulationArray& after) {
    if (settled_ || brentPeriod_ != 0) {
        throw std::logic_error("the run has settled already");
    }
    ++step_;
    const std::uint32_t print = Fingerprint(after);
    // Before the first repeat all states differ, so at most one recent state can match. An empty
    // bucket rules out most states at once; the scan rules out nearly all the others.
    if (printCounts_[print % kPrintBuckets] != 0 && AnyEqual(recentPrints_, print)) {
        const std::int64_t held = std::min(step_, RecentSteps);
        for (std::int64_t back = 1; back <= held; ++back) {
            const auto slot = static_cast<std::size_t>((step_ - back) % RecentSteps);
            if (recentPrints_[slot] == print && SameBits(recent_[slot], after)) {
                settled_ = Settlement{step_, back};
                return true;
            }
        }
    }
    if (print == referencePrint_ && SameBits(after, reference_)) {
        brentPeriod_ = step_ - referenceStep_;
        return true;
    }
    if (step_ - referenceStep_ == power_) {
        reference_ = after;
        referencePrint_ = print;
        referenceStep_ = step_;
        power_ *= 2;
    }
    if (step_ == nextCheckpoint_) {
        Keep(after);
    }
    const auto slot = static_cast<std::size_t>(step_ % RecentSteps);
    --printCounts_[recentPrints_[slot] % kPrintBuckets];
    ++printCounts_[print % kPrintBuckets];
    recentPrints_[slot] = print;
    recent_[slot] = after;
    return false;
}

void SettleDetector::Keep(const PopulationArray& state) {
    checkpoints_.push_back({step_, state});
    if (checkpoints_.size() == kMaxCheckpoints) {
        // Every other one stays: the steps that are multiples of the doubled spacing.
        std::size_t kept = 0;
        for (std::size_t i = 0; i < checkpoints_.size(); i += 2) {
            checkpoints_[kept++] = checkpoints_[i];
        }
        checkpoints_.resize(kept);
        spacing_ *= 2;
    }
    nextCheckpoint_ = checkpoints_.back().step + spacing_;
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
    while (candidates < checkpoints_.size() && checkpoints_[candidates].step <= referenceStep_) {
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
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        const PopulationArray later = ahead(checkpoints_[middle].state);
        if (SameBits(later, checkpoints_[middle].state)) {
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
    PopulationArray tortoise = checkpoints_[before].state;
    std::int64_t start = checkpoints_[before].step;
    while (!SameBits(tortoise, hare)) {
        step(tortoise);
        step(hare);
        ++start;
    }
    return {start + period, period};
}

}  // namespace orlimar
