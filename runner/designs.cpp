/*
 * Generates points in the unit cube by five methods, scales them to ranges or distributions, and
 * turns columns supplied by a caller into the same form. MakeDesign sends the request through
 * Check, which settles parameters, counts and limits, then calls one generator, scales its points
 * and records the recipe. Values lie row after row, so value i belongs to column i % k, which the
 * generators, the scaling and the quantile loop rely on. Latin hypercube, random and Morris
 * designs draw from one source in a fixed order, so moving, adding or dropping a draw changes the
 * design a seed gives.
 */
#include "runner/designs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

#include "model/model_params.h"
#include "model/uniform_source.h"
#include "runner/argument_rules.h"
#include "store/input_text.h"

namespace orlimar {

namespace {

// This width, the 2^-32 factor in SobolPoints and the sequence length in Check belong together and
// must change as one.
constexpr int kBits = 32;

// One row of Joe and Kuo's table: the degree s of the primitive polynomial, its inner
// coefficients a (most significant first) and the initial direction numbers m_1 .. m_s.
struct DirectionRow {
    int degree;
    std::uint32_t coefficients;
    std::array<std::uint32_t, 5> initial;
};

// Dimensions 2 to 10 of new-joe-kuo-6.21201.
constexpr std::array<DirectionRow, MaxSobolDimensions - 1> kDirectionRows{{
    {1, 0, {1}},
    {2, 1, {1, 3}},
    {3, 1, {1, 3, 1}},
    {3, 2, {1, 1, 1}},
    {4, 1, {1, 1, 3, 3}},
    {4, 4, {1, 3, 5, 13}},
    {5, 2, {1, 1, 5, 5, 17}},
    {5, 4, {1, 1, 5, 5, 5}},
    {5, 7, {1, 1, 7, 11, 19}},
}};

using DirectionNumbers = std::array<std::uint32_t, kBits>;  // V_1 .. V_32, as V[0] .. V[31]

DirectionNumbers DirectionsOf(std::size_t dimension) {
    DirectionNumbers v{};
    if (dimension == 0) {
        for (int j = 0; j < kBits; ++j) {
            v[j] = std::uint32_t{1} << (kBits - 1 - j);
        }
        return v;
    }
    const DirectionRow& row = kDirectionRows[dimension - 1];
    const int s = row.degree;
    // The shift gives m_(j+1) the value m / 2^(j+1): the 3 in the row of degree 2 becomes 3/4.
    // Each initial number is below 2^(j+1), so no bit is lost.
    for (int j = 0; j < s; ++j) {
        v[j] = row.initial[j] << (kBits - 1 - j);
    }
    // The polynomial's recurrence on numbers already shifted. For the row of degree 2, v[2] is
    // v[0] ^ (v[0] >> 2) ^ v[1]: 1/2, 1/8 and 3/4 combine to 3/8. Each entry needs the s before
    // it, so j must rise.
    for (int j = s; j < kBits; ++j) {
        v[j] = v[j - s] ^ (v[j - s] >> s);
        for (int k = 1; k < s; ++k) {
            if ((row.coefficients >> (s - 1 - k)) & 1u) {
                v[j] ^= v[j - k];
            }
        }
    }
    return v;
}

// SplitMix64's finaliser: a well-mixed 64-bit hash.
std::uint64_t Mix(std::uint64_t z) {
    z += 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// Owen's nested scrambling of one 32-bit coordinate: every bit is flipped or not by a coin tied
// to the bits above it (its node in the binary tree of intervals), so points sharing a prefix
// keep sharing one.
std::uint32_t OwenScramble(std::uint32_t x, std::uint64_t key) {
    std::uint32_t scrambled = 0;
    for (int depth = 0; depth < kBits; ++depth) {
        const int bit = kBits - 1 - depth;
        // The leading 1 marks the depth, so the prefixes 0 and 00 are different nodes; for x
        // starting 101, depth 2 gives 4 | 2 = 6. The cast comes before the shift because at depth
        // 0 the shift is by 32, undefined for a 32-bit value.
        const std::uint64_t node =
            (std::uint64_t{1} << depth) | (static_cast<std::uint64_t>(x) >> (bit + 1));
        const auto flip = static_cast<std::uint32_t>(Mix(key ^ node) >> 63);
        scrambled |= (((x >> bit) & 1u) ^ flip) << bit;
    }
    return scrambled;
}

// Fisher-Yates with our own draws, so that a seed gives the same order everywhere.
template <class T>
void Shuffle(std::vector<T>& items, SeededSource& source) {
    // Position i - 1 swaps with one of the first i, itself included. Lists of 0 or 1 items draw
    // nothing from the source.
    for (std::size_t i = items.size(); i > 1; --i) {
        std::swap(items[i - 1], items[Below(source, i)]);
    }
}

UnitPoints Empty(std::size_t dimensions, std::uint64_t rows) {
    UnitPoints points;
    points.dimensions = dimensions;
    points.values.reserve(dimensions * rows);
    return points;
}

}  // namespace

namespace {

constexpr std::array<std::pair<std::string_view, DesignMethod>, 5> kMethods{{
    {"lhs", DesignMethod::Lhs},
    {"sobol", DesignMethod::Sobol},
    {"random", DesignMethod::Random},
    {"morris", DesignMethod::Morris},
    {"saltelli", DesignMethod::Saltelli},
}};

}  // namespace

std::string_view DesignMethodName(DesignMethod method) {
    for (const auto& [name, candidate] : kMethods) {
        if (candidate == method) {
            return name;
        }
    }
    return "?";
}

std::optional<DesignMethod> DesignMethodNamed(std::string_view name) {
    for (const auto& [candidate, method] : kMethods) {
        if (candidate == name) {
            return method;
        }
    }
    return std::nullopt;
}

// The rows that n counts as one. With k = 3, morris has 4 (a start and one step per parameter) and
// saltelli 8, or 5 without second order. MorrisTrajectories and SaltelliPoints must append exactly
// as many, and Check bounds n by it.
std::uint64_t RowsPerUnit(DesignMethod method, std::size_t k, bool secondOrder) {
    switch (method) {
        case DesignMethod::Morris:
            return k + 1;
        case DesignMethod::Saltelli:
            return secondOrder ? 2 * k + 2 : k + 2;
        default:
            return 1;
    }
}

// Needs at least 2 levels. With 4 levels it is 4 / 6 = 2/3, the same jump of levels / 2 grid steps
// that MorrisTrajectories makes when the number of levels is even.
double MorrisDelta(int levels) {
    return static_cast<double>(levels) / (2.0 * static_cast<double>(levels - 1));
}

UnitPoints SobolPoints(std::size_t dimensions, std::uint64_t first, std::uint64_t count,
                       std::optional<std::uint64_t> scrambleSeed) {
    std::vector<DirectionNumbers> directions;
    std::vector<std::uint64_t> keys;
    // `dimensions` may not exceed MaxSobolDimensions, the reach of the direction table. The seed
    // is hashed before d enters: with a plain seed ^ d, seed 0 in dimension 1 and seed 1 in
    // dimension 0 would share a key.
    for (std::size_t d = 0; d < dimensions; ++d) {
        directions.push_back(DirectionsOf(d));
        keys.push_back(scrambleSeed ? Mix(Mix(*scrambleSeed) ^ d) : 0);
    }
    UnitPoints points = Empty(dimensions, count);
    for (std::uint64_t i = first; i < first + count; ++i) {
        // The Gray code gives point i straight from its index, with no state from point i - 1, so
        // a large `first` costs nothing extra. Unscrambled, dimension 0 runs 0, 1/2, 3/4, 1/4.
        // Indices must stay below 2^32, as only kBits bits are read.
        const std::uint64_t gray = i ^ (i >> 1);
        for (std::size_t d = 0; d < dimensions; ++d) {
            std::uint32_t x = 0;
            for (int j = 0; j < kBits; ++j) {
                if ((gray >> j) & 1u) {
                    x ^= directions[d][j];
                }
            }
            if (scrambleSeed) {
                x = OwenScramble(x, keys[d]);
            }
            // A 32-bit integer times a power of two is exact in a double, and the largest result,
            // 1 - 2^-32, stays below 1.
            points.values.push_back(static_cast<double>(x) * 0x1.0p-32);
        }
    }
    return points;
}

UnitPoints LatinHypercube(std::size_t dimensions, std::uint64_t points, std::uint64_t seed) {
    SeededSource source(seed);
    std::vector<std::vector<std::uint64_t>> strata(dimensions, std::vector<std::uint64_t>(points));
    // A separate permutation per dimension puts exactly one point in each stratum of each column.
    // All are shuffled before the first draw inside a stratum, and that order is part of what a
    // seed gives.
    for (auto& order : strata) {
        std::iota(order.begin(), order.end(), std::uint64_t{0});
        Shuffle(order, source);
    }
    const auto n = static_cast<double>(points);
    UnitPoints design = Empty(dimensions, points);
    for (std::uint64_t i = 0; i < points; ++i) {
        for (std::size_t d = 0; d < dimensions; ++d) {
            const auto stratum = static_cast<double>(strata[d][i]);
            // With 4 points, stratum 2 and a draw of 0.5, the point lies at 2.5 / 4 = 0.625,
            // inside [0.5, 0.75).
            const double next = (stratum + 1.0) / n;
            // The sum may round up to the next stratum's edge; keep the point inside its own.
            const double u = std::min((stratum + source.Next()) / n, std::nextafter(next, 0.0));
            design.values.push_back(u);
        }
    }
    return design;
}

UnitPoints UniformPoints(std::size_t dimensions, std::uint64_t points, std::uint64_t seed) {
    SeededSource source(seed);
    UnitPoints design = Empty(dimensions, points);
    // Filled row by row, so a larger design from the same seed begins with the rows of a smaller
    // one.
    for (std::uint64_t i = 0; i < points * dimensions; ++i) {
        design.values.push_back(source.Next());
    }
    return design;
}

UnitPoints MorrisTrajectories(std::size_t dimensions, std::uint64_t trajectories, int levels,
                              std::uint64_t seed) {
    SeededSource source(seed);
    const std::uint64_t half = static_cast<std::uint64_t>(levels) / 2;  // delta in grid steps
    const double top = static_cast<double>(levels - 1);
    UnitPoints design = Empty(dimensions, trajectories * (dimensions + 1));
    std::vector<std::uint64_t> low(dimensions);
    std::vector<bool> down(dimensions);
    std::vector<std::uint64_t> level(dimensions);
    std::vector<std::size_t> order(dimensions);
    for (std::uint64_t t = 0; t < trajectories; ++t) {
        for (std::size_t d = 0; d < dimensions; ++d) {
            // Each parameter gets two levels `half` steps apart: with 4 levels, 0 and 2 or 1 and
            // 3. `low` is drawn below `half`, which keeps low + half on the grid. `down` picks
            // which of the two the trajectory starts from.
            low[d] = Below(source, half);
            down[d] = source.Next() < 0.5;
            level[d] = down[d] ? low[d] + half : low[d];
        }
        std::iota(order.begin(), order.end(), std::size_t{0});
        Shuffle(order, source);
        // Step 0 is the start; each later row moves one parameter to its other level and leaves
        // the rest, so neighbouring rows differ in one column. As `order` is a permutation, every
        // parameter moves exactly once.
        for (std::size_t step = 0; step <= dimensions; ++step) {
            if (step > 0) {
                const std::size_t moved = order[step - 1];
                level[moved] = down[moved] ? low[moved] : low[moved] + half;
            }
            for (const std::uint64_t l : level) {
                design.values.push_back(static_cast<double>(l) / top);
            }
        }
    }
    return design;
}

UnitPoints SaltelliPoints(std::size_t dimensions, std::uint64_t first, std::uint64_t count,
                          std::optional<std::uint64_t> scrambleSeed, bool secondOrder) {
    // Columns 0 to k - 1 of the base are sample A, columns k to 2k - 1 sample B, so k parameters
    // need 2k Sobol dimensions.
    const UnitPoints base = SobolPoints(2 * dimensions, first, count, scrambleSeed);
    const std::size_t k = dimensions;
    UnitPoints design = Empty(k, count * RowsPerUnit(DesignMethod::Saltelli, k, secondOrder));
    // Column j of the row whose columns come from B where `fromB` says so.
    const auto appendRow = [&](std::uint64_t i, auto fromB) {
        for (std::size_t j = 0; j < k; ++j) {
            design.values.push_back(base.At(i, fromB(j) ? k + j : j));
        }
    };
    // One block is A, then A with each column in turn from B, then for second order B with each
    // column in turn from A, then B. For k = 2: a0 a1, b0 a1, a0 b1, a0 b1, b0 a1, b0 b1, the six
    // rows RowsPerUnit counts.
    for (std::uint64_t i = 0; i < count; ++i) {
        appendRow(i, [](std::size_t) { return false; });
        for (std::size_t swapped = 0; swapped < k; ++swapped) {
            appendRow(i, [&](std::size_t j) { return j == swapped; });
        }
        for (std::size_t swapped = 0; swapped < k && secondOrder; ++swapped) {
            appendRow(i, [&](std::size_t j) { return j != swapped; });
        }
        appendRow(i, [](std::size_t) { return true; });
    }
    return design;
}

namespace {

// How the front end that asked names an option: "--levels" or Python's "levels".
std::string Named(const DesignRequest& request, std::string_view option) {
    return (request.python ? "" : "--") + std::string(option);
}

// Checks `value` against `rule`, shown as it was given.
std::int64_t Checked(const DesignRequest& request, std::string_view option, const GivenWhole& value,
                     const WholeRule& rule) {
    return CheckArgument(Named(request, option), value, rule);
}

}  // namespace

// Sobol and saltelli points are fixed without a seed; giving one turns the scrambling on. Check
// also uses this to tell which methods can skip points.
bool DesignNeedsSeed(DesignMethod method) {
    return method != DesignMethod::Sobol && method != DesignMethod::Saltelli;
}

namespace {

// A request's settings once checked.
struct CheckedRequest {
    // Runs side by side with `ranges` in ParamTable's order, one entry per varied parameter.
    // `distributions` does too, unless no parameter has one: then it is empty.
    std::vector<std::size_t> parameters;
    std::vector<std::pair<double, double>> ranges;
    std::vector<std::optional<InputDistribution>> distributions;  // as the recipe's
    bool secondOrder = true;
    std::int64_t levels = DefaultMorrisLevels;
    std::uint64_t n = 0;
    std::int64_t skip = 0;
};

CheckedRequest Check(const DesignRequest& request) {
    const DesignMethod method = request.method;
    CheckedRequest checked;
    for (std::size_t i = 0; i < ParamCount; ++i) {
        const std::optional<InputDistribution>& distribution = request.distributions[i];
        if (request.ranges[i] && distribution) {
            throw UsageError(Named(request, std::string(ParamTable[i].Key)) +
                             ": give a range or a distribution, not both");
        }
        if (request.ranges[i] || distribution) {
            checked.parameters.push_back(i);
            // A distribution still gets a range, its span, so every column can be scaled and
            // recorded the same way.
            checked.ranges.push_back(distribution ? DistributionSpan(*distribution)
                                                  : *request.ranges[i]);
            checked.distributions.push_back(distribution);
        }
    }
    if (std::ranges::none_of(checked.distributions, [](const auto& d) { return d.has_value(); })) {
        checked.distributions.clear();
    }
    const std::size_t k = checked.ranges.size();
    if (k == 0) {
        throw UsageError(request.python
                             ? "design: give a range (A, B) to at least one of k1, k2, alpha, "
                               "beta, growth"
                             : "design: give a range A:B to at least one of --k1, --k2, "
                               "--alpha, --beta, --growth");
    }
    const bool sequence = !DesignNeedsSeed(method);
    if (request.levels && method != DesignMethod::Morris) {
        throw UsageError(Named(request, "levels") + ": only morris has levels");
    }
    if (request.skip && !sequence) {
        throw UsageError(Named(request, "skip") + ": only sobol and saltelli skip points");
    }
    if (request.order && method != DesignMethod::Saltelli) {
        throw UsageError(Named(request, "order") +
                         ": only saltelli has an order (1: first-order and total indices, 2: "
                         "second-order ones too)");
    }
    const bool secondOrder =
        !request.order || Checked(request, "order", *request.order, SaltelliOrderRule) == 2;
    const std::int64_t levels = request.levels
                                    ? Checked(request, "levels", *request.levels, MorrisLevelsRule)
                                    : DefaultMorrisLevels;
    // The limit is on rows, not on n: with five parameters a morris trajectory has six rows, so n
    // may reach a sixth of MaxDesignRows. Method, parameter count and order must therefore be
    // settled first.
    const std::uint64_t perUnit = RowsPerUnit(method, k, secondOrder);
    const auto n = static_cast<std::uint64_t>(Checked(
        request, "n", request.n, WholeRule{1, static_cast<std::int64_t>(MaxDesignRows / perUnit)}));
    // Keeps the last index used, skip + n - 1, within 32 bits: with n = 1000, skip may be up to
    // 4294966296. n has passed its own check before it is subtracted.
    constexpr std::int64_t kSequenceLength = std::int64_t{1} << 32;
    const std::int64_t skip = request.skip
                                  ? Checked(request, "skip", *request.skip,
                                            WholeRule{0, kSequenceLength - request.n.value})
                                  : 0;
    checked.secondOrder = secondOrder;
    checked.levels = levels;
    checked.n = n;
    checked.skip = skip;
    return checked;
}

}  // namespace

void SetDistribution(DesignRequest& request, std::string_view name, std::string_view text) {
    const std::string option = request.python ? "design: dist" : "design: --dist";
    const std::size_t index = ParamIndex(name);
    if (index == ParamCount) {
        throw UsageError(option + ": " + Quoted(name) + " is not a parameter (" + ParamKeys() +
                         ")");
    }
    const std::string where = request.python ? option + "['" + std::string(name) + "']"
                                             : option + " " + std::string(name);
    // A range for the same parameter is not tested here but in Check, so the two may be set in
    // either order and still clash.
    if (request.distributions[index]) {
        throw UsageError(where + ": given twice");
    }
    request.distributions[index] = ParseDistribution(where, text);
}

// Runs the checks of MakeDesign without building points. The seed is not among them: MakeDesign
// tests for it after Check.
void CheckDesignRequest(const DesignRequest& request) {
    Check(request);
}

Design MakeDesign(const DesignRequest& request) {
    const DesignMethod method = request.method;
    // The names bind by position, so they must follow the order of CheckedRequest's fields.
    const auto [parameters, ranges, distributions, secondOrder, levels, n, skip] = Check(request);
    const std::size_t k = ranges.size();
    if (DesignNeedsSeed(method) && !request.seed) {
        throw UsageError(Named(request, "seed") + ": " + std::string(DesignMethodName(method)) +
                         " needs a seed");
    }
    Design design;
    design.parameters = parameters;

    UnitPoints points;
    switch (method) {
        case DesignMethod::Lhs:
            points = LatinHypercube(k, n, *request.seed);
            break;
        case DesignMethod::Sobol:
            points = SobolPoints(k, static_cast<std::uint64_t>(skip), n, request.seed);
            break;
        case DesignMethod::Random:
            points = UniformPoints(k, n, *request.seed);
            break;
        case DesignMethod::Morris:
            points = MorrisTrajectories(k, n, static_cast<int>(levels), *request.seed);
            break;
        case DesignMethod::Saltelli:
            points =
                SaltelliPoints(k, static_cast<std::uint64_t>(skip), n, request.seed, secondOrder);
            break;
    }
    // ScaleToRanges overwrites the points while the quantiles need the unit values, so these are
    // copied first. Without distributions the copy is empty and the loop below does nothing.
    const std::vector<double> unit = distributions.empty() ? std::vector<double>{} : points.values;
    ScaleToRanges(points, ranges);
    for (std::size_t i = 0; i < unit.size(); ++i) {
        if (const auto& distribution = distributions[i % k]) {
            points.values[i] = DistributionQuantile(*distribution, unit[i]);
        }
    }
    design.values = std::move(points.values);
    DesignRecipe recipe;
    recipe.method = method;
    recipe.ranges = ranges;
    recipe.n = n;
    // Settings that do not apply to the method are recorded as 0 or false, whatever defaults Check
    // filled in.
    recipe.levels = method == DesignMethod::Morris ? static_cast<int>(levels) : 0;
    recipe.skip = static_cast<std::uint64_t>(skip);
    recipe.seed = request.seed;
    recipe.secondOrder = method == DesignMethod::Saltelli && secondOrder;
    recipe.distributions = distributions;
    design.recipe = std::move(recipe);
    return design;
}

void ScaleToRanges(UnitPoints& points, const std::vector<std::pair<double, double>>& ranges) {
    for (std::size_t i = 0; i < points.values.size(); ++i) {
        const auto& [low, high] = ranges[i % points.dimensions];
        // In a range from 2 to 6, the unit value 0.25 becomes 3.
        points.values[i] = low + (high - low) * points.values[i];
    }
}

std::size_t DesignColumn(std::string_view where, std::string_view name,
                         const std::vector<std::size_t>& taken) {
    const std::size_t index = ParamIndex(name);
    if (index == ParamCount) {
        throw UsageError(std::string(where) + ": unknown column " + Quoted(name) +
                         " (the columns are " + ParamKeys() + ")");
    }
    // `taken` is only read here, so a repeat shows only if the indices found earlier are in it.
    if (std::find(taken.begin(), taken.end(), index) != taken.end()) {
        throw UsageError(std::string(where) + ": column " + Quoted(name) + " appears twice");
    }
    return index;
}

// `parameters` needs an entry for each column, in the same order, as it is indexed by column
// below. The recipe is left as constructed, since these points come from the caller and not from a
// generator.
Design DesignFromColumns(std::string_view source, std::vector<std::size_t> parameters,
                         const std::vector<std::vector<double>>& columns) {
    if (columns.empty() || columns.front().empty()) {
        throw UsageError(std::string(source) + ": needs at least one column and one point");
    }
    const std::size_t points = columns.front().size();
    for (std::size_t column = 0; column < columns.size(); ++column) {
        if (columns[column].size() != points) {
            throw UsageError(
                std::string(source) + ": every column needs the same number of points; " +
                std::string(ParamTable[parameters[column]].Key) + " has " +
                std::to_string(columns[column].size()) + ", " +
                std::string(ParamTable[parameters.front()].Key) + " has " + std::to_string(points));
        }
    }
    if (points > MaxDesignRows) {
        throw UsageError(std::string(source) + ": more than " + std::to_string(MaxDesignRows) +
                         " points");
    }
    Design design;
    design.parameters = std::move(parameters);
    design.values.reserve(points * columns.size());
    // Turns columns into rows: the columns (1, 2) and (3, 4) become 1, 3, 2, 4.
    for (std::size_t point = 0; point < points; ++point) {
        for (const auto& column : columns) {
            design.values.push_back(column[point]);
        }
    }
    return design;
}

}  // namespace orlimar
