#pragma once
// Up to eight independent runs of the ring model stepped side by side, one run per lane.
//
// Each lane holds a run: its parameters and its populations, the whole state a step starts from.
// Every step of a lane gives the bits the literal step (RingModel::SimStepLiteral) gives that run,
// whatever the other lanes hold, and a lane faults exactly where the literal step would. Lanes are
// loaded and emptied one by one, so a caller keeps the batch full by giving a lane whose run has
// ended the next run.
//
// The lanes are the lanes of a vector: each operation of the step is done for the eight runs at
// once, in the literal step's order, so that the average's sums and the division are paid once
// for eight runs. The weights e^(-1 * alpha * d) depend on a run's alpha and beta and on the
// distance; the ring looks the same turned by a quarter, so each lane keeps the weights of a
// quarter's cells (made from a few dozen distinct distances), laid out in the order the sums
// read them: a table small enough for the fastest cache, read at fixed places without a
// look-up, whatever each lane's alpha and beta. Where the vector step cannot give a lane's step --
// a value that is not finite or a colour that does not round, which the literal step turns into a
// fault -- that lane takes the literal step. A lane whose populations are tiny (close to or in the
// subnormal range), on a processor that computes slowly with such numbers, is stepped alone by the
// one-run step with its tail kernel until its populations are no longer tiny, so that it does not
// slow the others.
//
// Standard C++ only.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "model/cell.h"
#include "model/fp_fault.h"
#include "model/model_params.h"
#include "model/ring_model.h"
#include "model/settle_detector.h"

namespace orlimar {

class RingBatch {
  public:
    static constexpr int LaneCount = 8;
    // The distinct distances between the ring's cells (there are 43) fit this many classes.
    static constexpr int MaxDistanceClasses = 64;
    // The ring looks the same turned by a quarter, to the bit: the distance from cell j to cell
    // i is the distance from j + QuarterCells to i + QuarterCells (the batch checks it when it
    // is made). So the weights of every sum are those of the first quarter's cells, taken from
    // cells shifted by whole quarters.
    static constexpr int QuarterCells = CellCount / 4;

    // Where a lane whose populations are tiny takes its steps: in the vector step (exact, but slow
    // on processors that compute slowly on subnormal numbers), alone by the one-run step with its
    // tail kernel, or as suits this processor. The choice changes the speed only.
    enum class TinyLanes { InTheVector, Alone, AsTheProcessorPrefers };

    explicit RingBatch(TinyLanes tinyLanes = TinyLanes::AsTheProcessorPrefers);
    ~RingBatch();
    RingBatch(const RingBatch&) = delete;
    RingBatch& operator=(const RingBatch&) = delete;

    // Puts a run into `lane` (0 .. LaneCount - 1): its parameters and the populations after its
    // last step (or its setup). Clears the lane's fault. With `watchEnd` above 1, the batch
    // watches the run for settling, those populations being its state after step 0, up to the
    // run's step `watchEnd` (see Released).
    void Load(int lane, const ModelParams& params, const PopulationArray& populations,
              std::int64_t watchEnd = 0);

    // Empties `lane`: Step leaves it alone until it is loaded again.
    void Unload(int lane);

    bool Loaded(int lane) const;

    // One step of every loaded lane that has not faulted. A lane whose step faults keeps the
    // populations it had before that step and the fault's kind, and is not stepped again until it
    // is loaded anew. Returns the lanes that faulted in this step, bit `lane` for each.
    unsigned Step();

    // The lanes whose watch ended in the last step, bit `lane` for each: its state closed a cycle,
    // or the step was the watch's end, or the lane left the vector step. TakeWatch gives the
    // watch on, standing before that step.
    unsigned Released() const { return released_; }
    SettleDetector TakeWatch(int lane);

    // Whether the batch watches the lane's run.
    bool Watching(int lane) const { return watch_.Watching(lane); }

    // The fault of the lane's last step, if it faulted.
    std::optional<FpFaultKind> Fault(int lane) const;

    // The lane's populations: after its last step, or from before the step that faulted.
    PopulationArray Populations(int lane) const;

    // The lanes' layout, for the vector step: [cell][lane].
    using LaneValues = LaneSettleWatch::LaneValues;
    static_assert(LaneSettleWatch::LaneCount == LaneCount);
    // The weights of cell j's terms in the sums of cells 0 .. QuarterCells - 1, by lane: row j,
    // and row j + CellCount again. The sums of cell i = r + q * QuarterCells take cell j's
    // weights from row j + CellCount - q * QuarterCells, column r, so that the step reads them
    // in order, each row at fixed places, and never looks up a distance.
    struct WeightRow {
        double alpha[QuarterCells][LaneCount];
        double beta[QuarterCells][LaneCount];
    };
    struct Weights {
        alignas(64) WeightRow rows[2 * CellCount];
    };

  private:
    // A lane's weights by distance class for one alpha and beta, kept for reuse by later runs.
    struct ClassWeights {
        double alpha;
        double beta;
        std::array<double, MaxDistanceClasses> alphaWeights;
        std::array<double, MaxDistanceClasses> betaWeights;
    };

    // The lanes' modes. A lane's run, the state its next step starts from, is kept in one place,
    // which its mode names:
    //
    //   Empty    no run. The lane's column of the vector step holds zeros.
    //   Vector   stepped by the vector step; the run's populations are the lane's column of
    //            the watch's Now(), its parameters in `params_` and spread over the column's
    //            weights and factors. It may be watched for settling there (watched or not).
    //   Alone    stepped alone by the one-run step with its tail kernel (tiny populations on a
    //            processor slow with them); the run is its one-run model, `alone_`.
    //   Faulted  its last step faulted; `alone_` holds the populations from before that step and
    //            `faults_` the fault's kind. Not stepped again.
    //
    // Transitions, and the functions that make them:
    //
    //   any     -> Vector    Load, populations without a tiny one (or tiny lanes in the vector)
    //   any     -> Alone     Load, populations with a tiny one, tiny lanes alone
    //   any     -> Empty     Unload
    //   Vector  -> Alone     Step (MoveToAlone): the vector step left a tiny population
    //   Alone   -> Vector    Step (MoveToVector): the one-run step left none
    //   Vector  -> Faulted   Step (TakeLiteralStep, then Fail): the checks sent the lane to the
    //                        literal step, which faulted
    //   Alone   -> Faulted   Step (Fail): the one-run step faulted
    //
    // Step steps each lane the way its mode says when the step begins, so a lane that changes
    // mode within a step is not stepped twice. PutInVector and PutAlone are the two ways into a
    // stepping mode, EmptyColumn the way out of the vector step.
    //
    // A Vector lane's settle watch starts with Load (watched -> watched) and ends in Step, released
    // (Release) before that step is observed, when its state closes a cycle, the step is the
    // watch's end or the lane moves to Alone; it is dropped (Stop) when the lane faults or is
    // loaded or unloaded. A released watch waits in `releasedWatches_` for TakeWatch.
    //
    // Invariants, checked after every transition and every step in builds without NDEBUG
    // (CheckLane), the sanitizers' builds among them:
    //
    //   1. A lane that is not in Vector mode has an empty column: populations, weights, K1, K2
    //      and growth all +0, so that the vector step keeps it at zero and meets no slow value.
    //   2. A Vector lane's column holds its parameters: K1, K2, growth, and the weights
    //      e^(-1 * alpha * d) and e^(-1 * beta * d) of each weight row's cell pairs, bit for
    //      bit.
    //   3. With tiny lanes alone, a Vector lane holds no tiny population and an Alone lane's
    //      model holds one; with tiny lanes in the vector, no lane is Alone.
    //   4. An Alone or Faulted lane has its one-run model, which has the lane's parameters.
    //   5. A lane has a fault exactly when it is Faulted.
    //   6. Only a Vector lane is watched.
    enum class Mode : std::uint8_t { Empty, Vector, Alone, Faulted };

    const ClassWeights& WeightsFor(double alpha, double beta);
    void PutInVector(int lane, const PopulationArray& populations);
    void PutAlone(int lane, const PopulationArray& populations);
    void EmptyColumn(int lane);
    void MoveToAlone(int lane);
    void MoveToVector(int lane);
    unsigned TakeLiteralStep(int lane);
    void Fail(int lane, FpFaultKind kind, const PopulationArray& before);
    RingModel& AloneModel(int lane);
    // Aborts, naming the invariant, when the lane breaks one; the weights are checked only when
    // `weightsSet` (they change only there, and checking them costs many exponentials).
#ifdef NDEBUG
    void CheckLane(int, bool = false) const {}
#else
    void CheckLane(int lane, bool weightsSet = false) const;
#endif
    void ReleaseWatch(int lane);

    // The distance class of each cell pair of a weight row, [j][r] as the sums of cell r run
    // over cells j.
    std::array<std::array<std::uint8_t, QuarterCells>, CellCount> class_{};
    std::vector<double> classDistances_;
    std::unique_ptr<Weights> weights_;
    // The lanes' populations now (Now) and their recent states, with their settle watch.
    LaneSettleWatch watch_;
    unsigned released_ = 0;
    // In place, not on the heap: a watch is released at the end of nearly every run, and memory
    // the batch keeps for it stays in its own processor's caches, where memory from an allocator
    // that all workers share would often come from another's.
    std::array<std::optional<SettleDetector>, LaneCount> releasedWatches_;
    alignas(64) double k1_[LaneCount]{};
    alignas(64) double k2_[LaneCount]{};
    alignas(64) double growth_[LaneCount]{};
    std::array<Mode, LaneCount> mode_{};
    std::array<ModelParams, LaneCount> params_{};
    std::array<std::optional<FpFaultKind>, LaneCount> faults_{};
    // The one-run models of lanes stepped alone, made when first needed.
    std::array<std::unique_ptr<RingModel>, LaneCount> alone_;
    bool tinyLanesAlone_;
    std::vector<ClassWeights> recentWeights_;
    std::size_t nextRecent_ = 0;
};

}  // namespace orlimar
