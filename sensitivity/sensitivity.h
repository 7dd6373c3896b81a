#pragma once
// Sensitivity indices from the runs of a design: Sobol indices from the Saltelli layout, Morris
// elementary effects and the moment-independent PAWN indices of any sample, with bootstrap
// confidence intervals.
//
// The input is one value per design point, in the design's order, or none for a point whose runs
// faulted or gave no finite value, with the point's parameters. The points come in blocks: the
// rows of one Saltelli base point (A; AB_1 .. AB_k; BA_1 .. BA_k; B, or A; AB_1 .. AB_k; B without
// the second-order rows), the k + 1 points of a Morris trajectory, or for PAWN each point alone. A
// block holding a point without a value is left out whole, and the blocks' layout is checked
// against the parameters before anything is estimated.
//
// Each method lives in its own file behind one small interface (estimator.h), where its formulas
// are given: Sobol indices from the Saltelli layout (sobol.cpp), Morris elementary effects
// (morris.cpp), PAWN (pawn.cpp). A confidence half-width is Phi^-1(0.5 + C/2) times the standard
// deviation (ddof 1) of the estimate over R resamples of the blocks, drawn with replacement from
// std::mt19937_64 seeded with the given seed, so a seed repeats them on every machine
// (bootstrap.cpp).
//
// Every index is also estimated from the first N/8, N/4 and N/2 kept blocks, each as if they were
// all there is, so that a reader sees whether the indices have settled. Sums run in the order of
// the points. Values beyond 2^+-400 are first scaled by a power of two, which leaves every result
// as it would be but keeps sums of squares from overflowing; no index is ever NaN.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/model_params.h"
#include "runner/argument_rules.h"

namespace orlimar {

struct SensitivityMethodEntry;  // sensitivity/estimator.h

// One estimator: an entry of the table of methods (methods.cpp), compared by which entry it is.
// Sobol, Morris and Pawn are named because the designs are made for them: a saltelli design's
// sweep gives sobol, a morris design's morris, and any other sample pawn.
class SensitivityMethod {
  public:
    constexpr explicit SensitivityMethod(const SensitivityMethodEntry& entry) : entry_(&entry) {}

    static const SensitivityMethod Sobol;
    static const SensitivityMethod Morris;
    static const SensitivityMethod Pawn;

    const SensitivityMethodEntry& Entry() const { return *entry_; }
    // "sobol", "rbd-fast": as --method and method= name it.
    std::string_view Name() const;
    // Its layout in messages: "saltelli", "morris", or the name of a method of any sample.
    std::string_view Layout() const;
    // What it resamples and leaves out, plural: "base points", "trajectories", "points".
    std::string_view Blocks() const;
    // The setting of an analysis only it takes ("levels", "order", "slices", "harmonics",
    // "bins"), as SensitivityRequest names it; empty: none.
    std::string_view Setting() const;

    friend bool operator==(const SensitivityMethod&, const SensitivityMethod&) = default;

  private:
    const SensitivityMethodEntry* entry_;
};

// Every method, in the table's order, which is the order messages list them in.
std::span<const SensitivityMethod> SensitivityMethods();

// The methods by name: "must be sobol, morris, pawn, delta, rbd-fast or rsa".
const ChoiceRule& SensitivityMethodRule();

// What the points are: the method, the parameters the design varies and how.
struct SensitivityDesign {
    SensitivityMethod method = SensitivityMethod::Sobol;
    std::vector<std::size_t> parameters;  // indices into ParamTable, in the design's column order
    bool secondOrder = true;              // Sobol: the blocks hold the BA_j rows
    int levels = DefaultMorrisLevels;     // Morris: grid levels P
    std::size_t slices = DefaultPawnSlices;       // PAWN: conditioning intervals per parameter
    std::size_t harmonics = DefaultRbdHarmonics;  // RBD-FAST: the harmonics M of the index
    std::size_t bins = 0;  // RSA: bins of a continuous value; 0: the value is an indicator
    // Morris: the parameters' ranges, whose delta-th part every step must move; empty: unchecked.
    std::vector<std::pair<double, double>> ranges;
};

struct SensitivityPoint {
    std::array<double, ParamCount> params{};  // in ParamTable's order
    std::optional<double> value;              // none: a run faulted or gave no finite value
};

struct SensitivityOptions {
    std::uint64_t resamples = 100;
    double confidence = 0.95;  // C, between 0 and 1
    std::uint64_t seed = 0;
    std::string source;  // names the input in messages
    std::string value;   // names the values in messages
};

enum class SensitivityIndex {
    S1,
    ST,
    S2,
    Mu,
    MuStar,
    Sigma,
    PawnMin,
    PawnMean,
    PawnMedian,
    PawnMax,
    PawnCv,
    Delta,
    DeltaBiasReduced,
    RsaKs,
    RsaCvm,
    RsaHolds,
    RsaOthers
};

// "S1", "ST", "S2", "mu", "mu_star", "sigma", "PAWN_min", "PAWN_mean", "PAWN_median", "PAWN_max",
// "PAWN_cv", "delta", "delta_bias_reduced", "KS", "CvM", "n_holds", "n_others".
std::string_view SensitivityIndexName(SensitivityIndex index);

struct SensitivityEstimate {
    std::uint64_t n = 0;  // the blocks it was estimated from
    SensitivityIndex index = SensitivityIndex::S1;
    std::size_t parameter = 0;              // into ParamTable
    std::optional<std::size_t> parameter2;  // S2 only
    double estimate = 0.0;
    std::optional<double> conf;      // the confidence half-width; none for mu and sigma
    std::optional<std::size_t> bin;  // RSA with bins: the value's bin, from 1
};

// The index's name, with its bin where it has one: "S1", "CvM_bin3".
std::string SensitivityEstimateName(const SensitivityEstimate& estimate);

struct SensitivityResult {
    std::uint64_t blockRows = 0;   // points per block
    std::uint64_t blocks = 0;      // in the design
    std::uint64_t keptBlocks = 0;  // without a point lacking a value
    // The blocks each set of estimates was made from, increasing, the last keptBlocks: N/8, N/4,
    // N/2 where they hold at least two blocks and their values vary.
    std::vector<std::uint64_t> steps;
    std::vector<SensitivityEstimate> estimates;  // per step in that order; within it S1, ST, S2
                                                 // or mu, mu_star, sigma, each by parameter
};

// Whether the method reads any sample, each point a block of its own.
bool SensitivityTakesAnySample(SensitivityMethod method);

// Points per block of a design of `parameters` parameters.
std::uint64_t SensitivityBlockRows(const SensitivityDesign& design);

// Why `points` are not in the Saltelli layout of `design` (Sobol), or nothing when they are; only
// whole blocks are looked at.
std::optional<std::string> SaltelliLayoutFault(const SensitivityDesign& design,
                                               const std::vector<SensitivityPoint>& points);

// Estimates the indices. Throws UsageError naming options.source when the points do not form
// blocks of the design (their count, or their parameters), a parameter outside the design varies,
// fewer than two blocks (PAWN: fewer than two points or than the slices) are kept, or the kept
// values do not vary (Sobol, PAWN). Nothing when `stop` was set.
std::optional<SensitivityResult> AnalyseSensitivity(const SensitivityDesign& design,
                                                    const std::vector<SensitivityPoint>& points,
                                                    const SensitivityOptions& options,
                                                    const std::atomic<bool>& stop);

}  // namespace orlimar
