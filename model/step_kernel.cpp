#include "model/step_kernel.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstring>

#include "model/correct_maths.h"
#include "model/fp_fault.h"
#include "model/vector_lanes.h"

// The lane helpers are always inlined into the kernels' builds, so the compilers' note that
// vector arguments change the calling convention without AVX-512 does not concern them.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace orlimar {
namespace {

// The tail kernel holds every value times 2^256. The true values the step can meet lie between
// 2^-1074 and 2^767 in magnitude (beyond that the scaled value overflows and the kernel declines),
// so at this scale every nonzero one is a normal double, and every one is a multiple of the
// scaled subnormal spacing.
constexpr double kUnscale = 0x1p-256;
constexpr double kScaledMinNormal = 0x1p-766;  // 2^-1022, the smallest normal double, scaled
constexpr double kScaledGrid = 0x1p-818;       // 2^-1074, the subnormal spacing, scaled
constexpr double kGridUnits = 0x1p818;         // a scaled value in subnormal spacings
constexpr double kTwoTo52 = 0x1p52;
constexpr std::int64_t kTwoTo52Bits = std::bit_cast<std::int64_t>(kTwoTo52);
// Multipliers (weights, K1, K2, Growth, Potential - Avg) must be 0 or at least this large: a
// scaled product is then at least 2^-968 and its rounding error a multiple of 2^-1020, both
// normal numbers.
constexpr double kSmallestMultiplier = 0x1p-150;
constexpr double kScaledSmallestMultiplier = 0x1p106;
// Populations below TinyPopulation send the step to the tail kernel. Above it, with weights of
// at least 2^-150, every product of the sums is a normal number.
static_assert(TinyPopulation * kSmallestMultiplier >= DBL_MIN);

bool IsMultiplier(double c) {
    return c == 0.0 || std::fabs(c) >= kSmallestMultiplier;
}

// The kernels for vectors of W doubles: the cells in CellCount / W blocks of W.
template <int W>
struct LaneKernel {
    using Lanes = typename VectorOf<W>::Values;
    using LaneMask = typename VectorOf<W>::Bits;
    using LaneWord = typename VectorOf<W>::Words;
    static constexpr int kLaneCount = W;
    static constexpr int kBlocks = CellCount / kLaneCount;
    static constexpr int kHalvings = W == 8 ? 3 : W == 4 ? 2 : 1;
    static_assert(CellCount % kLaneCount == 0);

    // v in every lane, bit for bit: adding v to zero lanes would turn -0 into 0. (Through the bits,
    // as listing v eight times makes one compiler fill the lanes one by one.)
    [[gnu::always_inline]] static Lanes Broadcast(double v) {
        return reinterpret_cast<Lanes>(LaneMask{} + std::bit_cast<std::int64_t>(v));
    }

    [[gnu::always_inline]] static Lanes LoadLanes(const double* from) {
        Lanes v;
        std::memcpy(&v, from, sizeof v);
        return v;
    }

    // Lanes are combined pairwise by halving, in vector registers: reading them one by one would
    // make the compiler compute whatever feeds them one lane at a time.
    template <class Vector>
    [[gnu::always_inline]] static Vector Upper(Vector v, int step) {
        if constexpr (W == 8) {
            switch (step) {
                case 0:
                    return __builtin_shufflevector(v, v, 4, 5, 6, 7, 0, 1, 2, 3);
                case 1:
                    return __builtin_shufflevector(v, v, 2, 3, 0, 1, 6, 7, 4, 5);
                default:
                    return __builtin_shufflevector(v, v, 1, 0, 3, 2, 5, 4, 7, 6);
            }
        } else if constexpr (W == 4) {
            return step == 0 ? __builtin_shufflevector(v, v, 2, 3, 0, 1)
                             : __builtin_shufflevector(v, v, 1, 0, 3, 2);
        } else {
            return __builtin_shufflevector(v, v, 1, 0);
        }
    }

    // The smallest and the largest lane (of lanes that are not NaN).
    template <class Vector>
    [[gnu::always_inline]] static auto LeastLane(Vector v) {
        for (int step = 0; step < kHalvings; ++step) {
            const Vector other = Upper(v, step);
            v = other < v ? other : v;
        }
        return v[0];
    }

    template <class Vector>
    [[gnu::always_inline]] static auto GreatestLane(Vector v) {
        for (int step = 0; step < kHalvings; ++step) {
            const Vector other = Upper(v, step);
            v = other > v ? other : v;
        }
        return v[0];
    }

    static constexpr std::int64_t kSignBit = INT64_MIN;

    // A cast between vector types of one size keeps the bits.
    [[gnu::always_inline]] static LaneMask BitsOf(Lanes v) { return reinterpret_cast<LaneMask>(v); }

    [[gnu::always_inline]] static Lanes FromBits(LaneMask bits) {
        return reinterpret_cast<Lanes>(bits);
    }

    [[gnu::always_inline]] static Lanes Magnitude(Lanes v) {
        return FromBits(BitsOf(v) & ~kSignBit);
    }

    // Lane tests work on the bits, as integers: magnitudes order as their bits do, NaN above
    // infinity. Every comparison is the condition of a selection between values. A comparison whose
    // mask is kept, or combined with another, the compiler computes one lane at a time within the
    // kernels, which costs more than all the arithmetic of a step; so conditions on all lanes are
    // gathered as the least and greatest magnitudes and tested once.
    [[gnu::always_inline]] static LaneMask MagnitudeBits(Lanes v) { return BitsOf(v) & ~kSignBit; }

    static constexpr std::int64_t kInfinityBits = 0x7FFLL << 52;

    // Lane by lane, the larger and the smaller of two magnitudes' bits.
    [[gnu::always_inline]] static LaneMask Higher(LaneMask a, LaneMask b) { return b > a ? b : a; }

    [[gnu::always_inline]] static LaneMask Lower(LaneMask a, LaneMask b) { return b < a ? b : a; }

    // The bits of v's magnitude, with zero counted as the largest: their least is the smallest
    // nonzero magnitude.
    [[gnu::always_inline]] static LaneMask NonzeroMagnitudeBits(Lanes v) {
        const LaneMask m = MagnitudeBits(v);
        return m == 0 ? LaneMask{} + INT64_MAX : m;
    }

    // a * b + c rounded once, lane by lane.
    [[gnu::always_inline]] static Lanes Fma(Lanes a, Lanes b, Lanes c) {
        Lanes r;
        for (int k = 0; k < kLaneCount; ++k) {
            r[k] = std::fma(a[k], b[k], c[k]);
        }
        return r;
    }

    // c * x at the tail kernel's scale rounded onto the subnormal grid, for products whose true
    // value is below the smallest normal number; `sign` is the product's sign bit. With m the
    // smallest normal number of the product's sign, c * x + m lies in m's binade, whose spacing is
    // the grid's, so the fused c * x + m rounds the product to the nearest grid multiple (ties to
    // the even one, as m is an even multiple) and subtracting m again is exact. A product that
    // rounds to zero keeps its sign.
    [[gnu::always_inline]] static Lanes GridProduct(Lanes c, Lanes x, LaneMask sign) {
        const Lanes m = FromBits(sign | std::bit_cast<std::int64_t>(kScaledMinNormal));
        return FromBits(BitsOf(Fma(c, x, m) - m) | sign);
    }

    // c * x at the tail kernel's scale, rounded as the unscaled product is: to 53 bits when the
    // true product is a normal number, else to the subnormal grid. A rounded product h below the
    // smallest normal number means a true one below it; a true one just below that rounds up to it
    // either way. c must be a multiplier (see kSmallestMultiplier).
    [[gnu::always_inline]] static Lanes TailProduct(Lanes c, Lanes x) {
        const Lanes h = c * x;
        return MagnitudeBits(h) < std::bit_cast<std::int64_t>(kScaledMinNormal)
                   ? GridProduct(c, x, BitsOf(h) & kSignBit)
                   : h;
    }

    // How a kernel rounds a product: as the arithmetic gives it, or at the tail kernel's scale
    // (TailProduct), or onto the subnormal grid (GridProduct) with the sign of the population.
    struct PlainProduct {
        [[gnu::always_inline]] Lanes operator()(Lanes c, Lanes x) const { return c * x; }
    };
    struct ScaledProduct {
        [[gnu::always_inline]] Lanes operator()(Lanes c, Lanes x) const {
            return TailProduct(c, x);
        }
    };
    struct GridProductOfSign {
        LaneMask sign;
        [[gnu::always_inline]] Lanes operator()(Lanes c, Lanes x) const {
            return GridProduct(c, x, sign);
        }
    };

    [[gnu::always_inline]] static void StoreLanes(double* to, Lanes v) {
        std::memcpy(to, &v, sizeof v);
    }

    // Back from the tail kernel's scale: normal values by the exact power of two, the others by
    // writing their multiple of the subnormal spacing into the bits, so no subnormal passes through
    // the arithmetic units.
    [[gnu::always_inline]] static void StoreUnscaled(double* to, Lanes v) {
        const LaneMask magnitude = MagnitudeBits(v);
        const std::int64_t limit = std::bit_cast<std::int64_t>(kScaledMinNormal);
        // A small value is an integer number of spacings below 2^52: added to 2^52 it shows that
        // integer in its low bits.
        const Lanes units =
            (magnitude < limit ? FromBits(magnitude) : Lanes{}) * kGridUnits + kTwoTo52;
        const LaneMask tiny = (BitsOf(units) ^ kTwoTo52Bits) | (BitsOf(v) & kSignBit);
        const Lanes big = (magnitude < limit ? Broadcast(1.0) : v) * kUnscale;
        const Lanes out = magnitude < limit ? FromBits(tiny) : big;
        std::memcpy(to, &out, sizeof out);
    }

    // Eight populations at the tail kernel's scale, each of which must fit there (a magnitude below
    // 2^767). A normal value's exponent grows by 256; a subnormal one (or zero) is its number of
    // spacings, read from its bits as StoreUnscaled writes it, times the scaled spacing.
    [[gnu::always_inline]] static void ToTailScale(const double* from, double* to) {
        constexpr std::int64_t kExponent = 0x7FFLL << 52;
        const LaneMask bits = BitsOf(LoadLanes(from));
        const LaneMask exponent = bits & kExponent;
        const LaneMask spacings = (bits & ~(kExponent | kSignBit)) | kTwoTo52Bits;
        const Lanes subnormal = (FromBits(spacings) - kTwoTo52) * kScaledGrid;
        const LaneMask scaled =
            exponent == 0
                ? BitsOf(subnormal) | (bits & kSignBit)
                : reinterpret_cast<LaneMask>(reinterpret_cast<LaneWord>(bits) + (256ULL << 52));
        std::memcpy(to, &scaled, sizeof scaled);
    }

    // Every lane absorbs a term of magnitude at most `term`: |term| < |sum| * 2^-54 leaves a sum
    // unchanged, as its neighbouring doubles are at least |sum| * 2^-53 away (2^-53 relative below
    // a power of two, more elsewhere).
    [[gnu::always_inline]] static bool AllAbsorb(const Lanes (&sa)[kBlocks],
                                                 const Lanes (&sb)[kBlocks], double term) {
        Lanes least = Magnitude(sa[0]);
        for (int b = 0; b < kBlocks; ++b) {
            const Lanes ma = Magnitude(sa[b]);
            const Lanes mb = Magnitude(sb[b]);
            least = ma < least ? ma : least;
            least = mb < least ? mb : least;
        }
        return LeastLane(least) > term * 0x1p54;
    }

    // Which populations have products that may be subnormal (tiny ones), and a bound on every such
    // product, worked out for all cells side by side.
    struct TinyTerms {
        alignas(64) double least[CellCount];  // a population's magnitude times its smallest weight
        alignas(64) double most[CellCount];   // the same times its largest weight, rounded up
        double bound;                         // at least every tiny population's `most`
    };

    [[gnu::always_inline]] static void FindTinyTerms(const StepWeights& w,
                                                     const double (&population)[CellCount],
                                                     TinyTerms& terms) {
        Lanes bound = Lanes{};
        for (int b = 0; b < kBlocks; ++b) {
            const Lanes magnitude = Magnitude(LoadLanes(&population[b * kLaneCount]));
            const Lanes least = magnitude * LoadLanes(&w.smallest[b * kLaneCount]);
            // At most the rounded-up product: 2^-50 covers the product's and this bound's own
            // roundings, one grid spacing a product rounded onto the grid.
            const Lanes most = magnitude * LoadLanes(&w.largest[b * kLaneCount]) * (1.0 + 0x1p-50) +
                               2.0 * kScaledGrid;
            const Lanes tinyMost = least < 2.0 * kScaledMinNormal ? most : Lanes{};
            bound = tinyMost > bound ? tinyMost : bound;
            std::memcpy(&terms.least[b * kLaneCount], &least, sizeof least);
            std::memcpy(&terms.most[b * kLaneCount], &most, sizeof most);
        }
        terms.bound = GreatestLane(bound);
    }

    // Whether population j is tiny: not zero, and some product of it may be subnormal.
    [[gnu::always_inline]] static bool IsTiny(const TinyTerms& terms, int j) {
        const auto least = std::bit_cast<std::uint64_t>(terms.least[j]);
        return least - 1 < std::bit_cast<std::uint64_t>(2.0 * kScaledMinNormal) - 1;
    }

    // The sums start with the populations in cell order: a leading run of tiny (and zero) ones adds
    // up to at most 32 * terms.bound (at most 23 terms, each at most the bound, the partial sums'
    // own roundings included). When every product of the first other population absorbs that much,
    // the sums after it are exactly its products, as if the run had been added. Returns the cell to
    // go on from, with `sa` and `sb` set, or 0 when the run cannot be skipped (`sa` and `sb`
    // untouched).
    [[gnu::always_inline]] static int SkipLeadingTinyTerms(const StepWeights& w,
                                                           const double (&population)[CellCount],
                                                           const TinyTerms& terms,
                                                           Lanes (&sa)[kBlocks],
                                                           Lanes (&sb)[kBlocks]) {
        int j = 0;
        while (j < CellCount && (IsTiny(terms, j) || population[j] == 0.0)) {
            ++j;
        }
        if (j == 0 || j == CellCount) {
            return 0;
        }
        // Neither tiny nor zero: with weights of at least 2^-150 (or zero) every product is a
        // normal number or zero, which the test below turns down.
        const Lanes pv = Broadcast(population[j]);
        Lanes a[kBlocks];
        Lanes b[kBlocks];
        for (int k = 0; k < kBlocks; ++k) {
            a[k] = LoadLanes(&w.alpha[j][k * kLaneCount]) * pv;
            b[k] = LoadLanes(&w.beta[j][k * kLaneCount]) * pv;
        }
        if (!AllAbsorb(a, b, terms.bound * 32.0)) {
            return 0;
        }
        for (int k = 0; k < kBlocks; ++k) {
            sa[k] = a[k];
            sb[k] = b[k];
        }
        return j + 1;
    }

    // The colours from the scaled-by-factor populations (already in true scale); false when one
    // does not round. Colours below 2^31 in magnitude are rounded side by side (rint rounds to
    // nearest, ties to even, as llrint does); any other colour takes the 64-bit rounding and keeps
    // its low bits. The range test works on the bits, as integers, so that it vectorises (a NaN's
    // bits lie above it).
    [[gnu::always_inline]] static bool RoundColours(const Lanes (&scaled)[kBlocks], StepResult& r) {
        alignas(64) double value[CellCount];
        std::memcpy(value, scaled, sizeof value);
        constexpr std::int64_t kLimit = std::bit_cast<std::int64_t>(2147483647.0);
        std::int64_t outside = 0;
        for (const double v : value) {
            const std::int64_t magnitude = std::bit_cast<std::int64_t>(v) & INT64_MAX;
            outside |= kLimit - 1 - magnitude;  // negative when magnitude >= kLimit
        }
        if (outside >= 0) {
            for (int i = 0; i < CellCount; ++i) {
                r.color[i] = static_cast<std::int32_t>(std::rint(value[i]));
            }
            return true;
        }
        bool roundable = true;
        for (int i = 0; i < CellCount; ++i) {
            roundable = roundable && fp::RoundsToInt64(value[i]);
            r.color[i] = roundable ? fp::LowBits32(std::llrint(value[i])) : 0;
        }
        return roundable;
    }

    // The pieces both kernels are made of. Per-cell sums stay in the order j = 0 .. 23; each of
    // the accumulators holds W cells, so the 48 sums advance side by side. A value that is not
    // finite can only come from an overflow, and it reaches the new population of some cell
    // through every later operation (an infinity times zero is NaN), so checking the new
    // populations is enough.

    // Sums: cell j's products with its weights, each rounded by `product`, added to the sums.
    template <class Product>
    [[gnu::always_inline]] static void AddCell(const StepWeights& w, int j, Lanes pv,
                                               Lanes (&sa)[kBlocks], Lanes (&sb)[kBlocks],
                                               Product product) {
        for (int b = 0; b < kBlocks; ++b) {
            sa[b] = product(LoadLanes(&w.alpha[j][b * kLaneCount]), pv) + sa[b];
            sb[b] = product(LoadLanes(&w.beta[j][b * kLaneCount]), pv) + sb[b];
        }
    }

    // Forces: K1 and K2 times the sums.
    template <class Product>
    [[gnu::always_inline]] static void Forces(const StepFactors& f, const Lanes (&sa)[kBlocks],
                                              const Lanes (&sb)[kBlocks],
                                              Lanes (&attraction)[kBlocks],
                                              Lanes (&repulsion)[kBlocks], Product product) {
        for (int b = 0; b < kBlocks; ++b) {
            attraction[b] = product(Broadcast(f.K1), sa[b]);
            repulsion[b] = product(Broadcast(f.K2), sb[b]);
        }
    }

    // Potential: attraction less repulsion, cell by cell.
    [[gnu::always_inline]] static void Potentials(const Lanes (&attraction)[kBlocks],
                                                  const Lanes (&repulsion)[kBlocks],
                                                  Lanes (&potential)[kBlocks]) {
        for (int b = 0; b < kBlocks; ++b) {
            potential[b] = attraction[b] - repulsion[b];
        }
    }

    // The average: the 24 population-weighted potentials summed in cell order, over 24.
    [[gnu::always_inline]] static double Average(const Lanes (&weighted)[kBlocks]) {
        alignas(64) double terms[CellCount];
        std::memcpy(terms, weighted, sizeof terms);
        double s = 0.0;
        for (int j = 0; j < CellCount; ++j) {
            s = terms[j] + s;
        }
        return s / 24.0;
    }

    // Growth: a block's new populations (p + difference * p) * growth, each product rounded by
    // `product`; `difference` is the potential less the average, in true scale.
    template <class Product>
    [[gnu::always_inline]] static Lanes Grown(Lanes p, Lanes difference, Lanes growth,
                                              Product product) {
        return product(growth, p + product(difference, p));
    }

    // What the checks need to know of the new populations, gathered block by block.
    struct NewPopulations {
        Lanes max = Lanes{};
        LaneMask greatestMagnitude = LaneMask{};

        [[gnu::always_inline]] void Add(Lanes next) {
            greatestMagnitude = Higher(greatestMagnitude, MagnitudeBits(next));
            max = next > max ? next : max;
        }
        // Whether some new population is not finite (or, at the tail kernel's scale, too large).
        [[gnu::always_inline]] bool AnyNotFinite() const {
            return GreatestLane(greatestMagnitude) >= kInfinityBits;
        }
        // The largest new population, or 0 when none is above 0.
        [[gnu::always_inline]] double Largest() const { return GreatestLane(max); }
    };

    // Colours: the factor Round(255 / largest), reused from the last step while the largest
    // population stays the same; false when there is none or it does not round.
    [[gnu::always_inline]] static bool ColourFactor(double largest, StepResult& r, double& factor) {
        if (std::bit_cast<std::uint64_t>(largest) !=
            std::bit_cast<std::uint64_t>(r.colourLargest)) {
            if (!(largest > 0.0) || !fp::RoundsToInt64(255.0 / largest)) {
                return false;
            }
            r.colourLargest = largest;
            r.colourFactor = static_cast<double>(std::llrint(255.0 / largest));
        }
        factor = r.colourFactor;
        return true;
    }

    // The ordinary kernel: the literal step's arithmetic on the values as they are.
    [[gnu::always_inline]] static StepOutcome OrdinaryStep(const StepWeights& w,
                                                           const double (&population)[CellCount],
                                                           const StepFactors& f, StepResult& r) {
        // The sums of block b run kLaneCount steps behind those of block b - 1, so that the first
        // block's sums are complete while the others still run, and the average's serial chain
        // of 24 additions (which no reordering may shorten) starts on the first block's terms
        // instead of waiting for all 48 sums. In the order written the processor finds them
        // interleaved; each sum still adds its terms j = 0 .. 23 in order. The populations are
        // read where they are, one value at a time: the last step has just written them.
        Lanes sa[kBlocks] = {};
        Lanes sb[kBlocks] = {};
        Lanes potential[kBlocks];
        Lanes pop[kBlocks];
        Lanes weighted[kBlocks];
        double s = 0.0;
#pragma GCC unroll 64
        for (int t = 0; t < 2 * CellCount; ++t) {
#pragma GCC unroll 16
            for (int b = 0; b < kBlocks; ++b) {
                const int j = t - b * kLaneCount;
                if (j >= 0 && j < CellCount) {
                    const Lanes pv = Broadcast(population[j]);
                    sa[b] = LoadLanes(&w.alpha[j][b * kLaneCount]) * pv + sa[b];
                    sb[b] = LoadLanes(&w.beta[j][b * kLaneCount]) * pv + sb[b];
                }
                if (j == CellCount - 1) {  // block b's sums are complete
                    const Lanes attraction = Broadcast(f.K1) * sa[b];
                    const Lanes repulsion = Broadcast(f.K2) * sb[b];
                    potential[b] = attraction - repulsion;
                    StoreLanes(&r.attraction[b * kLaneCount], attraction);
                    StoreLanes(&r.repulsion[b * kLaneCount], repulsion);
                    StoreLanes(&r.potential[b * kLaneCount], potential[b]);
                    pop[b] = LoadLanes(&population[b * kLaneCount]);
                    weighted[b] = pop[b] * potential[b];
                }
            }
            // Cell c's block completed at step c - c % kLaneCount + 23, before this one.
            if (t >= CellCount) {
                const int c = t - CellCount;
                s = weighted[c / kLaneCount][c % kLaneCount] + s;
            }
        }
        const double avg = s / 24.0;
        const Lanes growth = Broadcast(f.Growth);
        Lanes next[kBlocks];
        Lanes largest = Lanes{};
        for (int b = 0; b < kBlocks; ++b) {
            next[b] = Grown(pop[b], potential[b] - avg, growth, PlainProduct{});
            StoreLanes(&r.population[b * kLaneCount], next[b]);
            largest = next[b] > largest ? next[b] : largest;
        }
        // No separate test for populations that are not finite: the colour of such a population
        // (the factor, zero or more, times it) is not finite either, and fails to round.
        double factor = 0.0;
        if (!ColourFactor(GreatestLane(largest), r, factor)) {
            return StepOutcome::Faulty;
        }
        Lanes colours[kBlocks];
        for (int b = 0; b < kBlocks; ++b) {
            colours[b] = factor * next[b];
        }
        return RoundColours(colours, r) ? StepOutcome::Done : StepOutcome::Faulty;
    }

    // The tail kernel's sums: products of a tiny population may be subnormal, so a run of them
    // that every sum absorbs is skipped, and the others are rounded onto the grid.
    [[gnu::always_inline]] static void TailSums(const StepWeights& w,
                                                const double (&population)[CellCount],
                                                const TinyTerms& terms, Lanes (&sa)[kBlocks],
                                                Lanes (&sb)[kBlocks]) {
        const int first = SkipLeadingTinyTerms(w, population, terms, sa, sb);
        // Whether the sums hold a product of a population that is neither tiny nor zero: before
        // that they are too small to absorb anything, and asking costs more than it saves.
        bool large = first > 0;
        for (int j = first; j < CellCount; ++j) {
            const Lanes pv = Broadcast(population[j]);
            if (!IsTiny(terms, j)) {
                AddCell(w, j, pv, sa, sb, PlainProduct{});
                large = large || population[j] != 0.0;
            } else if (large && AllAbsorb(sa, sb, terms.bound)) {
                while (j + 1 < CellCount && IsTiny(terms, j + 1)) {
                    ++j;
                }
            } else if (terms.most[j] < kScaledMinNormal) {
                // Weights are positive: every product has the population's sign.
                AddCell(w, j, pv, sa, sb, GridProductOfSign{BitsOf(pv) & kSignBit});
            } else {
                AddCell(w, j, pv, sa, sb, ScaledProduct{});
            }
        }
    }

    // The tail kernel: the ordinary kernel's arithmetic on every value times 2^256, each product
    // rounded as the unscaled one is. It declines a step whose exactness its bounds cannot show.
    [[gnu::always_inline]] static StepOutcome TailStep(const StepWeights& w,
                                                       const double (&input)[CellCount],
                                                       const StepFactors& f, StepResult& r) {
        if (!w.tailReady || !IsMultiplier(f.K1) || !IsMultiplier(f.K2) || !IsMultiplier(f.Growth)) {
            return StepOutcome::Declined;
        }
        alignas(64) double population[CellCount];
        LaneMask inputs = LaneMask{};
        for (int b = 0; b < kBlocks; ++b) {
            inputs = Higher(inputs, MagnitudeBits(LoadLanes(&input[b * kLaneCount])));
            ToTailScale(&input[b * kLaneCount], &population[b * kLaneCount]);
        }
        if (GreatestLane(inputs) >= (0x7FFLL - 256) << 52) {
            return StepOutcome::Declined;
        }
        TinyTerms terms;
        FindTinyTerms(w, population, terms);
        Lanes sa[kBlocks] = {};
        Lanes sb[kBlocks] = {};
        TailSums(w, population, terms, sa, sb);

        // When no plain force lies below the smallest normal number in true scale (zero aside,
        // which is exact), each is the product TailProduct would give, and it unscales by one
        // multiplication. That is the rule in the long tail, where every sum holds a large
        // population's share. Otherwise the products are rounded onto the grid.
        Lanes attraction[kBlocks];
        Lanes repulsion[kBlocks];
        Forces(f, sa, sb, attraction, repulsion, PlainProduct{});
        LaneMask smallestForce = LaneMask{} + INT64_MAX;
        for (int b = 0; b < kBlocks; ++b) {
            smallestForce = Lower(smallestForce, Lower(NonzeroMagnitudeBits(attraction[b]),
                                                       NonzeroMagnitudeBits(repulsion[b])));
        }
        const bool forcesNormal =
            LeastLane(smallestForce) >= std::bit_cast<std::int64_t>(kScaledMinNormal);
        if (!forcesNormal) {
            Forces(f, sa, sb, attraction, repulsion, ScaledProduct{});
        }
        Lanes potential[kBlocks];
        Potentials(attraction, repulsion, potential);

        // The potentials and their differences from the average multiply, so each must be a
        // multiplier in true scale: their magnitudes are gathered and tested once.
        LaneMask smallestMultiplier = LaneMask{} + INT64_MAX;
        Lanes pop[kBlocks];
        Lanes weighted[kBlocks];
        for (int b = 0; b < kBlocks; ++b) {
            pop[b] = LoadLanes(&population[b * kLaneCount]);
            smallestMultiplier = Lower(smallestMultiplier, NonzeroMagnitudeBits(potential[b]));
            weighted[b] = TailProduct(potential[b] * kUnscale, pop[b]);
        }
        const double avg = Average(weighted);
        if (avg != 0.0 && std::fabs(avg) < kScaledMinNormal) {
            return StepOutcome::Declined;  // a subnormal quotient would round differently here
        }
        const Lanes growth = Broadcast(f.Growth);
        Lanes next[kBlocks];
        NewPopulations summary;
        for (int b = 0; b < kBlocks; ++b) {
            const Lanes difference = potential[b] - avg;
            smallestMultiplier = Lower(smallestMultiplier, NonzeroMagnitudeBits(difference));
            next[b] = Grown(pop[b], difference * kUnscale, growth, ScaledProduct{});
            StoreUnscaled(&r.population[b * kLaneCount], next[b]);
            summary.Add(next[b]);
        }
        // Every multiplier must be zero or at least kSmallestMultiplier in true scale (NaN and
        // infinity are left to the test for finite populations). At this scale an overflow may
        // be an artefact of the scale, and a largest population below the smallest normal number
        // would divide differently.
        if (LeastLane(smallestMultiplier) <
                std::bit_cast<std::int64_t>(kScaledSmallestMultiplier) ||
            summary.AnyNotFinite()) {
            return StepOutcome::Declined;
        }
        const double largest = summary.Largest();
        if (largest > 0.0 && largest < kScaledMinNormal) {
            return StepOutcome::Declined;
        }
        double factor = 0.0;
        if (!ColourFactor(largest * kUnscale, r, factor)) {
            return StepOutcome::Faulty;
        }
        Lanes colours[kBlocks];
        for (int b = 0; b < kBlocks; ++b) {
            // A product below the smallest normal number rounds to colour 0 whatever its grid
            // rounding. The others are zeroed before the unscaling, which would make them
            // subnormal, and slow.
            const Lanes scaled = factor * next[b];
            colours[b] =
                (MagnitudeBits(scaled) < std::bit_cast<std::int64_t>(kScaledMinNormal) ? Lanes{}
                                                                                       : scaled) *
                kUnscale;
        }
        // The forces are stored now that the step is known to be taken. Every potential is a
        // multiplier by now (zero, or far above the subnormal range).
        for (int b = 0; b < kBlocks; ++b) {
            if (forcesNormal) {
                StoreLanes(&r.attraction[b * kLaneCount], attraction[b] * kUnscale);
                StoreLanes(&r.repulsion[b * kLaneCount], repulsion[b] * kUnscale);
            } else {
                StoreUnscaled(&r.attraction[b * kLaneCount], attraction[b]);
                StoreUnscaled(&r.repulsion[b * kLaneCount], repulsion[b]);
            }
            StoreLanes(&r.potential[b * kLaneCount], potential[b] * kUnscale);
        }
        return RoundColours(colours, r) ? StepOutcome::Done : StepOutcome::Faulty;
    }
};

// Eight chains of multiply-adds, as in the sums, on a value that keeps them in its range (they
// settle at 16 * value); the best of a few rounds, in nanoseconds.
double ProbeChains(double value) {
    double best = 1e300;
    for (int round = 0; round < 5; ++round) {
        volatile double source = value;
        double acc[8];
        for (double& a : acc) {
            a = source;
        }
        const auto start = std::chrono::steady_clock::now();
        for (int n = 0; n < 256; ++n) {
            for (double& a : acc) {
                a = a * 0.9375 + source;
            }
        }
        const auto end = std::chrono::steady_clock::now();
        double sum = 0.0;
        for (double a : acc) {
            sum = sum + a;
        }
        source = sum;
        best = std::min(best, std::chrono::duration<double, std::nano>(end - start).count());
    }
    return best;
}

// e^x for the arguments of one parameter set, each distinct argument evaluated once: the 576 cell
// pairs take only 43 distinct distances (and beta may equal alpha), and a correctly rounded
// exponential costs as much as a few steps.
class ExponentialsOnce {
  public:
    double operator()(double x) {
        const auto bits = std::bit_cast<std::uint64_t>(x);
        std::size_t slot = (bits * 0x9E3779B97F4A7C15ULL) >> (64 - kSlotBits);
        for (;;) {
            if (!used_[slot]) {
                const double value = cr::Exp(x);
                if (stored_ < kSlots / 2) {  // beyond that the probes would grow long
                    used_[slot] = true;
                    arguments_[slot] = bits;
                    values_[slot] = value;
                    ++stored_;
                }
                return value;
            }
            if (arguments_[slot] == bits) {
                return values_[slot];
            }
            slot = (slot + 1) % kSlots;
        }
    }

  private:
    static constexpr int kSlotBits = 8;
    static constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;
    bool used_[kSlots] = {};
    std::uint64_t arguments_[kSlots];
    double values_[kSlots];
    std::size_t stored_ = 0;
};

// How many times slower the arithmetic is on subnormal numbers than on normal ones.
double ProbeSubnormalPenalty() {
    const double normal = ProbeChains(1e-10);
    const double subnormal = ProbeChains(1e-310);
    return subnormal / std::max(normal, 1.0);
}

// Each kernel built for each register width (model/vector_lanes.h).
#define ORLIMAR_KERNEL_BUILD(name, kernel, width, target)                                     \
    target StepOutcome name(const StepWeights& weights, const double(&population)[CellCount], \
                            const StepFactors& factors, StepResult& result) {                 \
        return LaneKernel<width>::kernel(weights, population, factors, result);               \
    }
ORLIMAR_KERNEL_BUILD(OrdinaryStep512, OrdinaryStep, 8, ORLIMAR_BUILD_512)
ORLIMAR_KERNEL_BUILD(OrdinaryStep256, OrdinaryStep, 4, ORLIMAR_BUILD_256)
ORLIMAR_KERNEL_BUILD(OrdinaryStep128, OrdinaryStep, 2, )
ORLIMAR_KERNEL_BUILD(TailStep512, TailStep, 8, ORLIMAR_BUILD_512)
ORLIMAR_KERNEL_BUILD(TailStep256, TailStep, 4, ORLIMAR_BUILD_256)
ORLIMAR_KERNEL_BUILD(TailStep128, TailStep, 2, )
#undef ORLIMAR_KERNEL_BUILD

}  // namespace

void FillStepWeights(StepWeights& weights, double alpha, double beta, const Cell* cells) {
    const double a = -1.0 * alpha;
    const double b = -1.0 * beta;
    weights.tailReady = true;
    ExponentialsOnce exp;
    for (int j = 0; j < CellCount; ++j) {
        double smallest = DBL_MAX;
        double largest = 0.0;
        for (int i = 0; i < CellCount; ++i) {
            weights.alpha[j][i] = exp(a * cells[j].Dist[static_cast<std::size_t>(i)]);
            weights.beta[j][i] = exp(b * cells[j].Dist[static_cast<std::size_t>(i)]);
            for (double weight : {weights.alpha[j][i], weights.beta[j][i]}) {
                const double magnitude = std::fabs(weight);
                if (magnitude != 0.0) {
                    smallest = std::min(smallest, magnitude);
                    largest = std::max(largest, magnitude);
                }
                weights.tailReady = weights.tailReady && IsMultiplier(weight);
            }
        }
        weights.smallest[j] = smallest;
        weights.largest[j] = largest;
    }
}

bool SubnormalsAreSlow() {
    static const bool slow = ProbeSubnormalPenalty() > 3.0;
    return slow;
}

const StepKernels& StepKernelsOfThisProcessor() {
    static const StepKernels kernels{
        ForThisProcessor(OrdinaryStep512, OrdinaryStep256, OrdinaryStep128),
        ForThisProcessor(TailStep512, TailStep256, TailStep128), SubnormalsAreSlow()};
    return kernels;
}

StepOutcome ComputeOrdinaryStep(const StepWeights& weights, const double (&population)[CellCount],
                                const StepFactors& factors, StepResult& result) {
    return StepKernelsOfThisProcessor().ordinary(weights, population, factors, result);
}

StepOutcome ComputeTailStep(const StepWeights& weights, const double (&population)[CellCount],
                            const StepFactors& factors, StepResult& result) {
    return StepKernelsOfThisProcessor().tail(weights, population, factors, result);
}

}  // namespace orlimar
