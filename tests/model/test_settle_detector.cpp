// The settle detector on scripted runs whose first repeat is known: states numbered 0, 1, 2, ...
// that run into a cycle, so every tail length and period can be tried cheaply.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

#include "model/settle_detector.h"

namespace orlimar {
namespace {

// A run whose states after step s are numbered s until `tail + period`, after which it returns
// to state number `tail`: the first repeat is step tail + period.
struct ScriptedRun {
    std::int64_t tail;
    std::int64_t period;

    static PopulationArray State(std::int64_t number) {
        PopulationArray state{};
        state[0] = 1.0;  // no state is all zeros, as an empty slot would be
        state[5] = static_cast<double>(number);
        return state;
    }
    void Step(PopulationArray& state) const {
        const auto next = static_cast<std::int64_t>(state[5]) + 1;
        state = State(next == tail + period ? tail : next);
    }
};

std::ostream& operator<<(std::ostream& out, const ScriptedRun& run) {
    return out << "tail " << run.tail << ", period " << run.period;
}

// Feeds the run to a detector until it sees a cycle; nothing when it sees none in `limit` steps.
std::optional<Settlement> Watch(const ScriptedRun& run, std::int64_t limit,
                                std::int64_t* replayed = nullptr) {
    PopulationArray state = ScriptedRun::State(0);
    SettleDetector detector(state);
    for (std::int64_t step = 1; step <= limit; ++step) {
        run.Step(state);
        if (detector.Observe(state)) {
            std::int64_t steps = 0;
            const Settlement found = detector.Locate([&](PopulationArray& s) {
                ++steps;
                run.Step(s);
            });
            if (replayed != nullptr) {
                *replayed = steps;
            }
            return found;
        }
    }
    return std::nullopt;
}

class SettleDetectorRuns : public ::testing::TestWithParam<ScriptedRun> {};

TEST_P(SettleDetectorRuns, FindsTheFirstRepeatExactly) {
    const ScriptedRun run = GetParam();
    const std::int64_t settles = run.tail + run.period;
    std::int64_t replayed = 0;
    // Brent's method sees the cycle within two periods after a power of two past the tail.
    const auto found = Watch(run, 4 * settles + 8, &replayed);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->step, settles);
    EXPECT_EQ(found->period, run.period);
    EXPECT_EQ(found->CycleStart(), run.tail);
    if (run.period <= SettleDetector::RecentSteps) {
        EXPECT_EQ(replayed, 0);
    }
    // Replays start from kept states, not from the beginning of a long run.
    EXPECT_LE(replayed, 8 * run.period + settles / 8);
}

INSTANTIATE_TEST_SUITE_P(
    TailsAndPeriods, SettleDetectorRuns,
    ::testing::Values(
        // Fixed points, including one from the start and the uniform start's step 6155.
        ScriptedRun{0, 1}, ScriptedRun{1, 1}, ScriptedRun{6154, 1}, ScriptedRun{520'000, 1},
        // Short cycles: the whole run, straight after the first step, the longest and the
        // shortest recent window, after a long tail.
        ScriptedRun{0, 2}, ScriptedRun{0, 7}, ScriptedRun{1, 2}, ScriptedRun{10, 128},
        ScriptedRun{0, 128}, ScriptedRun{100'000, 3},
        // Longer cycles, for Brent's method: tails ending on, just before and just after kept
        // states and powers of two; a period much longer than the tail.
        ScriptedRun{0, 129}, ScriptedRun{10, 129}, ScriptedRun{63, 130}, ScriptedRun{64, 200},
        ScriptedRun{65, 131}, ScriptedRun{127, 129}, ScriptedRun{128, 1000}, ScriptedRun{4095, 300},
        ScriptedRun{99'999, 131}, ScriptedRun{5000, 4999}, ScriptedRun{3, 70'000}));

TEST(SettleDetector, ARunThatNeverRepeatsIsNeverSettled) {
    EXPECT_FALSE(Watch({1'000'000, 1}, 200'000).has_value());
}

TEST(SettleDetector, EqualityIsOfTheBits) {
    // +0 and -0 compare equal as numbers, but the states differ: the cycle is +0, -0, +0, ...
    PopulationArray positive{};
    PopulationArray negative{};
    negative[11] = -0.0;
    const auto flip = [&](PopulationArray& s) { s = SameBits(s, positive) ? negative : positive; };
    PopulationArray state = positive;
    SettleDetector detector(state);
    do {
        flip(state);
    } while (!detector.Observe(state) && detector.Steps() < 10);
    EXPECT_EQ(detector.Locate(flip), (Settlement{2, 2}));
}

TEST(SettleDetector, OutOfOrderUseIsRefused) {
    SettleDetector detector(ScriptedRun::State(0));
    EXPECT_THROW(detector.Locate([](PopulationArray&) {}), std::logic_error);
    ASSERT_TRUE(detector.Observe(ScriptedRun::State(0)));
    EXPECT_THROW(detector.Observe(ScriptedRun::State(0)), std::logic_error);
}

// Eight scripted runs watched side by side in the lanes' layout, each from its own step, against
// one detector per run fed every state: a lane's watch ends exactly where its run's detector sees
// the cycle, or at the watch's end step, and the detector it hands on goes on as the run's own,
// step for step, to the same first repeat.
TEST(LaneSettleWatch, EndsWhereTheDetectorSettlesAndHandsOnWhatItKnows) {
    struct LaneRun {
        ScriptedRun run;
        std::int64_t start;  // the watch's step when the lane's run starts
        std::int64_t end;    // the watch's end step
        PopulationArray state{};
        std::optional<SettleDetector> alone{};  // fed every state
        std::optional<SettleDetector> handedOn{};
        bool settled = false;
    };
    constexpr std::int64_t kNoEnd = INT64_MAX;
    std::vector<LaneRun> lanes = {
        {{0, 1}, 0, kNoEnd},       {{6154, 1}, 3, kNoEnd},  {{0, 128}, 0, kNoEnd},
        {{10, 129}, 40, kNoEnd},   {{127, 129}, 1, kNoEnd}, {{4095, 300}, 200, kNoEnd},
        {{5000, 4999}, 7, kNoEnd}, {{3, 20'000}, 90, 1000},
    };
    ASSERT_EQ(lanes.size(), static_cast<std::size_t>(LaneSettleWatch::LaneCount));
    LaneSettleWatch watch;
    const auto put = [](LaneSettleWatch::LaneValues& values, int lane,
                        const PopulationArray& state) {
        for (int i = 0; i < CellCount; ++i) {
            values[i][lane] = state[static_cast<std::size_t>(i)];
        }
    };
    int handedOnAtEnd = 0;
    for (std::int64_t t = 0; t < 200'000; ++t) {
        unsigned watched = 0;
        for (int lane = 0; lane < LaneSettleWatch::LaneCount; ++lane) {
            LaneRun& l = lanes[static_cast<std::size_t>(lane)];
            if (t == l.start) {
                l.state = ScriptedRun::State(0);
                put(watch.Now(), lane, l.state);
                watch.Start(lane, l.end);
                l.alone.emplace(l.state);
            }
            if (l.alone && !l.settled) {
                l.run.Step(l.state);
                put(watch.Next(), lane, l.state);
                watched |= watch.Watching(lane) ? 1u << lane : 0u;
            }
        }
        watch.Advance();
        const unsigned ended = watch.Observe(watched);
        bool running = false;
        for (int lane = 0; lane < LaneSettleWatch::LaneCount; ++lane) {
            LaneRun& l = lanes[static_cast<std::size_t>(lane)];
            running = running || !l.alone || !l.settled;
            if (!l.alone || l.settled) {
                continue;
            }
            const bool closes = l.alone->Observe(l.state);
            if ((ended >> lane & 1u) != 0) {
                ASSERT_TRUE(closes || l.alone->Steps() == l.end) << l.run << ", step " << t;
                handedOnAtEnd += closes ? 0 : 1;
                l.handedOn.emplace(watch.Release(lane));
                ASSERT_EQ(l.handedOn->Steps(), l.alone->Steps() - 1) << l.run;
            } else if ((watched >> lane & 1u) != 0) {
                ASSERT_FALSE(closes) << l.run << ": the lanes' watch missed the cycle at " << t;
            }
            if (l.handedOn && l.handedOn->Steps() < l.alone->Steps()) {
                ASSERT_EQ(l.handedOn->Observe(l.state), closes) << l.run << ", step " << t;
            }
            if (closes) {
                l.settled = true;
                const auto step = [&l](PopulationArray& state) { l.run.Step(state); };
                ASSERT_TRUE(l.handedOn.has_value()) << l.run;
                const Settlement found = l.handedOn->Locate(step);
                EXPECT_EQ(found, l.alone->Locate(step)) << l.run;
                EXPECT_EQ(found.step, l.run.tail + l.run.period) << l.run;
            }
        }
        if (!running) {
            break;
        }
    }
    for (const LaneRun& l : lanes) {
        EXPECT_TRUE(l.settled) << l.run;
    }
    EXPECT_EQ(handedOnAtEnd, 1);
}

// A cycle given by its states (all different, as a deterministic run's are), stepped from one to
// the next: cell 3 holds `base` + `noise`, the others 0.25.
struct GivenCycle {
    std::vector<PopulationArray> states;

    void Add(double base, double noise) {
        PopulationArray state{};
        state.fill(0.25);
        state[3] = base + noise;
        states.push_back(state);
    }
    void Step(PopulationArray& state) const {
        for (std::size_t i = 0; i < states.size(); ++i) {
            if (SameBits(state, states[i])) {
                state = states[(i + 1) % states.size()];
                return;
            }
        }
        FAIL() << "a state off the cycle";
    }
    std::int64_t Visible(double tolerance) const {
        return VisiblePeriod(states[1], static_cast<std::int64_t>(states.size()), tolerance,
                             [this](PopulationArray& state) { Step(state); });
    }
};

TEST(VisiblePeriod, IsTheSmallestDivisorWhoseShiftEveryStateSurvives) {
    constexpr double ulp = 1e-15;  // a few units in the last place of 1, 2 and 3
    const struct {
        const char* name;
        std::vector<std::pair<double, double>> states;  // base and noise
        double tolerance;
        std::int64_t visible;
    } cases[] = {
        {"a fixed point cycling in its last bits",
         {{1, 0}, {1, ulp}, {1, 2 * ulp}, {1, ulp}},
         1e-9,
         1},
        {"a 2-cycle whose last bits take 6 steps",
         {{1, 0}, {2, 0}, {1, ulp}, {2, ulp}, {1, 2 * ulp}, {2, 0}},
         1e-9,
         2},
        // Shifts of 1, 2 and 3 each pass some states and fail one; only 6 passes them all.
        {"a 6-cycle", {{1, 0}, {2, 0}, {1, ulp}, {2, ulp}, {1, 2 * ulp}, {3, 0}}, 1e-9, 6},
        {"a 3-cycle with two states alike", {{1, 0}, {1, ulp}, {2, 0}}, 1e-9, 3},
        // 1e-8 apart with the largest share about 1: within 1e-7, not within 1e-9.
        {"noise above the tolerance", {{1, 0}, {1, 1e-8}}, 1e-9, 2},
        {"noise within a looser one", {{1, 0}, {1, 1e-8}}, 1e-7, 1},
        {"no tolerance at all", {{1, 0}, {1, ulp}}, 0.0, 2},
        {"a period that is prime", {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}, 1e-9, 5},
    };
    for (const auto& c : cases) {
        GivenCycle cycle;
        for (const auto& [base, noise] : c.states) {
            cycle.Add(base, noise);
        }
        EXPECT_EQ(cycle.Visible(c.tolerance), c.visible) << c.name;
    }
}

TEST(VisiblePeriod, TheToleranceIsOfEachStatesLargestShareInMagnitude) {
    PopulationArray state{};
    state[0] = -4.0;  // the largest share in magnitude: 1e-9 of it allows 4e-9
    PopulationArray later = state;
    later[7] = 3.9e-9;
    EXPECT_TRUE(CloseStates(state, later, 1e-9));
    later[7] = 4.1e-9;
    EXPECT_FALSE(CloseStates(state, later, 1e-9));
    later[7] = std::nan("");
    EXPECT_FALSE(CloseStates(state, later, 1.0));
}

}  // namespace
}  // namespace orlimar
