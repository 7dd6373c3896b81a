#include "sensitivity/sensitivity.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numbers>
#include <numeric>

#include "model/correct_maths.h"
#include "model/number_text.h"
#include "model/uniform_source.h"
#include "runner/designs.h"
#include "store/input_text.h"

namespace orlimar {

namespace {

std::string Key(std::size_t param) {
    return std::string(ParamTable[param].Key);
}

[[noreturn]] void Refuse(const SensitivityOptions& options, const std::string& what) {
    throw UsageError(options.source + ": " + what);
}

std::string Point(std::size_t index) {
    return "point " + std::to_string(index + 1);
}

std::string BlockName(const SensitivityDesign& design, bool plural) {
    switch (design.method) {
        case SensitivityMethod::Sobol:
            return plural ? "base points" : "base point";
        case SensitivityMethod::Morris:
            return plural ? "trajectories" : "trajectory";
        case SensitivityMethod::Pawn:
            break;
    }
    return plural ? "points" : "point";
}

// A parameter the design does not vary has one value throughout.
void CheckOthersFixed(const SensitivityDesign& design, const std::vector<SensitivityPoint>& points,
                      const SensitivityOptions& options) {
    for (std::size_t param = 0; param < ParamCount; ++param) {
        if (std::find(design.parameters.begin(), design.parameters.end(), param) !=
            design.parameters.end()) {
            continue;
        }
        for (std::size_t i = 1; i < points.size(); ++i) {
            if (points[i].params[param] != points[0].params[param]) {
                Refuse(options, Key(param) + " is not among the design's parameters but varies (" +
                                    ShortestRoundTrip(points[0].params[param]) + " at point 1, " +
                                    ShortestRoundTrip(points[i].params[param]) + " at " + Point(i) +
                                    ")");
            }
        }
    }
}

}  // namespace

// Every row of a block must be A or B with the columns the layout says taken from the other.
std::optional<std::string> SaltelliLayoutFault(const SensitivityDesign& design,
                                               const std::vector<SensitivityPoint>& points) {
    const std::size_t k = design.parameters.size();
    const std::size_t rows = SensitivityBlockRows(design);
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
                if (points[row].params[param] != points[from].params[param]) {
                    return Point(row) + " should be " + Point(base) + " with " +
                           Key(design.parameters[swapped]) + " from " + Point(other) +
                           ": the rows are not in the saltelli layout of " + std::to_string(rows) +
                           " rows per base point";
                }
            }
            return std::nullopt;
        };
        for (std::size_t j = 0; j < k; ++j) {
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

// The design column in which point `to` differs from point `from`; fails unless it is exactly one.
std::size_t MovedColumn(const SensitivityDesign& design,
                        const std::vector<SensitivityPoint>& points, std::size_t from,
                        std::size_t to, const SensitivityOptions& options) {
    std::optional<std::size_t> moved;
    for (std::size_t column = 0; column < design.parameters.size(); ++column) {
        const std::size_t param = design.parameters[column];
        if (points[to].params[param] == points[from].params[param]) {
            continue;
        }
        if (moved) {
            Refuse(options, Point(to) + " moves " + Key(design.parameters[*moved]) + " and " +
                                Key(param) + " from " + Point(from) +
                                ": a morris trajectory moves one parameter per step");
        }
        moved = column;
    }
    if (!moved) {
        Refuse(options, Point(to) + " is " + Point(from) +
                            " again: a morris trajectory moves one parameter per step");
    }
    return *moved;
}

// Each trajectory moves every parameter once, by delta of its range when the ranges are known.
void CheckMorrisLayout(const SensitivityDesign& design, const std::vector<SensitivityPoint>& points,
                       const SensitivityOptions& options) {
    const std::size_t k = design.parameters.size();
    const double delta = MorrisDelta(design.levels);
    for (std::size_t first = 0; first < points.size(); first += k + 1) {
        std::vector<bool> moved(k, false);
        for (std::size_t step = 0; step < k; ++step) {
            const std::size_t from = first + step;
            const std::size_t column = MovedColumn(design, points, from, from + 1, options);
            const std::size_t param = design.parameters[column];
            if (moved[column]) {
                Refuse(options, Point(from + 1) + " moves " + Key(param) +
                                    " a second time in its trajectory: a morris trajectory moves "
                                    "every parameter once");
            }
            moved[column] = true;
            if (design.ranges.empty()) {
                continue;
            }
            const auto [low, high] = design.ranges[column];
            const double width = high - low;
            const double distance =
                std::fabs(points[from + 1].params[param] - points[from].params[param]);
            if (!(std::fabs(distance - delta * width) <= 1e-9 * width)) {
                Refuse(options, Point(from + 1) + " moves " + Key(param) + " by " +
                                    ShortestRoundTrip(distance) + ", not delta (B - A) = " +
                                    ShortestRoundTrip(delta * width) + " for " +
                                    std::to_string(design.levels) + " levels and the range " +
                                    ShortestRoundTrip(low) + ":" + ShortestRoundTrip(high));
            }
        }
    }
}

// 2^e such that the values times it lie within 2^+-400 (1 when they already do), so that no sum
// of their squares overflows and no square underflows.
int ScaleExponent(const std::vector<double>& values) {
    double largest = 0.0;
    for (const double value : values) {
        largest = std::max(largest, std::fabs(value));
    }
    if (largest == 0.0) {
        return 0;
    }
    const int exponent = std::ilogb(largest);
    return exponent > 400 || exponent < -400 ? -exponent : 0;
}

// The standard deviation (ddof 1) of each of `count` estimates over the resamples, stored
// resample after resample.
std::vector<double> SpreadOf(const std::vector<double>& resampled, std::size_t count) {
    const std::size_t resamples = resampled.size() / count;
    std::vector<double> spread(count);
    for (std::size_t e = 0; e < count; ++e) {
        double sum = 0.0;
        for (std::size_t r = 0; r < resamples; ++r) {
            sum = sum + resampled[r * count + e];
        }
        const double mean = sum / static_cast<double>(resamples);
        double squares = 0.0;
        for (std::size_t r = 0; r < resamples; ++r) {
            const double d = resampled[r * count + e] - mean;
            squares = squares + d * d;
        }
        spread[e] = std::sqrt(squares / static_cast<double>(resamples - 1));
    }
    return spread;
}

// The estimates of the blocks `pick` (each an index into the blocks at hand), in a fixed order.
using Estimator = std::function<void(const std::vector<std::size_t>& pick, double* out)>;

// The point estimates from every block once, and their confidence half-widths from resamples of
// the blocks. Nothing when stopped.
std::optional<std::pair<std::vector<double>, std::vector<double>>> Bootstrap(
    std::size_t blocks, std::size_t count, const Estimator& estimate,
    const SensitivityOptions& options, const std::atomic<bool>& stop) {
    std::vector<std::size_t> pick(blocks);
    std::iota(pick.begin(), pick.end(), std::size_t{0});
    std::vector<double> estimates(count);
    estimate(pick, estimates.data());
    SeededSource source(options.seed);
    std::vector<double> resampled(options.resamples * count);
    for (std::uint64_t r = 0; r < options.resamples; ++r) {
        if (stop.load()) {
            return std::nullopt;
        }
        for (std::size_t& chosen : pick) {
            chosen = static_cast<std::size_t>(Below(source, blocks));
        }
        estimate(pick, resampled.data() + r * count);
    }
    std::vector<double> conf = SpreadOf(resampled, count);
    const double z = NormalQuantile(0.5 + options.confidence / 2.0);
    if (!std::isfinite(z)) {
        // The largest double below 1: half of it past 0.5 rounds to 1, whose quantile is infinite.
        Refuse(options, "a confidence level of " + ShortestRoundTrip(options.confidence) +
                            " is too close to 1: its intervals would be infinite");
    }
    for (double& c : conf) {
        c = z * c;
    }
    return std::pair{std::move(estimates), std::move(conf)};
}

// Sobol indices from the first `blocks` kept blocks of `values` (block after block); nothing when
// their values do not vary.
std::optional<std::pair<std::vector<double>, std::vector<double>>> SobolStep(
    const SensitivityDesign& design, const std::vector<double>& values, std::size_t blocks,
    const SensitivityOptions& options, const std::atomic<bool>& stop, bool& constant) {
    const std::size_t k = design.parameters.size();
    const std::size_t rows = SensitivityBlockRows(design);
    const std::size_t count = blocks * rows;
    // Normalised over the rows both layouts have (A, AB_j, B), so that a design without the BA_j
    // rows gives the same S1 and ST as one with them on the same base points: S1 is not
    // invariant under a shift of the values.
    const auto shared = [&](std::size_t i) { return i % rows <= k || i % rows == rows - 1; };
    double sum = 0.0;
    std::size_t sharedCount = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (shared(i)) {
            sum = sum + values[i];
            ++sharedCount;
        }
    }
    const double mean = sum / static_cast<double>(sharedCount);
    double squares = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        if (shared(i)) {
            const double d = values[i] - mean;
            squares = squares + d * d;
        }
    }
    const double sd = std::sqrt(squares / static_cast<double>(sharedCount));
    constant = !(sd > 0.0);
    if (constant) {
        return std::nullopt;
    }
    std::vector<double> z(count);
    for (std::size_t i = 0; i < count; ++i) {
        z[i] = (values[i] - mean) / sd;
    }
    const std::size_t pairs = design.secondOrder ? k * (k - 1) / 2 : 0;
    const Estimator estimate = [&](const std::vector<std::size_t>& pick, double* out) {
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
        for (std::size_t j = 0; j < k && design.secondOrder; ++j) {
            for (std::size_t l = j + 1; l < k; ++l) {
                double joint = 0.0;
                for (std::size_t i = 0; i < n; ++i) {
                    joint = joint + (at(i, 1 + k + j) * at(i, 1 + l) - at(i, 0) * at(i, b));
                }
                out[pair++] = joint / nd / variance - out[j] - out[l];
            }
        }
    };
    return Bootstrap(blocks, 2 * k + pairs, estimate, options, stop);
}

// mu, mu_star and sigma of each parameter from the first `blocks` trajectories' effects (one row
// of k per trajectory); mu_star's half-width by bootstrap.
std::optional<std::pair<std::vector<double>, std::vector<double>>> MorrisStep(
    std::size_t k, const std::vector<double>& effects, std::size_t blocks,
    const SensitivityOptions& options, const std::atomic<bool>& stop) {
    const auto nd = static_cast<double>(blocks);
    std::vector<double> estimates(3 * k);
    for (std::size_t c = 0; c < k; ++c) {
        double sum = 0.0;
        double absolute = 0.0;
        for (std::size_t t = 0; t < blocks; ++t) {
            sum = sum + effects[t * k + c];
            absolute = absolute + std::fabs(effects[t * k + c]);
        }
        const double mu = sum / nd;
        double squares = 0.0;
        for (std::size_t t = 0; t < blocks; ++t) {
            const double d = effects[t * k + c] - mu;
            squares = squares + d * d;
        }
        estimates[c] = mu;
        estimates[k + c] = absolute / nd;
        estimates[2 * k + c] = std::sqrt(squares / (nd - 1.0));
    }
    const Estimator muStar = [&](const std::vector<std::size_t>& pick, double* out) {
        for (std::size_t c = 0; c < k; ++c) {
            double absolute = 0.0;
            for (const std::size_t t : pick) {
                absolute = absolute + std::fabs(effects[t * k + c]);
            }
            out[c] = absolute / static_cast<double>(pick.size());
        }
    };
    auto conf = Bootstrap(blocks, k, muStar, options, stop);
    if (!conf) {
        return std::nullopt;
    }
    return std::pair{std::move(estimates), std::move(conf->second)};
}

// The equal-probability quantiles q_0 .. q_S of `sorted` (ascending): q_s by linear interpolation
// between the order statistics at h = (n - 1) s / S, so q_0 is the least value and q_S the largest.
std::vector<double> SliceEdges(const std::vector<double>& sorted, std::size_t slices) {
    const std::size_t n = sorted.size();
    std::vector<double> edges(slices + 1);
    for (std::size_t s = 0; s <= slices; ++s) {
        const double h =
            static_cast<double>((n - 1) * s) / static_cast<double>(slices);  // exact numerator
        const double below = std::floor(h);
        const auto lo = static_cast<std::size_t>(below);
        const double fraction = h - below;
        edges[s] =
            fraction == 0.0 ? sorted[lo] : sorted[lo] + fraction * (sorted[lo + 1] - sorted[lo]);
    }
    return edges;
}

// The five PAWN statistics of the Kolmogorov-Smirnov distances of the slices that hold a point,
// in the order min, mean, median, max, cv.
std::array<double, 5> PawnStatistics(std::vector<double> distances) {
    const auto m = static_cast<double>(distances.size());
    double sum = 0.0;
    for (const double d : distances) {
        sum = sum + d;
    }
    const double mean = sum / m;
    double squares = 0.0;
    for (const double d : distances) {
        const double e = d - mean;
        squares = squares + e * e;
    }
    const double spread = std::sqrt(squares / m);
    std::sort(distances.begin(), distances.end());
    const std::size_t half = distances.size() / 2;
    const double median =
        distances.size() % 2 == 1 ? distances[half] : (distances[half - 1] + distances[half]) / 2.0;
    // Every distance 0 (an output that does not vary among the points drawn) has no spread.
    const double cv = mean > 0.0 ? spread / mean : 0.0;
    return {distances.front(), mean, median, distances.back(), cv};
}

// PAWN indices from the first `count` kept points: `columns` holds each design column's values
// and `values` the output, point after point. Out: the five statistics, each for every parameter
// (PAWN_min of each, then PAWN_mean of each, ...).
std::optional<std::pair<std::vector<double>, std::vector<double>>> PawnStep(
    const std::vector<std::vector<double>>& columns, const std::vector<double>& values,
    std::size_t count, std::size_t slices, const SensitivityOptions& options,
    const std::atomic<bool>& stop) {
    const std::size_t k = columns.size();
    const Estimator estimate = [&](const std::vector<std::size_t>& pick, double* out) {
        const std::size_t n = pick.size();
        // The picked points by their output, so that both distributions are read in one pass.
        std::vector<std::size_t> byValue(n);
        std::iota(byValue.begin(), byValue.end(), std::size_t{0});
        std::sort(byValue.begin(), byValue.end(),
                  [&](std::size_t a, std::size_t b) { return values[pick[a]] < values[pick[b]]; });
        std::vector<double> sorted(n);
        std::vector<std::size_t> slice(n);
        std::vector<std::size_t> inSlice(slices);
        std::vector<std::size_t> below(slices);
        std::vector<double> distance(slices);
        for (std::size_t c = 0; c < k; ++c) {
            for (std::size_t i = 0; i < n; ++i) {
                sorted[i] = columns[c][pick[i]];
            }
            std::sort(sorted.begin(), sorted.end());
            const std::vector<double> edges = SliceEdges(sorted, slices);
            // Slice s holds q_s <= x < q_s+1; the last one q_S-1 <= x <= q_S, the largest value
            // included. Equal edges (ties in the sample) leave a slice empty.
            std::fill(inSlice.begin(), inSlice.end(), 0);
            for (std::size_t i = 0; i < n; ++i) {
                const double x = columns[c][pick[i]];
                slice[i] = static_cast<std::size_t>(
                    std::upper_bound(edges.begin() + 1, edges.end() - 1, x) - (edges.begin() + 1));
                ++inSlice[slice[i]];
            }
            // The largest gap between the slice's empirical distribution of the output and that
            // of all points, taken where both step: after the last of each run of equal values.
            std::fill(below.begin(), below.end(), 0);
            std::fill(distance.begin(), distance.end(), 0.0);
            for (std::size_t r = 0; r < n; ++r) {
                ++below[slice[byValue[r]]];
                if (r + 1 < n && values[pick[byValue[r + 1]]] == values[pick[byValue[r]]]) {
                    continue;
                }
                const double all = static_cast<double>(r + 1) / static_cast<double>(n);
                for (std::size_t s = 0; s < slices; ++s) {
                    if (inSlice[s] > 0) {
                        const double gap = std::fabs(
                            static_cast<double>(below[s]) / static_cast<double>(inSlice[s]) - all);
                        distance[s] = std::max(distance[s], gap);
                    }
                }
            }
            std::vector<double> held;
            for (std::size_t s = 0; s < slices; ++s) {
                if (inSlice[s] > 0) {
                    held.push_back(distance[s]);
                }
            }
            const std::array<double, 5> statistics = PawnStatistics(std::move(held));
            for (std::size_t i = 0; i < statistics.size(); ++i) {
                out[i * k + c] = statistics[i];
            }
        }
    };
    return Bootstrap(count, 5 * k, estimate, options, stop);
}

// The effects (y(x + delta e_i) - y(x)) / delta of the kept trajectories, k per trajectory in
// design column order.
std::vector<double> ElementaryEffects(const SensitivityDesign& design,
                                      const std::vector<SensitivityPoint>& points,
                                      const std::vector<std::size_t>& kept,
                                      const std::vector<double>& values,
                                      const SensitivityOptions& options) {
    const std::size_t k = design.parameters.size();
    const double delta = MorrisDelta(design.levels);
    std::vector<double> effects(kept.size() * k);
    for (std::size_t t = 0; t < kept.size(); ++t) {
        const std::size_t first = kept[t] * (k + 1);
        for (std::size_t step = 0; step < k; ++step) {
            const std::size_t from = first + step;
            const std::size_t column = MovedColumn(design, points, from, from + 1, options);
            const std::size_t param = design.parameters[column];
            const bool up = points[from + 1].params[param] > points[from].params[param];
            const double before = values[t * (k + 1) + step];
            const double after = values[t * (k + 1) + step + 1];
            effects[t * k + column] = (up ? after - before : before - after) / delta;
        }
    }
    return effects;
}

}  // namespace

std::string_view SensitivityIndexName(SensitivityIndex index) {
    switch (index) {
        case SensitivityIndex::S1:
            return "S1";
        case SensitivityIndex::ST:
            return "ST";
        case SensitivityIndex::S2:
            return "S2";
        case SensitivityIndex::Mu:
            return "mu";
        case SensitivityIndex::MuStar:
            return "mu_star";
        case SensitivityIndex::Sigma:
            return "sigma";
        case SensitivityIndex::PawnMin:
            return "PAWN_min";
        case SensitivityIndex::PawnMean:
            return "PAWN_mean";
        case SensitivityIndex::PawnMedian:
            return "PAWN_median";
        case SensitivityIndex::PawnMax:
            return "PAWN_max";
        case SensitivityIndex::PawnCv:
            return "PAWN_cv";
    }
    return "?";
}

std::uint64_t SensitivityBlockRows(const SensitivityDesign& design) {
    if (design.method == SensitivityMethod::Pawn) {
        return 1;
    }
    return RowsPerUnit(
        design.method == SensitivityMethod::Morris ? DesignMethod::Morris : DesignMethod::Saltelli,
        design.parameters.size(), design.secondOrder);
}

std::optional<SensitivityResult> AnalyseSensitivity(const SensitivityDesign& design,
                                                    const std::vector<SensitivityPoint>& points,
                                                    const SensitivityOptions& options,
                                                    const std::atomic<bool>& stop) {
    const std::size_t k = design.parameters.size();
    const bool sobol = design.method == SensitivityMethod::Sobol;
    const bool pawn = design.method == SensitivityMethod::Pawn;
    SensitivityResult result;
    result.blockRows = SensitivityBlockRows(design);
    if (pawn && design.slices < 1) {
        Refuse(options, "PAWN needs at least one slice");
    }
    if (k == 0 || points.empty() || points.size() % result.blockRows != 0) {
        Refuse(options, std::to_string(points.size()) + " design points do not divide into " +
                            BlockName(design, true) + " of " + std::to_string(result.blockRows) +
                            " (" +
                            (sobol  ? "saltelli"
                             : pawn ? "pawn"
                                    : "morris") +
                            ", " + std::to_string(k) + (k == 1 ? " parameter)" : " parameters)"));
    }
    CheckOthersFixed(design, points, options);
    if (sobol) {
        if (const auto fault = SaltelliLayoutFault(design, points)) {
            Refuse(options, *fault);
        }
    } else if (design.method == SensitivityMethod::Morris) {
        CheckMorrisLayout(design, points, options);
    }

    // The kept blocks' values, block after block.
    result.blocks = points.size() / result.blockRows;
    std::vector<std::size_t> kept;
    std::vector<double> values;
    for (std::size_t block = 0; block < result.blocks; ++block) {
        const auto first = points.begin() + static_cast<std::ptrdiff_t>(block * result.blockRows);
        const auto last = first + static_cast<std::ptrdiff_t>(result.blockRows);
        if (std::all_of(first, last,
                        [](const SensitivityPoint& p) { return p.value.has_value(); })) {
            kept.push_back(block);
            for (auto point = first; point != last; ++point) {
                values.push_back(*point->value);
            }
        }
    }
    result.keptBlocks = kept.size();
    if (kept.size() < 2) {
        Refuse(options, std::to_string(kept.size()) + " of " + std::to_string(result.blocks) + " " +
                            BlockName(design, true) + " kept: indices need at least two");
    }
    const std::uint64_t least = pawn ? std::max<std::uint64_t>(2, design.slices) : 2;
    if (kept.size() < least) {
        Refuse(options, std::to_string(kept.size()) + " of " + std::to_string(result.blocks) +
                            " points kept: PAWN with " + std::to_string(design.slices) +
                            " slices needs at least " + std::to_string(least) + " points");
    }
    const int exponent = ScaleExponent(values);
    for (double& value : values) {
        value = std::ldexp(value, exponent);
    }
    // Without variance the Sobol indices are 0 / 0, and PAWN has no distributions to compare;
    // Morris effects are simply 0.
    const auto constantUpTo = [&](std::size_t count) {
        return std::all_of(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(count),
                           [&](double value) { return value == values.front(); });
    };
    if (!(design.method == SensitivityMethod::Morris) && constantUpTo(values.size())) {
        Refuse(options, options.value + " is " +
                            ShortestRoundTrip(std::ldexp(values.front(), -exponent)) +
                            " at every point kept: " +
                            (sobol ? "there is no variance to apportion"
                                   : "there is no distribution to compare"));
    }
    const std::vector<double> effects =
        design.method == SensitivityMethod::Morris
            ? ElementaryEffects(design, points, kept, values, options)
            : std::vector<double>();
    // PAWN: each design column's values at the kept points.
    std::vector<std::vector<double>> columns;
    if (pawn) {
        for (const std::size_t param : design.parameters) {
            std::vector<double>& column = columns.emplace_back();
            for (const std::size_t point : kept) {
                column.push_back(points[point].params[param]);
            }
        }
    }

    std::vector<std::uint64_t> sizes;
    for (const std::uint64_t divisor : {8u, 4u, 2u, 1u}) {
        const std::uint64_t n = result.keptBlocks / divisor;
        if (n >= least && (sizes.empty() || n > sizes.back())) {
            sizes.push_back(n);
        }
    }
    for (const std::uint64_t n : sizes) {
        bool constant = false;
        std::optional<std::pair<std::vector<double>, std::vector<double>>> step;
        switch (design.method) {
            case SensitivityMethod::Sobol:
                step = SobolStep(design, values, n, options, stop, constant);
                break;
            case SensitivityMethod::Morris:
                step = MorrisStep(k, effects, n, options, stop);
                break;
            case SensitivityMethod::Pawn:
                if (!constantUpTo(n)) {
                    step = PawnStep(columns, values, n, design.slices, options, stop);
                }
                break;
        }
        if (stop.load()) {
            return std::nullopt;
        }
        if (!step) {
            continue;  // too few blocks that vary among the first ones
        }
        result.steps.push_back(n);
        const auto& [estimates, conf] = *step;
        const auto add = [&](SensitivityIndex index, std::size_t column,
                             std::optional<std::size_t> column2, double estimate,
                             std::optional<double> half) {
            SensitivityEstimate entry;
            entry.n = n;
            entry.index = index;
            entry.parameter = design.parameters[column];
            if (column2) {
                entry.parameter2 = design.parameters[*column2];
            }
            entry.estimate = estimate;
            entry.conf = half;
            result.estimates.push_back(entry);
        };
        if (sobol) {
            for (std::size_t j = 0; j < k; ++j) {
                add(SensitivityIndex::S1, j, std::nullopt, estimates[j], conf[j]);
            }
            for (std::size_t j = 0; j < k; ++j) {
                add(SensitivityIndex::ST, j, std::nullopt, estimates[k + j], conf[k + j]);
            }
            std::size_t pair = 2 * k;
            for (std::size_t j = 0; j < k && design.secondOrder; ++j) {
                for (std::size_t l = j + 1; l < k; ++l, ++pair) {
                    add(SensitivityIndex::S2, j, l, estimates[pair], conf[pair]);
                }
            }
        } else if (pawn) {
            constexpr std::array kinds{SensitivityIndex::PawnMin, SensitivityIndex::PawnMean,
                                       SensitivityIndex::PawnMedian, SensitivityIndex::PawnMax,
                                       SensitivityIndex::PawnCv};
            for (std::size_t i = 0; i < kinds.size(); ++i) {
                for (std::size_t c = 0; c < k; ++c) {
                    add(kinds[i], c, std::nullopt, estimates[i * k + c], conf[i * k + c]);
                }
            }
        } else {
            // Effects were scaled with the values; mu, mu_star and sigma scale back exactly.
            const auto back = [&](double x) { return std::ldexp(x, -exponent); };
            for (std::size_t c = 0; c < k; ++c) {
                add(SensitivityIndex::Mu, c, std::nullopt, back(estimates[c]), std::nullopt);
            }
            for (std::size_t c = 0; c < k; ++c) {
                add(SensitivityIndex::MuStar, c, std::nullopt, back(estimates[k + c]),
                    back(conf[c]));
            }
            for (std::size_t c = 0; c < k; ++c) {
                add(SensitivityIndex::Sigma, c, std::nullopt, back(estimates[2 * k + c]),
                    std::nullopt);
            }
        }
    }
    if (result.steps.empty()) {
        // Sobol normalises over the A, AB_j and B rows; only the BA_j rows varied.
        Refuse(options, options.value +
                            " does not vary over the A, AB and B rows kept: there is no variance "
                            "to apportion");
    }
    for (const SensitivityEstimate& entry : result.estimates) {
        if (!std::isfinite(entry.estimate) || (entry.conf && !std::isfinite(*entry.conf))) {
            Refuse(options, "the indices of " + options.value + " are too large for a double");
        }
    }
    return result;
}

double NormalQuantile(double p) {
    // The upper half by symmetry: 1 - p is exact there, and the lower tail's probabilities are
    // small numbers that erfc gives to full precision.
    if (p > 0.5) {
        return -NormalQuantile(1.0 - p);
    }
    // Acklam's rational approximation (relative error below 1.2e-9), then one step of Halley's
    // method on the exact normal distribution, which brings it to the precision of erfc.
    constexpr double a[] = {-3.969683028665376e+01, 2.209460984245205e+02,  -2.759285104469687e+02,
                            1.383577518672690e+02,  -3.066479806614716e+01, 2.506628277459239e+00};
    constexpr double b[] = {-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02,
                            6.680131188771972e+01, -1.328068155288572e+01};
    constexpr double c[] = {-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
                            -2.549732539343734e+00, 4.374664141464968e+00,  2.938163982698783e+00};
    constexpr double d[] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                            3.754408661907416e+00};
    constexpr double low = 0.02425;
    double x = 0.0;
    if (p < low) {
        const double q = std::sqrt(-2.0 * cr::Log(p));
        x = (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
            ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1.0);
    } else {
        const double q = p - 0.5;
        const double r = q * q;
        x = (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
            (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1.0);
    }
    const double e = 0.5 * cr::Erfc(-x / std::sqrt(2.0)) - p;
    const double u = e * std::sqrt(2.0 * std::numbers::pi) * cr::Exp(x * x / 2.0);
    return x - u / (1.0 + x * u / 2.0);
}

}  // namespace orlimar
