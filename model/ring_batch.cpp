#include "model/ring_batch.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>

#include "model/correct_maths.h"
#include "model/step_kernel.h"
#include "model/vector_lanes.h"

// The lane helpers are always inlined into the step's builds, so the compilers' note that vector
// arguments change the calling convention without AVX-512 does not concern them.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace orlimar {
namespace {

// Lanes are stepped W at a time, W the width of the processor's vectors (model/vector_lanes.h).
template <int W>
using Vec = typename VectorOf<W>::Values;
template <int W>
using VecBits = typename VectorOf<W>::Bits;
static_assert(sizeof(Vec<4>) == 4 * sizeof(double));

// The sums of this many quarters of the ring advance side by side: enough independent additions
// to keep the adders busy, few enough accumulators to stay in registers (AVX-512 has twice as
// many; two quarters, 24 sums, measured 10% faster there than one).
template <int W>
constexpr int kQuartersAtOnce = W == 8 ? 2 : 1;

template <int W>
[[gnu::always_inline]] inline Vec<W> Load(const double* from) {
    Vec<W> v;
    std::memcpy(&v, from, sizeof v);
    return v;
}

template <class V>
[[gnu::always_inline]] inline void Store(void* to, V v) {
    std::memcpy(to, &v, sizeof v);
}

// v in every lane, bit for bit (through the bits, so that -0 stays -0).
template <int W>
[[gnu::always_inline]] inline Vec<W> Broadcast(double v) {
    return reinterpret_cast<Vec<W>>(VecBits<W>{} + std::bit_cast<std::int64_t>(v));
}

// What the batch needs to know per lane about the new populations: whether the literal step
// takes the step (or faults on it), and whether one of them is tiny.
struct StepChecks {
    // -1 where the literal step takes the step, 0 where it faults (LiteralStepSucceeds).
    alignas(64) std::int64_t succeeds[RingBatch::LaneCount];
    // The least nonzero magnitude of the new populations, as an integer.
    alignas(64) std::int64_t leastNonzeroMagnitude[RingBatch::LaneCount];
};

constexpr std::int64_t kInfinityBits = 0x7FFLL << 52;

// Whether the literal step takes a step whose new populations have these extremes, lane by lane:
// every value finite (a value that is not finite anywhere in the step reaches every new
// population, and the magnitudes' bits of infinity and NaN lie above every finite one's), and
// every colour, Round(Round(255 / max) * population), within the 64-bit range. Rounding keeps
// order, so the extreme colours come from the extreme populations. One division for W lanes.
template <int W>
[[gnu::always_inline]] inline VecBits<W> LiteralStepSucceeds(Vec<W> largest, Vec<W> smallest,
                                                             VecBits<W> greatestMagnitude) {
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    constexpr double kTwoTo52 = 4503599627370496.0;
    const Vec<W> quotient = 255.0 / largest;
    // Round(quotient) as llrint gives it, to nearest with ties to even: below 2^52 by adding and
    // taking away 2^52, above it the quotient is an integer already.
    const Vec<W> factor = quotient < kTwoTo52 ? (quotient + kTwoTo52) - kTwoTo52 : quotient;
    return (greatestMagnitude < kInfinityBits) & (largest > 0.0) & (quotient < kLimit) &
           (factor * largest < kLimit) & (factor * smallest >= -kLimit);
}

// The potentials of the kQuartersAtOnce quarters from quarter q on: their sums over every cell j
// in order, each with its own accumulator.
template <int W>
[[gnu::always_inline]] inline void QuarterPotentials(const RingBatch::Weights& w,
                                                     const RingBatch::LaneValues& population,
                                                     Vec<W> kA, Vec<W> kB, int first, int q,
                                                     Vec<W>* potential) {
    constexpr int kCells = RingBatch::QuarterCells;
    constexpr int kSums = kQuartersAtOnce<W> * kCells;
    Vec<W> sa[kSums] = {};
    Vec<W> sb[kSums] = {};
    // Quarter q + k takes cell j's weights from row j - (q + k) * kCells, which the rows'
    // repetition keeps in the table without wrapping round.
    const RingBatch::WeightRow* rows = w.rows + CellCount - q * kCells;
    for (int j = 0; j < CellCount; ++j) {
        const Vec<W> p = Load<W>(population[j] + first);
        for (int k = 0; k < kQuartersAtOnce<W>; ++k) {
            const RingBatch::WeightRow& row = rows[j - k * kCells];
            for (int r = 0; r < kCells; ++r) {
                sa[k * kCells + r] = Load<W>(row.alpha[r] + first) * p + sa[k * kCells + r];
                sb[k * kCells + r] = Load<W>(row.beta[r] + first) * p + sb[k * kCells + r];
            }
        }
    }
    for (int g = 0; g < kSums; ++g) {
        const Vec<W> attraction = kA * sa[g];
        const Vec<W> repulsion = kB * sb[g];
        potential[q * kCells + g] = attraction - repulsion;
    }
}

// One step of lanes [first, first + W): the literal step's operations in its order, each lane on
// its own values. A lane's values may overflow into infinities or NaN here without harm (nothing
// traps); the checks say where.
template <int W>
[[gnu::always_inline]] inline void StepLanes(const RingBatch::Weights& w,
                                             const RingBatch::LaneValues& population,
                                             const double* k1, const double* k2,
                                             const double* growthFactors,
                                             RingBatch::LaneValues& next, StepChecks& checks,
                                             int first) {
    Vec<W> potential[CellCount];
    const Vec<W> kA = Load<W>(k1 + first);
    const Vec<W> kB = Load<W>(k2 + first);
    for (int q = 0; q < CellCount / RingBatch::QuarterCells; q += kQuartersAtOnce<W>) {
        QuarterPotentials<W>(w, population, kA, kB, first, q, potential);
    }
    Vec<W> s = {};
    for (int j = 0; j < CellCount; ++j) {
        s = Load<W>(population[j] + first) * potential[j] + s;
    }
    const Vec<W> avg = s / 24.0;
    const Vec<W> growth = Load<W>(growthFactors + first);
    Vec<W> largest = {};
    Vec<W> smallest = Broadcast<W>(std::numeric_limits<double>::infinity());
    VecBits<W> greatest = {};
    VecBits<W> leastNonzero = VecBits<W>{} + INT64_MAX;
    for (int i = 0; i < CellCount; ++i) {
        const Vec<W> p = Load<W>(population[i] + first);
        const Vec<W> t = (potential[i] - avg) * p;
        const Vec<W> fresh = (p + t) * growth;
        Store(next[i] + first, fresh);
        largest = fresh > largest ? fresh : largest;
        smallest = fresh < smallest ? fresh : smallest;
        const VecBits<W> magnitude = reinterpret_cast<VecBits<W>>(fresh) & INT64_MAX;
        greatest = magnitude > greatest ? magnitude : greatest;
        const VecBits<W> nonzero = magnitude == 0 ? VecBits<W>{} + INT64_MAX : magnitude;
        leastNonzero = nonzero < leastNonzero ? nonzero : leastNonzero;
    }
    Store(checks.succeeds + first, LiteralStepSucceeds<W>(largest, smallest, greatest));
    Store(checks.leastNonzeroMagnitude + first, leastNonzero);
}

template <int W>
[[gnu::always_inline]] inline void StepAllLanes(const RingBatch::Weights& w,
                                                const RingBatch::LaneValues& population,
                                                const double* k1, const double* k2,
                                                const double* growth, RingBatch::LaneValues& next,
                                                StepChecks& checks) {
    for (int first = 0; first < RingBatch::LaneCount; first += W) {
        StepLanes<W>(w, population, k1, k2, growth, next, checks, first);
    }
}

using VectorStepFunction = void (*)(const RingBatch::Weights&, const RingBatch::LaneValues&,
                                    const double*, const double*, const double*,
                                    RingBatch::LaneValues&, StepChecks&);

ORLIMAR_BUILD_512 void VectorStep512(const RingBatch::Weights& w,
                                     const RingBatch::LaneValues& population, const double* k1,
                                     const double* k2, const double* growth,
                                     RingBatch::LaneValues& next, StepChecks& checks) {
    StepAllLanes<8>(w, population, k1, k2, growth, next, checks);
}

ORLIMAR_BUILD_256 void VectorStep256(const RingBatch::Weights& w,
                                     const RingBatch::LaneValues& population, const double* k1,
                                     const double* k2, const double* growth,
                                     RingBatch::LaneValues& next, StepChecks& checks) {
    StepAllLanes<4>(w, population, k1, k2, growth, next, checks);
}

void VectorStep128(const RingBatch::Weights& w, const RingBatch::LaneValues& population,
                   const double* k1, const double* k2, const double* growth,
                   RingBatch::LaneValues& next, StepChecks& checks) {
    StepAllLanes<2>(w, population, k1, k2, growth, next, checks);
}

// A model whose cells know their distances (a setup fills them).
void PrepareAloneModel(RingModel& model) {
    PopulationArray shares;
    shares.fill(1.0 / CellCount);
    model.SetupFromShares(shares);
}

void SetColumn(RingBatch::LaneValues& values, int lane, const PopulationArray& column) {
    for (int i = 0; i < CellCount; ++i) {
        values[i][lane] = column[static_cast<std::size_t>(i)];
    }
}

// Parameters as bits: 0 and -0 give different products.
bool SameParams(const ModelParams& a, const ModelParams& b) {
    for (const ParamInfo& info : ParamTable) {
        if (std::bit_cast<std::uint64_t>(a.*info.Member) !=
            std::bit_cast<std::uint64_t>(b.*info.Member)) {
            return false;
        }
    }
    return true;
}

// Gives `model` these parameters unless it has them already (its weights would be made again).
void GiveParams(RingModel& model, const ModelParams& params) {
    if (!SameParams(model.Params(), params)) {
        model.SetParams(params);
    }
}

constexpr std::size_t kRecentWeights = 16;

}  // namespace

RingBatch::RingBatch(TinyLanes tinyLanes)
    : weights_(std::make_unique<Weights>()),
      tinyLanesAlone_(tinyLanes == TinyLanes::Alone ||
                      (tinyLanes == TinyLanes::AsTheProcessorPrefers && SubnormalsAreSlow())) {
    RingModel ring;
    PrepareAloneModel(ring);
    // Distances as bits: equal bits give equal weights, whichever pair they belong to.
    const auto distance = [&ring](int j, int i) {
        return ring.Cells()[static_cast<std::size_t>(j)].Dist[static_cast<std::size_t>(i)];
    };
    const auto bits = [](double d) { return std::bit_cast<std::uint64_t>(d); };
    std::map<std::uint64_t, std::uint8_t> classes;
    for (int j = 0; j < CellCount; ++j) {
        for (int i = 0; i < CellCount; ++i) {
            const double d = distance(j, i);
            if (bits(d) !=
                bits(distance((j + QuarterCells) % CellCount, (i + QuarterCells) % CellCount))) {
                throw std::logic_error("the ring does not look the same turned by a quarter");
            }
            if (i >= QuarterCells) {
                continue;
            }
            const auto [where, fresh] =
                classes.emplace(bits(d), static_cast<std::uint8_t>(classDistances_.size()));
            if (fresh) {
                classDistances_.push_back(d);
            }
            class_[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)] = where->second;
        }
    }
    if (classDistances_.size() > MaxDistanceClasses) {
        throw std::logic_error("the ring has more distinct distances than the batch has room for");
    }
}

RingBatch::~RingBatch() = default;

const RingBatch::ClassWeights& RingBatch::WeightsFor(double alpha, double beta) {
    const auto same = [](double a, double b) {
        return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
    };
    for (const ClassWeights& known : recentWeights_) {
        if (same(known.alpha, alpha) && same(known.beta, beta)) {
            return known;
        }
    }
    // As the literal step evaluates them: e^(-1 * Alpha * d), correctly rounded. An overflowing
    // weight is left infinite; the step that uses it takes the literal step, which faults there.
    ClassWeights made{alpha, beta, {}, {}};
    const double a = -1.0 * alpha;
    const double b = -1.0 * beta;
    for (std::size_t k = 0; k < classDistances_.size(); ++k) {
        made.alphaWeights[k] = cr::Exp(a * classDistances_[k]);
        made.betaWeights[k] = same(a, b) ? made.alphaWeights[k] : cr::Exp(b * classDistances_[k]);
    }
    if (recentWeights_.size() < kRecentWeights) {
        recentWeights_.push_back(made);
        return recentWeights_.back();
    }
    ClassWeights& slot = recentWeights_[nextRecent_];
    nextRecent_ = (nextRecent_ + 1) % kRecentWeights;
    slot = made;
    return slot;
}

void RingBatch::Load(int lane, const ModelParams& params, const PopulationArray& populations,
                     std::int64_t watchEnd) {
    const auto l = static_cast<std::size_t>(lane);
    params_.at(l) = params;
    faults_[l].reset();
    watch_.Stop(lane);
    releasedWatches_[l].reset();
    if (tinyLanesAlone_ && HasTinyPopulation(populations)) {
        PutAlone(lane, populations);
    } else {
        PutInVector(lane, populations);
        if (watchEnd > 1) {
            watch_.Start(lane, watchEnd);
        }
    }
}

void RingBatch::Unload(int lane) {
    const auto l = static_cast<std::size_t>(lane);
    faults_.at(l).reset();
    watch_.Stop(lane);
    releasedWatches_[l].reset();
    EmptyColumn(lane);
    mode_[l] = Mode::Empty;
    CheckLane(lane);
}

bool RingBatch::Loaded(int lane) const {
    return mode_.at(static_cast<std::size_t>(lane)) != Mode::Empty;
}

void RingBatch::PutInVector(int lane, const PopulationArray& populations) {
    const auto l = static_cast<std::size_t>(lane);
    const ModelParams& params = params_[l];
    const ClassWeights& weights = WeightsFor(params.Alpha, params.Beta);
    for (std::size_t j = 0; j < 2 * CellCount; ++j) {
        for (std::size_t r = 0; r < QuarterCells; ++r) {
            const std::uint8_t k = class_[j % CellCount][r];
            weights_->rows[j].alpha[r][l] = weights.alphaWeights[k];
            weights_->rows[j].beta[r][l] = weights.betaWeights[k];
        }
    }
    k1_[l] = params.K1;
    k2_[l] = params.K2;
    growth_[l] = params.Growth;
    SetColumn(watch_.Now(), lane, populations);
    mode_[l] = Mode::Vector;
    CheckLane(lane, true);
}

void RingBatch::PutAlone(int lane, const PopulationArray& populations) {
    const auto l = static_cast<std::size_t>(lane);
    RingModel& model = AloneModel(lane);
    GiveParams(model, params_[l]);
    model.SetPopulations(populations);
    EmptyColumn(lane);
    mode_[l] = Mode::Alone;
    CheckLane(lane);
}

void RingBatch::EmptyColumn(int lane) {
    // Zeros with zero weights and factors stay zero, step after step, and slow nothing down. The
    // step's scratch column too: a lane that leaves within a step must not come back with it.
    const auto l = static_cast<std::size_t>(lane);
    for (WeightRow& row : weights_->rows) {
        for (std::size_t r = 0; r < QuarterCells; ++r) {
            row.alpha[r][l] = 0.0;
            row.beta[r][l] = 0.0;
        }
    }
    k1_[l] = 0.0;
    k2_[l] = 0.0;
    growth_[l] = 0.0;
    SetColumn(watch_.Now(), lane, PopulationArray{});
    SetColumn(watch_.Next(), lane, PopulationArray{});
}

RingModel& RingBatch::AloneModel(int lane) {
    std::unique_ptr<RingModel>& model = alone_.at(static_cast<std::size_t>(lane));
    if (!model) {
        model = std::make_unique<RingModel>();
        PrepareAloneModel(*model);
    }
    return *model;
}

void RingBatch::MoveToAlone(int lane) {
    PutAlone(lane, LaneSettleWatch::Column(watch_.Now(), lane));
}

void RingBatch::MoveToVector(int lane) {
    PutInVector(lane, alone_[static_cast<std::size_t>(lane)]->Populations());
}

void RingBatch::Fail(int lane, FpFaultKind kind, const PopulationArray& before) {
    const auto l = static_cast<std::size_t>(lane);
    RingModel& model = AloneModel(lane);
    GiveParams(model, params_[l]);
    model.SetPopulations(before);
    watch_.Stop(lane);
    EmptyColumn(lane);
    faults_[l] = kind;
    mode_[l] = Mode::Faulted;
    CheckLane(lane);
}

unsigned RingBatch::TakeLiteralStep(int lane) {
    // From the populations before the step, still the watch's Now().
    const auto l = static_cast<std::size_t>(lane);
    RingModel& model = AloneModel(lane);
    GiveParams(model, params_[l]);
    const PopulationArray before = LaneSettleWatch::Column(watch_.Now(), lane);
    model.SetPopulations(before);
    try {
        model.SimStepLiteral();
    } catch (const FloatingPointFault& fault) {
        Fail(lane, fault.Kind(), before);
        return 1u << lane;
    }
    SetColumn(watch_.Next(), lane, model.Populations());
    return 0;
}

unsigned RingBatch::Step() {
    // Each lane takes one step, the way its mode says at the start: a lane that moves into or out
    // of the vector step in this step is not stepped again the other way.
    const std::array<Mode, LaneCount> modes = mode_;
    unsigned faulted = 0;
    released_ = 0;
    bool anyVector = false;
    for (const Mode mode : modes) {
        anyVector = anyVector || mode == Mode::Vector;
    }
    if (anyVector) {
        StepChecks checks;
        static const VectorStepFunction vectorStep =
            ForThisProcessor(VectorStep512, VectorStep256, VectorStep128);
        vectorStep(*weights_, watch_.Now(), k1_, k2_, growth_, watch_.Next(), checks);
        for (int lane = 0; lane < LaneCount; ++lane) {
            if (modes[static_cast<std::size_t>(lane)] == Mode::Vector &&
                checks.succeeds[lane] == 0) {
                faulted |= TakeLiteralStep(lane);
            }
        }
        watch_.Advance();
        // A lane the literal step faulted has left the vector step already.
        unsigned watched = 0;
        for (int lane = 0; lane < LaneCount; ++lane) {
            if (mode_[static_cast<std::size_t>(lane)] != Mode::Vector) {
                continue;
            }
            if (tinyLanesAlone_ &&
                checks.leastNonzeroMagnitude[lane] < std::bit_cast<std::int64_t>(TinyPopulation)) {
                if (watch_.Watching(lane)) {
                    ReleaseWatch(lane);
                }
                MoveToAlone(lane);
            } else if (watch_.Watching(lane)) {
                watched |= 1u << lane;
            }
        }
        const unsigned ended = watched == 0 ? 0 : watch_.Observe(watched);
        for (int lane = 0; lane < LaneCount; ++lane) {
            if ((ended >> lane & 1u) != 0) {
                ReleaseWatch(lane);
            }
        }
    }
    for (int lane = 0; lane < LaneCount; ++lane) {
        const auto l = static_cast<std::size_t>(lane);
        if (modes[l] != Mode::Alone) {
            continue;
        }
        RingModel& model = *alone_[l];
        const PopulationArray before = model.Populations();
        try {
            model.SimStep();
        } catch (const FloatingPointFault& fault) {
            Fail(lane, fault.Kind(), before);
            faulted |= 1u << lane;
            continue;
        }
        if (!HasTinyPopulation(model.Populations())) {
            MoveToVector(lane);
        }
    }
    for (int lane = 0; lane < LaneCount; ++lane) {
        CheckLane(lane);
    }
    return faulted;
}

#ifndef NDEBUG
void RingBatch::CheckLane(int lane, bool weightsSet) const {
    const auto l = static_cast<std::size_t>(lane);
    const auto broken = [lane](int invariant) {
        std::fprintf(stderr, "RingBatch: lane %d breaks invariant %d\n", lane, invariant);
        std::abort();
    };
    const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    const Mode mode = mode_[l];
    const ModelParams& params = params_[l];
    if (mode != Mode::Vector) {
        bool empty = bits(k1_[l]) == 0 && bits(k2_[l]) == 0 && bits(growth_[l]) == 0;
        for (const WeightRow& row : weights_->rows) {
            for (std::size_t r = 0; r < QuarterCells; ++r) {
                empty = empty && bits(row.alpha[r][l]) == 0 && bits(row.beta[r][l]) == 0;
            }
        }
        for (int i = 0; i < CellCount; ++i) {
            empty = empty && bits(watch_.Now()[i][l]) == 0;
        }
        if (!empty) {
            broken(1);
        }
    } else {
        bool same = bits(k1_[l]) == bits(params.K1) && bits(k2_[l]) == bits(params.K2) &&
                    bits(growth_[l]) == bits(params.Growth);
        for (std::size_t j = 0; weightsSet && j < 2 * CellCount; ++j) {
            for (std::size_t r = 0; r < QuarterCells; ++r) {
                const double d = classDistances_[class_[j % CellCount][r]];
                same =
                    same &&
                    bits(weights_->rows[j].alpha[r][l]) == bits(cr::Exp(-1.0 * params.Alpha * d)) &&
                    bits(weights_->rows[j].beta[r][l]) == bits(cr::Exp(-1.0 * params.Beta * d));
            }
        }
        if (!same) {
            broken(2);
        }
    }
    if ((mode == Mode::Alone && !tinyLanesAlone_) ||
        (tinyLanesAlone_ && mode == Mode::Vector &&
         HasTinyPopulation(LaneSettleWatch::Column(watch_.Now(), lane))) ||
        (mode == Mode::Alone && alone_[l] && !HasTinyPopulation(alone_[l]->Populations()))) {
        broken(3);
    }
    if ((mode == Mode::Alone || mode == Mode::Faulted) &&
        (!alone_[l] || !SameParams(alone_[l]->Params(), params))) {
        broken(4);
    }
    if (faults_[l].has_value() != (mode == Mode::Faulted)) {
        broken(5);
    }
    if (watch_.Watching(lane) && mode != Mode::Vector) {
        broken(6);
    }
}
#endif

void RingBatch::ReleaseWatch(int lane) {
    releasedWatches_[static_cast<std::size_t>(lane)].emplace(watch_.Release(lane));
    released_ |= 1u << lane;
}

SettleDetector RingBatch::TakeWatch(int lane) {
    std::optional<SettleDetector>& released = releasedWatches_.at(static_cast<std::size_t>(lane));
    if (!released) {
        throw std::logic_error("no watch of this lane was released");
    }
    SettleDetector watch = std::move(*released);
    released.reset();
    return watch;
}

std::optional<FpFaultKind> RingBatch::Fault(int lane) const {
    return faults_.at(static_cast<std::size_t>(lane));
}

PopulationArray RingBatch::Populations(int lane) const {
    const auto l = static_cast<std::size_t>(lane);
    switch (mode_.at(l)) {
        case Mode::Alone:
        case Mode::Faulted:
            return alone_[l]->Populations();
        default:
            return LaneSettleWatch::Column(watch_.Now(), lane);
    }
}

}  // namespace orlimar
