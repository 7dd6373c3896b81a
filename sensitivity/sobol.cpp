// Sobol indices from the Saltelli layout: the values normalised by the mean and standard
// deviation (ddof 0) of every row of the layout, V the variance (ddof 0) of [A; B]:
//   S1_j  = mean(B (AB_j - A)) / V                        (Saltelli 2010)
//   ST_j  = 1/2 mean((A - AB_j)^2) / V                     (Jansen)
//   S2_jl = mean(BA_j AB_l - A B) / V - S1_j - S1_l         (Saltelli 2002)
// each 0 where [A; B] does not vary.

#include <algorithm>
#include <cmath>

#include "runner/designs.h"
#include "sensitivity/estimator.h"

namespace orlimar {

// Every row of a block must be A or B with the columns the layout says taken from the other.
std::optional<std::string> SaltelliLayoutFault(const SensitivityDesign& design,
                                               const std::vector<SensitivityPoint>& points) {
    // Checks each swapped row against its own block's A and B, comparing exactly. With 2
    // parameters and second order a block has 6 rows: A is row 0, AB_1 and AB_2 rows 1 and 2, BA_1
    // and BA_2 rows 3 and 4, and B row 5. The design's method must be Sobol, because the row count
    // comes from its table entry.
    const std::size_t k = design.parameters.size();
    const std::size_t rows = SensitivityBlockRows(design);
    // A trailing part of a block fails this condition and is skipped.
    for (std::size_t first = 0; first + rows <= points.size(); first += rows) {
        const std::size_t a = first;
        const std::size_t b = first + rows - 1;
        const auto check = [&](std::size_t row, std::size_t swapped,
                               bool fromB) -> std::optional<std::string> {
            const std::size_t base = fromB ? a : b;   // where the other columns come from
            const std::size_t other = fromB ? b : a;  // where column `swapped` comes from
            for (std::size_t column = 0; column < k; ++column) {
                const std::size_t param = design.parameters[column];
                const std::size_t from = column == swapped ? other : base;
                // row counts through all points, not within the block, so the message names the
                // point's place in the input.
                if (points[row].params[param] != points[from].params[param]) {
                    return PointName(row) + " should be " + PointName(base) + " with " +
                           ParameterKey(design.parameters[swapped]) + " from " + PointName(other) +
                           ": the rows are not in the saltelli layout of " + std::to_string(rows) +
                           " rows per base point";
                }
            }
            return std::nullopt;
        };
        for (std::size_t j = 0; j < k; ++j) {
            // The first mismatch ends the search; in each block AB_j is tested before BA_j of the
            // same parameter.
            if (auto fault = check(first + 1 + j, j, true)) {
                return fault;
            }
            if (design.secondOrder) {
                if (auto fault = check(first + 1 + k + j, j, false)) {
                    return fault;
                }
            }
        }
    }
    return std::nullopt;
}

namespace {

// Computes the Sobol indices of a prefix of the kept blocks. It keeps a reference to the sample,
// which must outlive it, and no other state, so calls to Estimate do not affect each other.
class SobolEstimator : public SensitivityEstimator {
  public:
    explicit SobolEstimator(const KeptSample& sample) : sample_(sample) {}

    // The order must match the positions Estimate writes to. With 3 parameters S1 takes 0 to 2, ST
    // 3 to 5, and the pairs (0,1), (0,2) and (1,2) take 6 to 8.
    std::vector<IndexSlot> Slots() const override {
        const std::size_t k = sample_.design.parameters.size();
        std::vector<IndexSlot> slots;
        for (std::size_t j = 0; j < k; ++j) {
            slots.push_back({SensitivityIndex::S1, j, std::nullopt, std::nullopt});
        }
        for (std::size_t j = 0; j < k; ++j) {
            slots.push_back({SensitivityIndex::ST, j, std::nullopt, std::nullopt});
        }
        for (std::size_t j = 0; j < k && sample_.design.secondOrder; ++j) {
            for (std::size_t l = j + 1; l < k; ++l) {
                slots.push_back({SensitivityIndex::S2, j, l, std::nullopt});
            }
        }
        return slots;
    }

    // Nothing when the first `blocks` blocks' values do not vary.
    std::optional<StepIndices> Estimate(std::size_t blocks, const SensitivityOptions& options,
                                        const std::atomic<bool>& stop) const override;

  private:
    const KeptSample& sample_;
};

std::optional<StepIndices> SobolEstimator::Estimate(std::size_t blocks,
                                                    const SensitivityOptions& options,
                                                    const std::atomic<bool>& stop) const {
    const SensitivityDesign& design = sample_.design;
    const std::vector<double>& values = sample_.values;
    const std::size_t k = design.parameters.size();
    const std::size_t rows = sample_.blockRows;
    const std::size_t count = blocks * rows;
    // Normalised over every row of the layout, as the standard library does: a first-order
    // layout (A, AB_j, B) and a second-order one (with the BA_j rows) on the same base points then
    // give S1 and ST that differ by O(1/N), since S1 is not invariant under a shift of the values.
    double sum = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        sum = sum + values[i];
    }
    const double mean = sum / static_cast<double>(count);
    double squares = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const double d = values[i] - mean;
        squares = squares + d * d;
    }
    const double sd = std::sqrt(squares / static_cast<double>(count));
    // Written as a negation so that a NaN is turned away along with zero, before the division by
    // sd below. AnalyseSensitivity passes over a step that returns nothing.
    if (!(sd > 0.0)) {
        return std::nullopt;
    }
    // Normalised once per step; the resamples reuse these numbers and are not normalised again.
    std::vector<double> z(count);
    for (std::size_t i = 0; i < count; ++i) {
        z[i] = (values[i] - mean) / sd;
    }
    // One per unordered pair: 3 parameters give 3, a single one gives 0.
    const std::size_t pairs = design.secondOrder ? k * (k - 1) / 2 : 0;
    // Fills out with 2k + pairs numbers for the blocks listed in pick, where a resample can name a
    // block more than once.
    const BlockEstimator estimate = [&](const std::vector<std::size_t>& pick, double* out) {
        // Blocks are drawn whole, so the A, AB, BA and B rows of one base point stay together.
        // With 8 rows, a pick of block 2 and row 7 reads z[23], that block's B.
        const auto at = [&](std::size_t i, std::size_t row) { return z[pick[i] * rows + row]; };
        const std::size_t n = pick.size();
        const auto nd = static_cast<double>(n);
        const std::size_t b = rows - 1;
        // The variance of [A; B], A first.
        double total = 0.0;
        double low = at(0, 0);
        double high = low;
        for (const std::size_t row : {std::size_t{0}, b}) {
            for (std::size_t i = 0; i < n; ++i) {
                total = total + at(i, row);
                low = std::min(low, at(i, row));
                high = std::max(high, at(i, row));
            }
        }
        // A resample may draw only equal A and B values even though the step as a whole varies.
        // Comparing the extremes detects this exactly, whereas a variance computed around a
        // rounded centre might come out slightly above zero.
        if (!(high > low)) {
            std::fill(out, out + 2 * k + pairs, 0.0);
            return;
        }
        const double centre = total / (2.0 * nd);
        double spread = 0.0;
        for (const std::size_t row : {std::size_t{0}, b}) {
            for (std::size_t i = 0; i < n; ++i) {
                const double d = at(i, row) - centre;
                spread = spread + d * d;
            }
        }
        const double variance = spread / (2.0 * nd);
        // For two blocks with A = (1, -1), B = (-1, 1) and AB_j = (0, -1), the centre is 0 and the
        // variance 1. The S1 sum is (-1)(-1) + (1)(0) = 1, giving 0.5; the ST sum is 1 + 0 = 1,
        // giving 0.25. ST is never negative, being a sum of squares, but S1 can be, and it is not
        // clipped.
        for (std::size_t j = 0; j < k; ++j) {
            double first = 0.0;
            double totalEffect = 0.0;
            for (std::size_t i = 0; i < n; ++i) {
                first = first + at(i, b) * (at(i, 1 + j) - at(i, 0));
                const double d = at(i, 0) - at(i, 1 + j);
                totalEffect = totalEffect + d * d;
            }
            out[j] = first / nd / variance;
            out[k + j] = 0.5 * (totalEffect / nd) / variance;
        }
        std::size_t pair = 2 * k;
        // Runs after the loop above because it subtracts the S1 values already in out, which come
        // from the same pick.
        for (std::size_t j = 0; j < k && design.secondOrder; ++j) {
            for (std::size_t l = j + 1; l < k; ++l) {
                double joint = 0.0;
                for (std::size_t i = 0; i < n; ++i) {
                    // BA_j sits k rows after AB_j: with 3 parameters BA_1 is row 4 and AB_3 is row
                    // 3. Without second order row 1 + k is B, so this loop must not run then.
                    joint = joint + (at(i, 1 + k + j) * at(i, 1 + l) - at(i, 0) * at(i, b));
                }
                out[pair++] = joint / nd / variance - out[j] - out[l];
            }
        }
    };
    // The count must equal the length of Slots, since AnalyseSensitivity pairs the two by
    // position. The lambda refers to z and other locals, so it is usable only during this call.
    return Bootstrap(blocks, 2 * k + pairs, estimate, options, stop);
}

// The estimator takes the last row of a block for B and finds BA_j from row 1 + k on, so this
// count has to be k + 2, or 2k + 2 with second order.
std::uint64_t SaltelliRows(const SensitivityDesign& design) {
    return RowsPerUnit(DesignMethod::Saltelli, design.parameters.size(), design.secondOrder);
}

void CheckSaltelliLayout(const SensitivityDesign& design,
                         const std::vector<SensitivityPoint>& points,
                         const SensitivityOptions& options) {
    // Turns the returned text into a UsageError that names the input. AnalyseSensitivity calls
    // this before it looks at any values.
    if (const auto fault = SaltelliLayoutFault(design, points)) {
        Refuse(options, *fault);
    }
}

// Refuses only when all kept values are equal. If just a shorter prefix is constant, Estimate
// returns nothing for that step and the larger ones still count.
std::unique_ptr<SensitivityEstimator> MakeSobol(const KeptSample& sample,
                                                const SensitivityOptions& options) {
    // Without variance the indices are 0 / 0.
    RefuseConstant(sample, options, "there is no variance to apportion");
    return std::make_unique<SobolEstimator>(sample);
}

SensitivityReport SobolReport(const SensitivityDesign& design) {
    using I = SensitivityIndex;
    SensitivityReport report;
    report.estimated =
        std::string("Sobol indices") + (design.secondOrder ? " with second order" : "");
    report.title = "Sobol indices of ";
    report.columns = {{I::S1}, {I::S1, true}, {I::ST}, {I::ST, true}};
    // A single parameter has no pairs, so Slots lists no S2 and the pair columns stay empty even
    // with second order on; the second_order setting below still records the design's flag.
    if (design.secondOrder && design.parameters.size() > 1) {
        report.pairColumns = {{I::S2}, {I::S2, true}};
    }
    report.convergence = {I::S1, I::ST};
    report.chart = SensitivityChart::SobolBars;
    report.settings["second_order"] = design.secondOrder;
    return report;
}

}  // namespace

// The hooks through which AnalyseSensitivity reaches this estimator. checkSettings is not set
// here, and blockRows is not OnePointPerBlock, so SensitivityTakesAnySample is false for Sobol.
const SensitivityMethodEntry SobolMethod{.name = "sobol",
                                         .layout = "saltelli",
                                         .blocks = "base points",
                                         .setting = "order",
                                         .blockRows = SaltelliRows,
                                         .checkLayout = CheckSaltelliLayout,
                                         .make = MakeSobol,
                                         .report = SobolReport};

}  // namespace orlimar
