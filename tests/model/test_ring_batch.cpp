// Eight runs side by side against each run alone, bit for bit, and the batch's settle watch
// against each run's own: the literal step on every step of runs that settle, fault, overflow or
// sink into subnormal tails at different steps, the one-run step through long tails, and the
// literal step on many random states and parameters.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <climits>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "model/fp_fault.h"
#include "model/ring_batch.h"
#include "model/ring_model.h"
#include "model/settle_detector.h"
#include "model/step_kernel.h"
#include "tests/model/random_states.h"
#include "tests/support/sanitizers.h"

namespace orlimar {
namespace {

const ModelParams kDesign{0.2, 1.0, 0.3, 0.05, 2.0};

// Tiny lanes in the vector step and stepped alone: whichever this processor would choose, both
// must give the same bits.
constexpr RingBatch::TinyLanes kTinyLanes[] = {RingBatch::TinyLanes::InTheVector,
                                               RingBatch::TinyLanes::Alone};

// Where two states first differ, bit for bit; nothing when they agree.
std::optional<int> FirstDifference(const PopulationArray& a, const PopulationArray& b) {
    for (int i = 0; i < CellCount; ++i) {
        if (std::bit_cast<std::uint64_t>(a[static_cast<std::size_t>(i)]) !=
            std::bit_cast<std::uint64_t>(b[static_cast<std::size_t>(i)])) {
            return i;
        }
    }
    return std::nullopt;
}

// A run alone, stepped by the literal step (or the one-run step), and what its step did.
struct AloneRun {
    RingModel model;
    bool literal = true;
    std::optional<FpFaultKind> fault;

    void Start(const ModelParams& params, const PopulationArray& shares) {
        model.SetupFromShares(shares);
        model.SetParams(params);
        fault.reset();
    }

    // One step; after a fault the populations from before it, as the batch keeps them.
    void Step() {
        const PopulationArray before = model.Populations();
        try {
            literal ? model.SimStepLiteral() : model.SimStep();
        } catch (const FloatingPointFault& f) {
            fault = f.Kind();
            model.SetPopulations(before);
        }
    }
};

// The batch's lane against the run alone after a step.
::testing::AssertionResult SameLane(const RingBatch& batch, int lane, const AloneRun& run) {
    if (batch.Fault(lane) != run.fault) {
        return ::testing::AssertionFailure()
               << "lane " << lane << ": fault "
               << (batch.Fault(lane) ? FloatingPointFault::MessageFor(*batch.Fault(lane)) : "none")
               << " instead of "
               << (run.fault ? FloatingPointFault::MessageFor(*run.fault) : "none");
    }
    if (const std::optional<int> cell =
            FirstDifference(batch.Populations(lane), run.model.Populations())) {
        return ::testing::AssertionFailure()
               << "lane " << lane << ", cell " << *cell << ": "
               << batch.Populations(lane)[static_cast<std::size_t>(*cell)] << " instead of "
               << run.model.Populations()[static_cast<std::size_t>(*cell)];
    }
    return ::testing::AssertionSuccess();
}

PopulationArray Uniform() {
    PopulationArray shares;
    shares.fill(1.0 / CellCount);
    return shares;
}

PopulationArray Seeded(std::uint64_t seed) {
    RingModel model;
    SeededSource source(seed);
    model.DrawRandomPopulation(source);
    return model.Populations();
}

struct Lane {
    ModelParams params;
    PopulationArray start;
    const char* what;
};

// What the runs went through, so that a test can tell it saw what it is about.
struct Seen {
    int faults = 0;
    int tinyLanes = 0;  // lanes with a tiny population after some step
    int settled = 0;
    int handedOn = 0;  // watches the batch handed on before their run settled
};

// A lane's run watched for settling by a detector of its own, fed every state, against the
// batch's watch of it and what the batch hands on: the batch's watch must end at the run's
// settling step or before, and the detector it hands on must go on as the run's own does.
struct WatchedRun {
    std::optional<SettleDetector> alone;
    std::optional<SettleDetector> handedOn;
    bool settled = false;

    void Start(const PopulationArray& start) {
        alone.emplace(start);
        handedOn.reset();
        settled = false;
    }

    ::testing::AssertionResult Stepped(RingBatch& batch, int lane, const PopulationArray& after,
                                       Seen& seen) {
        if (settled || !alone) {
            return ::testing::AssertionSuccess();
        }
        const bool closes = alone->Observe(after);
        if ((batch.Released() >> lane & 1u) != 0) {
            handedOn.emplace(batch.TakeWatch(lane));
            seen.handedOn += closes ? 0 : 1;
        } else if (batch.Watching(lane) && closes) {
            return ::testing::AssertionFailure() << "lane " << lane << ": the batch missed a cycle";
        }
        if (handedOn && handedOn->Observe(after) != closes) {
            return ::testing::AssertionFailure()
                   << "lane " << lane << ": the watch handed on does not go on as the run's own";
        }
        if (closes) {
            settled = true;
            seen.settled += 1;
        }
        return ::testing::AssertionSuccess();
    }
};

// Every lane starts at step 0; at `reload` lane 0 gets a fresh run, so a lane's neighbours must
// not notice a lane that is emptied, reloaded or faulted.
Seen CompareWithRunsAlone(const std::vector<Lane>& lanes, int steps, bool literal, int reload,
                          RingBatch::TinyLanes tinyLanes) {
    Seen seen;
    std::vector<bool> tiny(lanes.size());
    RingBatch batch(tinyLanes);
    std::vector<AloneRun> runs(lanes.size());
    std::vector<WatchedRun> watches(lanes.size());
    const auto start = [&](std::size_t l, const ModelParams& params,
                           const PopulationArray& shares) {
        runs[l].Start(params, shares);
        watches[l].Start(runs[l].model.Populations());
        batch.Load(static_cast<int>(l), params, runs[l].model.Populations(), INT64_MAX);
    };
    for (std::size_t l = 0; l < lanes.size(); ++l) {
        runs[l].literal = literal;
        start(l, lanes[l].params, lanes[l].start);
    }
    for (int step = 1; step <= steps; ++step) {
        if (step == reload) {
            batch.Unload(0);
            start(0, kDesign, Seeded(99));
        }
        const unsigned faulted = batch.Step();
        for (std::size_t l = 0; l < lanes.size(); ++l) {
            const bool wasFaulted = runs[l].fault.has_value();
            if (!wasFaulted) {
                runs[l].Step();
            }
            const int lane = static_cast<int>(l);
            const bool faultedNow = !wasFaulted && runs[l].fault.has_value();
            EXPECT_EQ(((faulted >> lane) & 1u) != 0, faultedNow)
                << lanes[l].what << ", step " << step;
            EXPECT_TRUE(SameLane(batch, lane, runs[l])) << lanes[l].what << ", step " << step;
            if (!runs[l].fault) {
                EXPECT_TRUE(watches[l].Stepped(batch, lane, runs[l].model.Populations(), seen))
                    << lanes[l].what << ", step " << step;
            }
            if (::testing::Test::HasFailure()) {
                return seen;
            }
            seen.faults += faultedNow ? 1 : 0;
            tiny[l] = tiny[l] || HasTinyPopulation(runs[l].model.Populations());
        }
    }
    for (bool t : tiny) {
        seen.tinyLanes += t ? 1 : 0;
    }
    return seen;
}

TEST(RingBatch, FollowsTheLiteralStepOnEveryStep) {
    PopulationArray lopsided = Uniform();
    lopsided[3] = 0.5;
    const std::vector<Lane> lanes = {
        {kDesign, Seeded(1), "design, seed 1"},
        {{0.5, 1.0, 0.6, 0.05, 2.0}, Uniform(), "k1 0.5, into the subnormal tail"},
        {{0.8, 1.0, 0.3, 0.05, 2.0}, Seeded(1), "k1 0.8, a rounding cycle"},
        {{0.2, 1.0, 0.3, 0.05, 1e3}, Seeded(2), "growth 1e3, overflows"},
        {{0.35, 1.0, 0.4, 0.3, 2.5}, Seeded(3), "beta 0.3"},
        {{3.0, 0.5, 0.05, 0.6, 1.5}, Seeded(4), "attraction above repulsion"},
        {{0.2, 1.0, 0.3, 0.05, 2.0}, lopsided, "one large cell"},
        {{-0.0, -0.0, 0.3, 0.05, 2.0}, Seeded(5), "factors of -0"},
    };
    for (const RingBatch::TinyLanes tinyLanes : kTinyLanes) {
        const Seen seen = CompareWithRunsAlone(lanes, 8000 / SanitizedFraction, true,
                                               3000 / SanitizedFraction, tinyLanes);
        EXPECT_GE(seen.faults, 1);
        if (!UnderAddressSanitizer) {
            EXPECT_GE(seen.tinyLanes, 1);  // the k1 0.5 run reaches its tail within these steps
        }
    }
}

// The one-run step is the literal step's equal over long tails (its own tests show it); the batch
// must follow it there too, lane by lane, through hundreds of thousands of steps.
TEST(RingBatch, FollowsTheOneRunStepThroughLongTails) {
    std::vector<Lane> lanes;
    for (int l = 0; l < RingBatch::LaneCount; ++l) {
        const double k1 = 0.2 + 0.05 * l;
        lanes.push_back({{k1, 1.0, 0.3 + 0.02 * l, 0.05, 2.0},
                         l % 2 == 0 ? Uniform() : Seeded(static_cast<std::uint64_t>(l)),
                         "long tail"});
    }
    // Neither side takes the literal step, so the sanitized pass can afford the whole tails.
    for (const RingBatch::TinyLanes tinyLanes : kTinyLanes) {
        const Seen seen = CompareWithRunsAlone(lanes, 300000, false, 150000, tinyLanes);
        EXPECT_GE(seen.tinyLanes, RingBatch::LaneCount / 2);
        EXPECT_GE(seen.settled, RingBatch::LaneCount / 2);
        if (tinyLanes == RingBatch::TinyLanes::Alone) {
            EXPECT_GE(seen.handedOn, 1);  // a watched lane that moves alone hands its watch on
        }
    }
}

TEST(RingBatch, MatchesTheLiteralStepOnRandomStates) {
    std::mt19937_64 random(20270102);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const std::vector<ModelParams> fixed = {kDesign,
                                            {0.5, 1.0, 0.6, 0.05, 2.0},
                                            {0, 0, 0, 0, 0.5},
                                            {-0.0, -0.0, 0.3, 0.05, 2.0},
                                            {0.2, 1.0, -800.0, 0.05, 2.0},  // weights overflow
                                            {0.2, 1.0, 0.3, 0.05, 1e300}};
    RingBatch inTheVector(RingBatch::TinyLanes::InTheVector);
    RingBatch alone(RingBatch::TinyLanes::Alone);
    int faults = 0;
    for (int round = 0; round < 1500 / SanitizedFraction; ++round) {
        RingBatch& batch = round % 2 == 0 ? inTheVector : alone;
        std::vector<AloneRun> runs(RingBatch::LaneCount);
        for (int lane = 0; lane < RingBatch::LaneCount; ++lane) {
            const ModelParams params =
                random() % 4 == 0 ? fixed[random() % fixed.size()]
                                  : ModelParams{unit(random), 2 * unit(random), unit(random),
                                                unit(random) / 2, 0.5 + 2.5 * unit(random)};
            PopulationArray shares;
            for (double& share : shares) {
                share = RandomPopulation(random);
            }
            if (random() % 50 == 0) {
                shares.fill(0.0);  // no largest population: a division by zero
            }
            auto& run = runs[static_cast<std::size_t>(lane)];
            run.Start(params, Uniform());
            run.model.SetPopulations(shares);
            batch.Load(lane, params, shares);
        }
        batch.Step();
        for (int lane = 0; lane < RingBatch::LaneCount; ++lane) {
            auto& run = runs[static_cast<std::size_t>(lane)];
            run.Step();
            faults += run.fault ? 1 : 0;
            ASSERT_TRUE(SameLane(batch, lane, run)) << "round " << round;
        }
    }
    // Faults must be among them, or this proves little about them.
    EXPECT_GT(faults, 10);
}

TEST(RingBatch, EmptyLanesAreLeftAlone) {
    RingBatch batch;
    AloneRun run;
    run.Start(kDesign, Seeded(7));
    batch.Load(5, kDesign, run.model.Populations());
    for (int step = 0; step < 50; ++step) {
        EXPECT_EQ(batch.Step(), 0u);
        run.Step();
        ASSERT_TRUE(SameLane(batch, 5, run)) << "step " << step;
    }
    for (int lane = 0; lane < RingBatch::LaneCount; ++lane) {
        EXPECT_EQ(batch.Loaded(lane), lane == 5) << lane;
    }
}

}  // namespace
}  // namespace orlimar
