#pragma once
// The estimators behind AnalyseSensitivity, one file per method. A method is an entry in the
// table of methods (methods.cpp): its name, how its points come in blocks and what layout they
// must have, how to make its estimator from the blocks that were kept, and what an analysis shows
// of its indices (method_report.h). The estimator names each index it gives once (Slots) and then
// estimates them from the first n kept blocks as often as the driver asks (the full sample and
// the convergence steps). A new method is one file and one line in the table; --method, the
// messages that list the methods and the analysis's report follow from its entry.
//
// The driver (sensitivity.cpp) checks what every method shares before a method sees the points:
// that they divide into blocks, that a parameter outside the design does not vary, and that at
// least two blocks are kept; it scales the values by a power of two and turns each step's indices
// into SensitivityEstimates.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sensitivity/method_report.h"
#include "sensitivity/sensitivity.h"

namespace orlimar {

// The blocks of the design's points that hold a value at every point.
struct KeptSample {
    const SensitivityDesign& design;
    const std::vector<SensitivityPoint>& points;
    std::uint64_t blockRows = 0;
    std::uint64_t blocks = 0;       // in the design
    std::vector<std::size_t> kept;  // into the blocks, increasing
    std::vector<double> values;     // the kept blocks' values, block after block, times 2^exponent
    int exponent = 0;               // values beyond 2^+-400 are brought within it
};

// What one estimate is: an index of a design column (or of a pair of them).
struct IndexSlot {
    SensitivityIndex index = SensitivityIndex::S1;
    std::size_t column = 0;
    std::optional<std::size_t> column2;
    std::optional<std::size_t> bin;  // of the value, from 1
};

// One step's indices, in the order of the estimator's slots.
struct StepIndices {
    std::vector<double> estimates;
    std::vector<std::optional<double>> halfWidths;  // none where the method gives no interval
};

class SensitivityEstimator {
  public:
    virtual ~SensitivityEstimator() = default;

    // The indices each step gives, in the table's order.
    virtual std::vector<IndexSlot> Slots() const = 0;
    // The fewest kept blocks a step may be estimated from.
    virtual std::uint64_t LeastBlocks() const { return 2; }
    // The indices from the first `blocks` kept blocks as if they were all there is, in unscaled
    // units; none when their values leave the indices undefined (the step is left out), or when
    // `stop` was set.
    virtual std::optional<StepIndices> Estimate(std::size_t blocks,
                                                const SensitivityOptions& options,
                                                const std::atomic<bool>& stop) const = 0;
};

struct SensitivityMethodEntry {
    std::string_view name;          // as --method takes it: "rbd-fast"
    std::string_view layout;        // names the layout in messages: "saltelli"
    std::string_view blocks;        // what a block is, plural: "base points"
    std::string_view setting = {};  // the setting only it takes: "slices"; empty: none
    std::uint64_t (*blockRows)(const SensitivityDesign& design) = nullptr;
    // Refuses settings the method cannot take, before the points are looked at; may be null.
    void (*checkSettings)(const SensitivityDesign& design,
                          const SensitivityOptions& options) = nullptr;
    // Refuses points whose blocks are not the method's layout; may be null.
    void (*checkLayout)(const SensitivityDesign& design,
                        const std::vector<SensitivityPoint>& points,
                        const SensitivityOptions& options) = nullptr;
    // Refuses a sample the method cannot estimate from, otherwise makes its estimator.
    std::unique_ptr<SensitivityEstimator> (*make)(const KeptSample& sample,
                                                  const SensitivityOptions& options) = nullptr;
    // What an analysis shows of the indices of `design`.
    SensitivityReport (*report)(const SensitivityDesign& design) = nullptr;
};

// The base of a method that reads any sample: each design column's values at the kept points,
// and a slot per column for each of its indices in turn.
class AnySampleEstimator : public SensitivityEstimator {
  public:
    AnySampleEstimator(const KeptSample& sample, std::vector<SensitivityIndex> indices);

    std::vector<IndexSlot> Slots() const override;

  protected:
    const KeptSample& sample_;
    std::vector<std::vector<double>> columns_;

  private:
    std::vector<SensitivityIndex> indices_;
};

// The entries of the table, each defined in its method's file.
extern const SensitivityMethodEntry SobolMethod;
extern const SensitivityMethodEntry MorrisMethod;
extern const SensitivityMethodEntry PawnMethod;
extern const SensitivityMethodEntry DeltaMethod;
extern const SensitivityMethodEntry RbdFastMethod;
extern const SensitivityMethodEntry RsaMethod;

// The pieces the methods share.

// Throws UsageError naming options.source.
[[noreturn]] void Refuse(const SensitivityOptions& options, const std::string& what);
// "k1", a parameter by its index into ParamTable.
std::string ParameterKey(std::size_t param);
// "point 3", by its index from 0.
std::string PointName(std::size_t index);
// Refuses a sample whose kept values are all the same, saying why that cannot be analysed.
void RefuseConstant(const KeptSample& sample, const SensitivityOptions& options,
                    const std::string& why);
// The block of a method that reads any sample: each point alone.
std::uint64_t OnePointPerBlock(const SensitivityDesign& design);
// Whether the first `count` kept values are all the same.
bool ConstantUpTo(const KeptSample& sample, std::size_t count);

// The equal-probability quantiles q_0 .. q_S of `sorted` (ascending): q_s by linear interpolation
// between the order statistics at h = (n - 1) s / S, so q_0 is the least value and q_S the largest.
std::vector<double> QuantileEdges(const std::vector<double>& sorted, std::size_t slices);

// The estimates of the blocks `pick` (each an index into the blocks at hand), in a fixed order.
using BlockEstimator = std::function<void(const std::vector<std::size_t>& pick, double* out)>;

// The `count` point estimates from the first `blocks` blocks once, and their confidence
// half-widths from options.resamples resamples of those blocks, each of `drawn` blocks (0: as
// many as there are); with `draws`, the resamples' estimates there, resample after resample.
// Nothing when stopped.
std::optional<StepIndices> Bootstrap(std::size_t blocks, std::size_t count,
                                     const BlockEstimator& estimate,
                                     const SensitivityOptions& options,
                                     const std::atomic<bool>& stop,
                                     std::vector<double>* draws = nullptr, std::size_t drawn = 0);

// The standard deviation (ddof 1) of each of `count` estimates over resamples stored resample
// after resample, and with `means` their means there, in the same order.
std::vector<double> SpreadOf(const std::vector<double>& resampled, std::size_t count,
                             std::vector<double>* means);

// Phi^-1(0.5 + C/2), which times a spread is a confidence half-width; refuses a level so close
// to 1 that it is infinite.
double ConfidenceFactor(const SensitivityOptions& options);

}  // namespace orlimar
