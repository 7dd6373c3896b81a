/*
 * Checks the point generators, the designs built from them and the designs' CSV form against
 * values and properties worked out in the tests. Generators return UnitPoints, one flat array read
 * row by row, which RowsOf and Stratified take apart. The MakeDesign tests rebuild the expected
 * values with the same generator and ScaleToRanges, or hold the columns against the distribution
 * functions in Cdf. Refusals arrive as UsageError, and where the message matters its start is
 * compared. The design file tests read text from memory through Parse. The tests share no state,
 * so they can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "files/design_file.h"
#include "runner/designs.h"
#include "store/input_text.h"

namespace orlimar {
namespace {

// Point i occupies values [i * dimensions, (i + 1) * dimensions), so in three dimensions row 2 is
// values 6 to 8. Separate rows let EXPECT_EQ compare and print whole points.
std::vector<std::vector<double>> RowsOf(const UnitPoints& points) {
    std::vector<std::vector<double>> rows;
    for (std::size_t i = 0; i < points.Rows(); ++i) {
        rows.emplace_back(
            points.values.begin() + static_cast<std::ptrdiff_t>(i * points.dimensions),
            points.values.begin() + static_cast<std::ptrdiff_t>((i + 1) * points.dimensions));
    }
    return rows;
}

// Whether each of the n strata [j/n, (j+1)/n) of column d holds exactly one of the first n rows.
bool Stratified(const UnitPoints& points, std::size_t d, std::size_t n) {
    // There are as many rows as strata, so every count is 1 exactly when no two rows share a
    // stratum.
    std::vector<int> hits(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double u = points.At(i, d);
        // The negated test also turns away NaN, which fails both comparisons. It has to come
        // before the count below: u = 1.0 would index hits[n], one past the end.
        if (!(u >= 0.0 && u < 1.0)) {
            return false;
        }
        // Truncation gives the stratum: u = 0.375 with n = 8 is 3.0, the stratum [3/8, 4/8).
        ++hits[static_cast<std::size_t>(u * static_cast<double>(n))];
    }
    return std::all_of(hits.begin(), hits.end(), [](int h) { return h == 1; });
}

TEST(Sobol, FirstPointsAreThePublishedOnes) {
    const std::vector<std::vector<double>> twoD{{0, 0},         {0.5, 0.5},     {0.75, 0.25},
                                                {0.25, 0.75},   {0.375, 0.375}, {0.875, 0.875},
                                                {0.625, 0.125}, {0.125, 0.625}};
    // The arguments are dimensions, points skipped, points wanted and the scrambling seed, where
    // nullopt leaves the points unscrambled. Exact comparison is sound because every coordinate is
    // a multiple of 1/8, which a double holds without rounding.
    EXPECT_EQ(RowsOf(SobolPoints(2, 0, 8, std::nullopt)), twoD);
    const std::vector<std::vector<double>> threeD{{0, 0, 0},
                                                  {0.5, 0.5, 0.5},
                                                  {0.75, 0.25, 0.25},
                                                  {0.25, 0.75, 0.75},
                                                  {0.375, 0.375, 0.625},
                                                  {0.875, 0.875, 0.125},
                                                  {0.625, 0.125, 0.875},
                                                  {0.125, 0.625, 0.375}};
    EXPECT_EQ(RowsOf(SobolPoints(3, 0, 8, std::nullopt)), threeD);
    // Starting later gives the same points: a skip is the tail of the sequence.
    const auto tail = RowsOf(SobolPoints(3, 5, 3, std::nullopt));
    // Skipping 5 must give rows 5 to 7, beginning with (0.875, 0.875, 0.125). The parentheses
    // matter: with braces the deduced type would be a vector of two iterators instead of a vector
    // of rows.
    EXPECT_EQ(tail, std::vector(threeD.begin() + 5, threeD.end()));
}

// The first 2^m points of every dimension fall one in each of 2^m equal intervals -- with or
// without scrambling, which must keep that structure while moving the points.
TEST(Sobol, EveryDimensionIsStratifiedScrambledOrNot) {
    // The empty optional is the unscrambled sequence; 7 and 8 are two scrambling seeds.
    for (const std::optional<std::uint64_t> seed : {std::optional<std::uint64_t>(), {7}, {8}}) {
        const UnitPoints points = SobolPoints(MaxSobolDimensions, 0, 1024, seed);
        for (std::size_t d = 0; d < MaxSobolDimensions; ++d) {
            // Each n looks at the first n rows of the same 1024 points, so every prefix of 2, 4, 8
            // and so on up to 1024 rows must be stratified by itself, not just the full set.
            for (std::size_t n = 2; n <= 1024; n *= 2) {
                EXPECT_TRUE(Stratified(points, d, n)) << "dimension " << d << ", " << n;
            }
        }
    }
    const auto scrambled = SobolPoints(4, 0, 64, 7).values;
    // A seed must reproduce its points, while another seed, or none, must give others.
    EXPECT_EQ(scrambled, SobolPoints(4, 0, 64, 7).values);
    EXPECT_NE(scrambled, SobolPoints(4, 0, 64, 8).values);
    EXPECT_NE(scrambled, SobolPoints(4, 0, 64, std::nullopt).values);
    // The unscrambled sequence starts at the origin, so a 0 here would mean that scrambling had
    // left the first coordinate in place.
    EXPECT_NE(scrambled[0], 0.0);
}

// In two dimensions the first 2^m points are a (0, m, 2)-net: every box of area 2^-m whose sides
// are powers of two holds exactly one point.
TEST(Sobol, FirstTwoDimensionsFormANet) {
    constexpr int m = 8;
    constexpr std::size_t n = std::size_t{1} << m;
    const UnitPoints points = SobolPoints(2, 0, n, std::nullopt);
    // For 256 points this goes through nine box shapes, from 1 column by 256 rows to 256 columns
    // by 1 row, each with 256 boxes.
    for (int xBits = 0; xBits <= m; ++xBits) {
        const std::size_t columns = std::size_t{1} << xBits;
        const std::size_t rows = n / columns;
        // A set keeps each box once. With n points and n boxes, n distinct entries mean that no
        // box is shared and so none is empty.
        std::set<std::pair<std::size_t, std::size_t>> boxes;
        for (std::size_t i = 0; i < n; ++i) {
            // With 8 columns and 32 rows the point (0.75, 0.25) falls in column 6, row 8.
            boxes.emplace(static_cast<std::size_t>(points.At(i, 0) * static_cast<double>(columns)),
                          static_cast<std::size_t>(points.At(i, 1) * static_cast<double>(rows)));
        }
        EXPECT_EQ(boxes.size(), n) << columns << " x " << rows;
    }
}

TEST(LatinHypercube, OnePointPerStratumInEachDimension) {
    // The sizes include a single stratum and counts that are not powers of two, which a Latin
    // hypercube must handle as well as any other.
    for (const std::uint64_t n : {1u, 2u, 7u, 1000u}) {
        const UnitPoints points = LatinHypercube(5, n, 42);
        ASSERT_EQ(points.Rows(), n);
        for (std::size_t d = 0; d < 5; ++d) {
            EXPECT_TRUE(Stratified(points, d, n)) << n << " points, dimension " << d;
        }
    }
    // The strata are matched differently in each dimension, and by the seed.
    const UnitPoints points = LatinHypercube(2, 50, 42);
    // Stratum numbers are compared, not coordinates: two columns visiting their strata in the same
    // order could still differ in where the points lie inside them, and that would hide a missing
    // shuffle.
    std::vector<std::size_t> first;
    std::vector<std::size_t> second;
    for (std::size_t i = 0; i < 50; ++i) {
        first.push_back(static_cast<std::size_t>(points.At(i, 0) * 50));
        second.push_back(static_cast<std::size_t>(points.At(i, 1) * 50));
    }
    EXPECT_NE(first, second);
    EXPECT_EQ(points.values, LatinHypercube(2, 50, 42).values);
    EXPECT_NE(points.values, LatinHypercube(2, 50, 43).values);
}

TEST(UniformPoints, SeededPointsInTheUnitCube) {
    const UnitPoints points = UniformPoints(3, 200, 5);
    // No stratification is asked of these points, just the half-open range [0, 1) and values that
    // depend on the seed.
    ASSERT_EQ(points.Rows(), 200u);
    EXPECT_TRUE(std::all_of(points.values.begin(), points.values.end(),
                            [](double u) { return u >= 0.0 && u < 1.0; }));
    EXPECT_EQ(points.values, UniformPoints(3, 200, 5).values);
    EXPECT_NE(points.values, UniformPoints(3, 200, 6).values);
}

// Each trajectory moves every parameter exactly once, one at a time, by delta: p / 2 grid steps.
TEST(Morris, TrajectoriesStepOneParameterByDeltaAtATime) {
    // A move is levels / 2 grid steps of 1 / (levels - 1) each: 1 for 2 levels, 2/3 for 4 and 3/5
    // for 6.
    for (const int levels : {2, 4, 6}) {
        for (const std::size_t k : {1u, 3u, 5u}) {
            const std::uint64_t trajectories = 20;
            const UnitPoints points = MorrisTrajectories(k, trajectories, levels, 3);
            // A trajectory is its start followed by one row per move, k + 1 rows, so 20
            // trajectories of 3 parameters take 80 rows.
            ASSERT_EQ(points.Rows(), trajectories * (k + 1));
            // Turns a coordinate into its grid level, 0 to levels - 1. It uses EXPECT because
            // gtest's ASSERT macros return without a value and do not compile in a function that
            // returns one.
            const auto level = [&](std::size_t row, std::size_t d) {
                const double scaled = points.At(row, d) * (levels - 1);
                // There is no tolerance: with 4 levels a coordinate of 2/3 times 3 must come out
                // as exactly 2.
                EXPECT_EQ(scaled, std::nearbyint(scaled)) << "off the grid";
                return static_cast<long>(std::nearbyint(scaled));
            };
            for (std::uint64_t t = 0; t < trajectories; ++t) {
                std::vector<int> moves(k);
                for (std::size_t step = 1; step <= k; ++step) {
                    // Steps count from 1, so row - 1 stays within the same trajectory. For k = 3,
                    // trajectory 2 starts at row 8 and its first step is row 9.
                    const std::size_t row = t * (k + 1) + step;
                    int changed = 0;
                    for (std::size_t d = 0; d < k; ++d) {
                        const long before = level(row - 1, d);
                        const long after = level(row, d);
                        EXPECT_TRUE(before >= 0 && before < levels);
                        if (before != after) {
                            ++changed;
                            ++moves[d];
                            EXPECT_EQ(std::labs(after - before), levels / 2);
                        }
                    }
                    EXPECT_EQ(changed, 1) << "trajectory " << t << ", step " << step;
                }
                // One change per step alone would allow a parameter to move twice and another not
                // at all; a count of 1 for each parameter rules that out.
                EXPECT_EQ(moves, std::vector<int>(k, 1));
            }
        }
    }
}

// Every start on the grid is reachable (a coordinate moving down starts in the upper half), and
// either coordinate may move first, either way.
TEST(Morris, StartsAndDirectionsVary) {
    constexpr std::size_t trajectories = 200;
    const auto rows = RowsOf(MorrisTrajectories(2, trajectories, 4, 11));
    std::set<std::vector<double>> starts;
    std::set<std::pair<int, int>> firstMoves;  // the sign of each coordinate's change
    for (std::size_t t = 0; t < trajectories; ++t) {
        // Two parameters make three rows per trajectory: the start, then the rows after the first
        // and second moves.
        const auto& start = rows[t * 3];
        const auto& next = rows[t * 3 + 1];
        starts.insert(start);
        // The difference of two comparisons is 1, 0 or -1, so a first move of the first coordinate
        // from 0 to 2/3 is recorded as (1, 0).
        firstMoves.emplace((next[0] > start[0]) - (next[0] < start[0]),
                           (next[1] > start[1]) - (next[1] < start[1]));
    }
    // Four levels in each of two coordinates give 16 starts, and the first move is one of (1, 0),
    // (-1, 0), (0, 1) and (0, -1). With 200 trajectories each start comes up about 12 times on
    // average, and the fixed seed keeps the outcome the same from run to run.
    EXPECT_EQ(starts.size(), 16u);
    EXPECT_EQ(firstMoves.size(), 4u);
}

TEST(Saltelli, RowsFollowTheSecondOrderLayout) {
    constexpr std::size_t k = 3;
    // Starting at 1 passes over the unscrambled origin, where A, B and all their mixtures coincide
    // and the order of the rows could not be seen.
    constexpr std::uint64_t first = 1;
    constexpr std::uint64_t count = 4;
    for (const std::optional<std::uint64_t> seed : {std::optional<std::uint64_t>(), {9}}) {
        // Each base point has 2k coordinates: the first k are row A and the last k are row B.
        const UnitPoints base = SobolPoints(2 * k, first, count, seed);
        const auto rows = RowsOf(SaltelliPoints(k, first, count, seed));
        // A base point yields A, k AB rows, k BA rows and B, which is 8 rows for k = 3 and 32 for
        // the four points.
        ASSERT_EQ(rows.size(), count * (2 * k + 2));
        for (std::uint64_t i = 0; i < count; ++i) {
            const auto b = RowsOf(base)[i];
            const std::vector<double> a(b.begin(), b.begin() + k);
            const std::vector<double> bRow(b.begin() + k, b.end());
            // Start of the block for base point i. With k = 3, point 2 begins at row 16: A at 16,
            // AB at 17 to 19, BA at 20 to 22 and B at 23.
            const std::size_t at = i * (2 * k + 2);
            EXPECT_EQ(rows[at], a);
            for (std::size_t j = 0; j < k; ++j) {
                // AB_j is A with just coordinate j taken from B, and BA_j is the reverse. Swapping
                // the two roles would leave the row count unchanged, so each row is compared in
                // full.
                auto ab = a;
                ab[j] = bRow[j];
                EXPECT_EQ(rows[at + 1 + j], ab) << "AB_" << j + 1;
                auto ba = bRow;
                ba[j] = a[j];
                EXPECT_EQ(rows[at + 1 + k + j], ba) << "BA_" << j + 1;
            }
            EXPECT_EQ(rows[at + 2 * k + 1], bRow);
        }
    }
}

// The first-order layout is the second-order one without its BA rows: the same base points, the
// same rows in the same order, bit for bit.
TEST(Saltelli, FirstOrderIsSecondOrderWithoutTheBaRows) {
    constexpr std::size_t k = 3;
    for (const std::optional<std::uint64_t> seed : {std::optional<std::uint64_t>(), {9}}) {
        // The last argument asks for the second-order layout, 2k + 2 rows per base point, against
        // k + 2 without it.
        const auto second = RowsOf(SaltelliPoints(k, 0, 16, seed, true));
        const auto first = RowsOf(SaltelliPoints(k, 0, 16, seed, false));
        std::vector<std::vector<double>> expected;
        for (std::size_t i = 0; i < second.size(); ++i) {
            const std::size_t row = i % (2 * k + 2);
            // For k = 3 this keeps rows 0 to 3 (A and the AB rows) and row 7 (B) of each block of
            // 8, dropping 4 to 6.
            if (row <= k || row == 2 * k + 1) {
                expected.push_back(second[i]);
            }
        }
        EXPECT_EQ(first, expected);
        EXPECT_EQ(first.size(), 16 * (k + 2));
    }
}

TEST(MakeDesign, GivesTheGeneratorsPointsOnTheRangesWithTheRecipe) {
    DesignRequest request;
    request.method = DesignMethod::Saltelli;
    // Ranges are indexed by parameter, and index 1 stays unset. The design must therefore have two
    // columns, for parameters 0 and 2, rather than one column per slot.
    request.ranges[0] = std::pair{0.05, 1.0};
    request.ranges[2] = std::pair{0.1, 0.6};
    request.n = 8;
    request.seed = 5;
    request.order = 1;
    const Design design = MakeDesign(request);
    // The expected points come straight from the generator, with k = 2 for the two ranges set. The
    // same scaling is applied to them, so the values can be compared exactly.
    UnitPoints points = SaltelliPoints(2, 0, 8, 5, false);
    ScaleToRanges(points, {{0.05, 1.0}, {0.1, 0.6}});
    EXPECT_EQ(design.parameters, (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(design.values, points.values);
    ASSERT_TRUE(design.recipe);
    EXPECT_FALSE(design.recipe->secondOrder);
    EXPECT_EQ(design.recipe->n, 8u);
    EXPECT_EQ(design.recipe->seed, std::optional<std::uint64_t>(5));
    // Without an order, Saltelli falls back to the second-order layout.
    request.order.reset();
    EXPECT_TRUE(MakeDesign(request).recipe->secondOrder);
}

TEST(MakeDesign, RefusesWhatTheMethodDoesNotTakeNamingTheOptionOrArgument) {
    // Each case starts from one range, on parameter 1, with 4 points and a seed, then changes what
    // its message is about. The number of parameters k is therefore 1 in the limits below.
    const auto base = [](DesignMethod method) {
        DesignRequest request;
        request.method = method;
        request.ranges[1] = std::pair{0.5, 2.0};
        request.n = 4;
        request.seed = 1;
        return request;
    };
    struct Case {
        DesignRequest request;
        std::string command;  // the message for the command line
        std::string python;   // and for Python
    };
    std::vector<Case> cases;
    const auto add = [&](DesignRequest request, std::string command, std::string python) {
        cases.push_back({std::move(request), std::move(command), std::move(python)});
    };
    DesignRequest r = base(DesignMethod::Lhs);
    r.ranges[1].reset();
    add(r, "design: give a range A:B", "design: give a range (A, B)");
    r = base(DesignMethod::Sobol);
    r.order = 1;
    add(r, "--order: only saltelli has an order", "order: only saltelli has an order");
    r = base(DesignMethod::Saltelli);
    r.order = 3;
    add(r, "--order: '3' is out of range (1 to 2)", "order: '3' is out of range (1 to 2)");
    r = base(DesignMethod::Lhs);
    r.levels = 4;
    add(r, "--levels: only morris has levels", "levels: only morris has levels");
    r = base(DesignMethod::Random);
    r.skip = 1;
    add(r, "--skip: only sobol and saltelli", "skip: only sobol and saltelli");
    r = base(DesignMethod::Morris);
    r.levels = 5;
    add(r, "--levels: '5' must be even", "levels: '5' must be even");
    r = base(DesignMethod::Lhs);
    r.n = 0;
    add(r, "--n: '0' must be at least 1", "n: '0' must be at least 1");
    // 2^24 rows in all: 2^24 / (k + 2) base points of first order, 2^24 / (2k + 2) of second.
    r = base(DesignMethod::Saltelli);
    // One parameter of first order takes 3 rows per base point. 2^24 / 3 rounds down to 5592405,
    // so this n is the smallest that is refused.
    r.n = (std::int64_t{1} << 24) / 3 + 1;
    r.order = 1;
    add(r, "--n: '5592406' is out of range (1 to 5592405)", "n: '5592406' is out of range");
    r = base(DesignMethod::Sobol);
    // The skip and the 4 points together may reach 2^32 and no further, so the largest skip is
    // 4294967292 and this one is one too many.
    r.skip = (std::int64_t{1} << 32) - 3;
    add(r, "--skip: '4294967293' is out of range (0 to 4294967292)", "skip: '4294967293' is out");
    for (Case& c : cases) {
        for (const bool python : {false, true}) {
            c.request.python = python;
            try {
                MakeDesign(c.request);
                ADD_FAILURE() << "accepted: " << (python ? c.python : c.command);
            } catch (const UsageError& error) {
                // rfind from position 0 finds the text only at the very start, so this is a prefix
                // test, and the expected messages may stop short of the full wording.
                EXPECT_EQ(std::string(error.what()).rfind(python ? c.python : c.command, 0), 0u)
                    << error.what();
            }
        }
    }
}

// The distribution function each written distribution names, from the standard library's erfc.
double Cdf(const std::string& text, double x) {
    // Collects the numbers after the name in the order written: truncnorm:0:10:2:3 gives 0, 10, 2,
    // 3, which are LO, HI, mean and SD.
    std::vector<double> v;
    std::istringstream in(text.substr(text.find(':') + 1));
    for (std::string number; std::getline(in, number, ':');) {
        v.push_back(std::stod(number));
    }
    const auto phi = [](double z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); };
    if (text.starts_with("normal")) {
        return phi((x - v[0]) / v[1]);
    }
    // The mean and SD are those of log(x). Values at or below 0 carry no probability and must not
    // reach the logarithm.
    if (text.starts_with("lognormal")) {
        return x <= 0.0 ? 0.0 : phi((std::log(x) - v[0]) / v[1]);
    }
    if (text.starts_with("truncnorm")) {
        // Cutting the normal to LO..HI leaves the mass high - low, so the result is shifted and
        // divided to run from 0 to 1. The clamp covers x outside the limits.
        const double low = phi((v[0] - v[2]) / v[3]);
        const double high = phi((v[1] - v[2]) / v[3]);
        return std::clamp((phi((x - v[2]) / v[3]) - low) / (high - low), 0.0, 1.0);
    }
    const double lo = v[0], mode = v[1], hi = v[2];
    // These two returns also keep the divisions below from being by zero. With the mode at LO, as
    // in triangular:1:1:2, any x left is above the mode and takes the second formula; with the
    // mode at HI it takes the first.
    if (x <= lo)
        return 0.0;
    if (x >= hi)
        return 1.0;
    return x <= mode ? (x - lo) * (x - lo) / ((hi - lo) * (mode - lo))
                     : 1.0 - (hi - x) * (hi - x) / ((hi - lo) * (hi - mode));
}

TEST(MakeDesign, DistributedColumnsFollowTheirDistributions) {
    struct Case {
        DesignMethod method;
        std::optional<std::uint64_t> seed;
        std::string k1, growth;
    };
    const std::vector<Case> cases = {
        {DesignMethod::Lhs, 3, "normal:2:0.1", "lognormal:-1:0.5"},
        {DesignMethod::Lhs, 11, "truncnorm:0.5:2:1:0.8", "triangular:0:0.2:3"},
        {DesignMethod::Random, 7, "triangular:1:1:2", "truncnorm:-1:1:3:0.5"},
        {DesignMethod::Random, 8, "lognormal:0.2:1.5", "normal:-4:20"},
        {DesignMethod::Sobol, std::nullopt, "normal:0:1", "triangular:-2:1:1"},
        {DesignMethod::Sobol, 5, "truncnorm:0:10:2:3", "lognormal:1:0.1"},
    };
    constexpr std::size_t n = 512;
    // The largest allowed gap between the sample's distribution and the true one, about 0.072 for
    // 512 points. The seeds are fixed, so a column that passes does not fail by chance on a later
    // run.
    const double critical = 1.628 / std::sqrt(double(n));  // KS, 1%
    for (const Case& c : cases) {
        DesignRequest request;
        request.method = c.method;
        request.seed = c.seed;
        request.n = n;
        SetDistribution(request, "k1", c.k1);
        SetDistribution(request, "growth", c.growth);
        const Design design = MakeDesign(request);
        ASSERT_EQ(design.Points(), n);
        for (std::size_t column = 0; column < 2; ++column) {
            const std::string& text = column == 0 ? c.k1 : c.growth;
            std::vector<double> x(n);
            for (std::size_t i = 0; i < n; ++i) {
                x[i] = design.At(i, column);
            }
            // Once sorted, the share of the sample below x[i] is i / n, and (i + 1) / n with x[i]
            // included.
            std::sort(x.begin(), x.end());
            double d = 0.0;
            for (std::size_t i = 0; i < n; ++i) {
                const double f = Cdf(text, x[i]);
                // The sample's distribution jumps at each value, so the gap is measured on both
                // sides of the jump; taking one side could miss up to 1 / n.
                d = std::max({d, f - double(i) / n, double(i + 1) / n - f});
            }
            EXPECT_LT(d, critical) << text << " seed " << c.seed.value_or(0);
        }
        // The recipe keeps each distribution as it was written, and its range is the span of that
        // distribution rather than one given by the caller.
        ASSERT_EQ(design.recipe->distributions.size(), 2u);
        EXPECT_EQ(design.recipe->distributions[0]->text, c.k1);
        EXPECT_EQ(design.recipe->ranges[0], DistributionSpan(*design.recipe->distributions[0]));
    }
}

TEST(MakeDesign, BadDistributionsAreRefusedOnOneLine) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"normal:1:0", "--dist growth: the SD of normal:MEAN:SD must be above 0"},
        {"lognormal:1:-2", "--dist growth: the SD of lognormal:MEAN:SD must be above 0"},
        {"truncnorm:2:1:0:1", "--dist growth: LO must be below HI"},
        {"truncnorm:0:1:0:0", "--dist growth: the SD of truncnorm"},
        {"triangular:0:2:1", "--dist growth: MODE must lie from LO to HI"},
        {"triangular:1:1:1", "--dist growth: LO must be below HI"},
        {"normal:1", "--dist growth: expected normal:MEAN:SD, got 'normal:1'"},
        {"normal:x:1", "--dist growth"},
        {"beta:1:2", "--dist growth: 'beta:1:2' is not normal:MEAN:SD"},
    };
    for (const auto& [text, message] : cases) {
        for (const bool python : {false, true}) {
            DesignRequest request;
            request.python = python;
            const std::string expected =
                "design: " + (python ? "dist['growth']" + message.substr(13) : message);
            try {
                SetDistribution(request, "growth", text);
                ADD_FAILURE() << "accepted " << text;
            } catch (const UsageError& error) {
                EXPECT_EQ(std::string(error.what()).rfind(expected, 0), 0u) << error.what();
                EXPECT_EQ(std::string(error.what()).find('\n'), std::string::npos);
            }
        }
    }
    DesignRequest request;
    // An unknown parameter is refused, and so is a second distribution for a parameter that
    // already has one, even if it is identical.
    EXPECT_THROW(SetDistribution(request, "speed", "normal:0:1"), UsageError);
    SetDistribution(request, "growth", "normal:0:1");
    EXPECT_THROW(SetDistribution(request, "growth", "normal:0:1"), UsageError);
    // Index 4 is growth, which already has its distribution from above. The conflict is reported
    // by MakeDesign, since a range is set directly in the request.
    request.ranges[4] = std::pair{0.0, 1.0};
    request.n = 4;
    EXPECT_THROW(MakeDesign(request), UsageError);  // a range and a distribution
}

TEST(ScaleToRanges, MapsEachColumnOntoItsRange) {
    UnitPoints points{2, {0.0, 0.5, 0.25, 1.0}};
    ScaleToRanges(points, {{0.1, 0.3}, {-2.0, 6.0}});
    // The second column goes from 0.5 to -2 + 8 * 0.5 = 2 and from 1 to 6. The third value is
    // written out as lo + (hi - lo) * u because 0.15 as a literal might differ from it in the last
    // bit.
    EXPECT_EQ(points.values, (std::vector<double>{0.1, 2.0, 0.1 + (0.3 - 0.1) * 0.25, 6.0}));
}

// The first argument is the text that error messages begin with; the design itself is read from
// the stream, so no file is needed.
Design Parse(const std::string& text) {
    std::istringstream stream(text);
    return ParseDesign("--design d.csv", stream);
}

TEST(DesignFile, ReadsAnyColumnOrderQuotesCrlfAndAByteOrderMark) {
    // The last line has no line end and must still count as a point. Columns keep the order of the
    // header, so the parameters are 4 and 0 and the values stay as written.
    const Design design = Parse("\xEF\xBB\xBF\"growth\",k1\r\n2.5,0.1\r\n-1e-3,3");
    EXPECT_EQ(design.parameters, (std::vector<std::size_t>{4, 0}));
    EXPECT_EQ(design.values, (std::vector<double>{2.5, 0.1, -1e-3, 3.0}));
    EXPECT_EQ(design.Points(), 2u);
}

TEST(DesignFile, WrittenDesignsReadBackBitForBit) {
    // Two points of three parameters, with values that a short or careless format would lose: 0.1
    // + 0.2 needs 17 significant digits, 5e-324 is the smallest subnormal double, and the zero is
    // negative.
    const Design design{{0, 2, 3}, {0.1 + 0.2, 1e-300, -0.0, 1.0 / 3.0, 5e-324, 1e300}, {}};
    std::ostringstream out;
    WriteDesign(design, out);
    EXPECT_EQ(out.str().substr(0, out.str().find('\n')), "k1,alpha,beta");
    const Design back = Parse(out.str());
    EXPECT_EQ(back.parameters, design.parameters);
    ASSERT_EQ(back.values.size(), design.values.size());
    for (std::size_t i = 0; i < design.values.size(); ++i) {
        // The sign is compared separately because -0.0 == 0.0 holds, so the next check alone would
        // accept a lost minus sign.
        EXPECT_EQ(std::signbit(back.values[i]), std::signbit(design.values[i]));
        EXPECT_EQ(back.values[i], design.values[i]);
    }
}

TEST(DesignFile, BadDesignsNameTheLine) {
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"",
         "--design d.csv: empty; a design starts with a header naming k1, k2, alpha, beta, "
         "growth"},
        {"k1,k2\n", "--design d.csv: no points after the header"},
        {"k1,K2\n1,2\n",
         "--design d.csv line 1: unknown column 'K2' (the columns are k1, k2, "
         "alpha, beta, growth)"},
        {"k1,\n1,2\n", "--design d.csv line 1: unknown column ''"},
        {"seed\n1\n", "--design d.csv line 1: unknown column 'seed'"},
        {"alpha,k1,alpha\n1,2,3\n", "--design d.csv line 1: column 'alpha' appears twice"},
        {"k1,k2\n1,2\n3\n", "--design d.csv line 3: 1 value, but the header names 2"},
        {"k1,k2\n1,2\n3,4,5\n", "--design d.csv line 3: 3 values, but the header names 2"},
        {"k1,k2\n1,2\n\n3,4\n", "--design d.csv line 3: 1 value, but the header names 2"},
        {"k1\n1\n\n", "--design d.csv line 3, k1: missing value"},
        {"k1,k2\n1,\n", "--design d.csv line 2, k2: missing value"},
        {"k1,beta\n1,inf\n", "--design d.csv line 2, beta: 'inf' is not a finite number"},
        {"k1,beta\n1,nan\n", "--design d.csv line 2, beta: 'nan' is not a finite number"},
        {"k1,beta\n1,1e999\n", "--design d.csv line 2, beta: '1e999' is out of the range"},
        {"k1\n0.5\n0,5\n", "--design d.csv line 3: 2 values, but the header names 1"},
        {"k1\n 0.5\n", "--design d.csv line 2, k1: ' 0.5' is not a number"},
        {"k1\n0.5\x1b[2J\n", "--design d.csv line 2, k1: '0.5\\x1B[2J' is not a number"},
    };
    for (const auto& c : cases) {
        try {
            Parse(c.text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const UsageError& error) {
            // Comparing the message cut to the expected length is again a prefix test, but a
            // mismatch prints both texts.
            EXPECT_EQ(std::string(error.what()).substr(0, c.message.size()), c.message)
                << error.what();
        }
    }
}

}  // namespace
}  // namespace orlimar
