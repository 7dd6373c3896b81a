#pragma once
// Sampling designs in the unit cube: Latin hypercube, Sobol points, uniform random points, Morris
// trajectories and the Saltelli layout for Sobol sensitivity indices.
//
// Every generator returns its points row-major as UnitPoints, one row of `dimensions` numbers in
// [0, 1] per point; ScaleToRanges maps them onto the parameter ranges. All randomness comes from
// std::mt19937_64 or a fixed hash of the seed, never from library distributions, so a seed gives
// the same design on every platform.
//
// Sobol points use the Joe-Kuo direction numbers (new-joe-kuo-6.21201) in Gray-code order, with
// 32-bit integers: point i of dimension d is the XOR of the direction numbers V_d[j] for every
// set bit j of i ^ (i >> 1), divided by 2^32. The first dimension is the van der Corput sequence.
// Point 0 is the origin; it is part of the sequence and kept unless skipped. A scramble seed
// applies Owen's nested uniform scrambling, with each node's flip drawn from a hash of the seed,
// the dimension and the node.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "model/model_params.h"
#include "runner/distributions.h"
#include "runner/settings.h"

namespace orlimar {

// The sampling methods: Latin hypercube, Sobol points, uniform random points, Morris
// trajectories and the Saltelli layout.
enum class DesignMethod { Lhs, Sobol, Random, Morris, Saltelli };

// "lhs", "sobol", "random", "morris" or "saltelli".
std::string_view DesignMethodName(DesignMethod method);

// The method of that name, or none.
std::optional<DesignMethod> DesignMethodNamed(std::string_view name);

// How a design was made: what an analysis of its runs needs to know, recorded beside the design
// file and carried into the sweeps that run it.
struct DesignRecipe {
    DesignMethod method = DesignMethod::Lhs;
    std::vector<std::pair<double, double>> ranges;  // of the parameters, in column order
    std::uint64_t n = 0;                // points, trajectories (morris) or base points (saltelli)
    int levels = 0;                     // morris: grid levels
    std::uint64_t skip = 0;             // sobol, saltelli: sequence points left out
    std::optional<std::uint64_t> seed;  // none: sobol or saltelli unscrambled
    bool secondOrder = false;           // saltelli: the rows for second-order indices too
    // Per column, the distribution its values follow (none: uniform over its range); empty when
    // every column is uniform. A column with one has its DistributionSpan as its range.
    std::vector<std::optional<InputDistribution>> distributions;
    friend bool operator==(const DesignRecipe&, const DesignRecipe&) = default;
};

// Rows per unit of n: one point, a trajectory of k + 1, or the 2k + 2 rows of a Saltelli base
// point (k + 2 without the second-order rows).
std::uint64_t RowsPerUnit(DesignMethod method, std::size_t k, bool secondOrder = true);

// The step of a Morris trajectory on a grid of `levels` levels, in units of the range:
// levels / (2 (levels - 1)).
double MorrisDelta(int levels);

// The points a design sweep runs: the parameters it sets and one row of values per point.
struct Design {
    std::vector<std::size_t> parameters;  // indices into ParamTable, in column order
    std::vector<double> values;           // row-major: one row of parameters.size() per point
    std::optional<DesignRecipe> recipe;   // how it was made, when that is known

    std::size_t Points() const {
        return parameters.empty() ? 0 : values.size() / parameters.size();
    }
    double At(std::size_t point, std::size_t column) const {
        return values[point * parameters.size() + column];
    }
};

struct UnitPoints {
    std::size_t dimensions = 0;
    std::vector<double> values;  // row-major

    std::size_t Rows() const { return dimensions == 0 ? 0 : values.size() / dimensions; }
    double At(std::size_t row, std::size_t column) const {
        return values[row * dimensions + column];
    }
};

// The most rows a design may have; designs are held in memory whole.
inline constexpr std::uint64_t MaxDesignRows = std::uint64_t{1} << 24;

// The parameter a design column named `name` sets, as its index in ParamTable, given the columns
// `taken` before it. Throws UsageError starting with `where` for a name that is no parameter or
// one already taken.
std::size_t DesignColumn(std::string_view where, std::string_view name,
                         const std::vector<std::size_t>& taken);

// The design whose column i sets parameter parameters[i] to the values columns[i], one per point;
// what a design file and the Python module's columns both become. Throws UsageError starting with
// `source` when there are no columns or no points, more than MaxDesignRows points, or columns of
// different lengths.
Design DesignFromColumns(std::string_view source, std::vector<std::size_t> parameters,
                         const std::vector<std::vector<double>>& columns);

// The most dimensions SobolPoints supports (Saltelli designs need twice the parameters).
inline constexpr std::size_t MaxSobolDimensions = 10;

// Points first, first + 1, ..., first + count - 1 of the Sobol sequence; first + count <= 2^32.
UnitPoints SobolPoints(std::size_t dimensions, std::uint64_t first, std::uint64_t count,
                       std::optional<std::uint64_t> scrambleSeed);

// N points, each dimension cut into N equal strata with exactly one point in each, at a uniform
// random place within it; the strata are matched across dimensions by random permutations.
UnitPoints LatinHypercube(std::size_t dimensions, std::uint64_t points, std::uint64_t seed);

// N points, each coordinate uniform in [0, 1).
UnitPoints UniformPoints(std::size_t dimensions, std::uint64_t points, std::uint64_t seed);

// `trajectories` Morris trajectories of dimensions + 1 points each, on the grid of `levels`
// values 0, 1/(levels-1), ..., 1 (levels even). Each trajectory starts at a random point whose
// coordinates lie in the lower half of the grid, then moves one coordinate at a time, in random
// order, by delta = levels / (2 (levels - 1)), up or down at random (a coordinate that moves down
// starts delta higher).
UnitPoints MorrisTrajectories(std::size_t dimensions, std::uint64_t trajectories, int levels,
                              std::uint64_t seed);

// For each of the points first .. first + count - 1 of the 2k-dimensional Sobol sequence, whose
// first k coordinates form the row A and the last k the row B: A; AB_1 .. AB_k (A with column j
// from B); BA_1 .. BA_k (B with column j from A); B. That is 2k + 2 rows per base point, the layout
// Sobol indices with second-order terms are estimated from. Without `secondOrder` the BA_j rows
// are left out: k + 2 rows per base point, which first-order and total indices need, and
// otherwise the same rows in the same order.
UnitPoints SaltelliPoints(std::size_t dimensions, std::uint64_t first, std::uint64_t count,
                          std::optional<std::uint64_t> scrambleSeed, bool secondOrder = true);

// A design as `orlimar-sim design` and orlimar.design ask for one, its numbers already read; what
// the two front ends share is the checking in MakeDesign.
struct DesignRequest {
    DesignMethod method = DesignMethod::Lhs;
    std::array<std::optional<std::pair<double, double>>, ParamCount> ranges;  // none: not varied
    // A parameter varied by a distribution instead of a range (not both).
    std::array<std::optional<InputDistribution>, ParamCount> distributions;
    GivenWhole n;
    // lhs, random, morris: the seed (the caller draws a clock seed when none was given); sobol,
    // saltelli: scrambles the points, none for the plain sequence.
    std::optional<std::uint64_t> seed;
    std::optional<GivenWhole> levels;  // morris only; default 4
    std::optional<GivenWhole> skip;    // sobol, saltelli only; default 0
    std::optional<GivenWhole> order;   // saltelli only: 1 or 2 (default)
    bool python = false;  // messages name Python's arguments (n=...), not options (--n)
};

// Varies parameter `name` by the distribution written `text` (distributions.h). Throws UsageError
// on one line for a name that is no parameter or already has one, or a bad distribution.
void SetDistribution(DesignRequest& request, std::string_view name, std::string_view text);

// True for the methods whose points are drawn at random, and so need a seed.
bool DesignNeedsSeed(DesignMethod method);

// Throws what MakeDesign throws for a bad request, but makes nothing: a front end checks its
// arguments before it opens its outputs or draws a clock seed.
void CheckDesignRequest(const DesignRequest& request);

// The design asked for, with its recipe, its values scaled onto the ranges in ParamTable's order.
// Throws UsageError on one line naming the option: no range, an option the method does not take,
// levels or an order that break their rules (argument_rules.h), n beyond 1 .. MaxDesignRows / rows
// per unit, a skip beyond the sequence, a random method without a seed. The rules are checked
// here rather than by the front ends because the bounds of n and skip depend on the others.
Design MakeDesign(const DesignRequest& request);

// Maps column j from [0, 1] onto [ranges[j].first, ranges[j].second] as low + (high - low) * u.
void ScaleToRanges(UnitPoints& points, const std::vector<std::pair<double, double>>& ranges);

}  // namespace orlimar
