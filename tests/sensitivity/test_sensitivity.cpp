// The analysis engine on the program's own designs: blocks left out whole, convergence steps that
// are analyses of their own, values of any size, and layouts that are not the design's refused.
// The estimators' numbers are checked against a NumPy reference in python/tests/test_analyze.py.

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "model/normal_quantile.h"
#include "runner/designs.h"
#include "sensitivity/method_report.h"
#include "sensitivity/sensitivity.h"
#include "store/input_text.h"

namespace orlimar {
namespace {

// k1, alpha and growth over [0, 1], [0.1, 0.6] and [1.5, 2.5].
const std::vector<std::size_t> kParameters{0, 2, 4};
const std::vector<std::pair<double, double>> kRanges{{0.0, 1.0}, {0.1, 0.6}, {1.5, 2.5}};

// A smooth function with interactions, so that every index is non-zero.
double Model(const std::array<double, ParamCount>& p) {
    return p[0] + 2.0 * p[2] * p[2] + p[0] * p[4] + std::sin(3.0 * p[4]);
}

// Turns a design on the unit cube into points with values. The unit points come by value because
// they are scaled in place, and column c of the scaled design goes to parameter kParameters[c].
std::vector<SensitivityPoint> PointsOf(
    UnitPoints unit, const std::function<double(const std::array<double, 5>&)>& model = Model) {
    ScaleToRanges(unit, kRanges);
    std::vector<SensitivityPoint> points(unit.Rows());
    for (std::size_t i = 0; i < points.size(); ++i) {
        // Entries 1 and 3 keep these constants at every point, as they must: a parameter that
        // varies without being in the design is refused. The other three are overwritten by the
        // loop below.
        points[i].params = {0.2, 1.0, 0.3, 0.05, 2.0};
        for (std::size_t c = 0; c < kParameters.size(); ++c) {
            points[i].params[kParameters[c]] = unit.At(i, c);
        }
        points[i].value = model(points[i].params);
    }
    return points;
}

// Everything not set here, such as secondOrder, slices and bins, keeps its default; a test that
// needs another value changes its own copy.
SensitivityDesign Design(SensitivityMethod method) {
    SensitivityDesign design;
    design.method = method;
    design.parameters = kParameters;
    design.ranges = kRanges;
    return design;
}

// n base points of 8 rows each for the three parameters, so n = 4 gives 32 points.
std::vector<SensitivityPoint> Saltelli(std::uint64_t n) {
    return PointsOf(SaltelliPoints(3, 0, n, 7));
}

// n trajectories of 4 rows each, a starting point and one move for each of the three parameters,
// so n = 4 gives 16 points.
std::vector<SensitivityPoint> Morris(std::uint64_t n) {
    return PointsOf(MorrisTrajectories(3, n, 4, 5));
}

// The source and value names turn up in the refusals that the tests below compare, as in "s.csv:
// max is 0.25 at every point kept". The fixed seed makes two analyses of the same points draw the
// same resamples.
SensitivityOptions Options() {
    SensitivityOptions options;
    options.resamples = 50;
    options.seed = 3;
    options.source = "s.csv";
    options.value = "max";
    return options;
}

// The result is dereferenced without a check because stop is never set here. A refused design
// leaves as a UsageError, which the tests of refusals catch around this call.
SensitivityResult Analyse(const SensitivityDesign& design,
                          const std::vector<SensitivityPoint>& points,
                          const SensitivityOptions& options = Options()) {
    const std::atomic<bool> stop{false};
    return *AnalyseSensitivity(design, points, options, stop);
}

// The estimates of step n.
std::vector<SensitivityEstimate> Step(const SensitivityResult& result, std::uint64_t n) {
    // Keeps the order of the result, which the tests index into. A step that was left out gives an
    // empty vector.
    std::vector<SensitivityEstimate> step;
    for (const SensitivityEstimate& e : result.estimates) {
        if (e.n == n) {
            step.push_back(e);
        }
    }
    return step;
}

// Multiplies the numbers of a by scale and then wants exactly those of b. Comparing bit patterns
// allows no rounding difference at all and tells 0.0 from -0.0, which == would not.
void ExpectSameBits(const std::vector<SensitivityEstimate>& a,
                    const std::vector<SensitivityEstimate>& b, double scale = 1.0) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(std::string(SensitivityIndexName(a[i].index)) + " " +
                     std::to_string(a[i].parameter));
        EXPECT_EQ(a[i].index, b[i].index);
        EXPECT_EQ(a[i].parameter, b[i].parameter);
        EXPECT_EQ(a[i].parameter2, b[i].parameter2);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(a[i].estimate * scale),
                  std::bit_cast<std::uint64_t>(b[i].estimate));
        // Both sides must agree on having an interval before either is dereferenced. The ASSERT
        // ends only this helper, and the calling test goes on.
        ASSERT_EQ(a[i].conf.has_value(), b[i].conf.has_value());
        if (a[i].conf) {
            EXPECT_EQ(std::bit_cast<std::uint64_t>(*a[i].conf * scale),
                      std::bit_cast<std::uint64_t>(*b[i].conf));
        }
    }
}

TEST(Sensitivity, NormalQuantilesAreExact) {
    // Python's statistics.NormalDist().inv_cdf.
    const std::pair<double, double> cases[] = {
        {0.975, 1.9599639845400536},   {0.995, 2.5758293035489},
        {0.75, 0.6744897501960817},    {0.5, 0.0},
        {0.0005, -3.2905267314918945}, {0.9995, 3.2905267314919255},
        {0.01, -2.3263478740408408},   {0.99, 2.3263478740408408},
    };
    for (const auto& [p, z] : cases) {
        // The tolerance is relative for |z| above 1 and absolute below, so that z = 0 at p = 0.5
        // does not demand a tolerance of zero. For z = 3.29 it is about 1.3e-15.
        EXPECT_NEAR(NormalQuantile(p), z, 4e-16 * std::max(1.0, std::fabs(z))) << p;
    }
}

// A method copied from another's file keeps its name, which --method would then never reach; one
// without a report leaves the analysis with nothing to show.
TEST(Sensitivity, EveryMethodHasANameOfItsOwnAndAReportOfItsDesigns) {
    const std::span<const SensitivityMethod> methods = SensitivityMethods();
    for (std::size_t i = 0; i < methods.size(); ++i) {
        SCOPED_TRACE(std::string(methods[i].Name()));
        EXPECT_EQ(CheckArgument("--method", methods[i].Name(), SensitivityMethodRule()), i);
        // Each method has to give a complete report both without bins and with three of them.
        for (const std::size_t bins : {0u, 3u}) {
            SensitivityDesign design = Design(methods[i]);
            design.bins = bins;
            const SensitivityReport report = SensitivityReportOf(design);
            EXPECT_FALSE(report.estimated.empty());
            EXPECT_FALSE(report.title.empty());
            EXPECT_TRUE(!report.columns.empty() || !report.pairColumns.empty() || report.perBin);
            // Comparing the two flags for inequality asks for exactly one of them: a chart, or a
            // reason why there is none.
            EXPECT_NE(report.chart.has_value(), !report.noChart.empty());
        }
    }
}

TEST(Sensitivity, IndicesComeInTheirOrderWithIntervalsWhereTheyHaveThem) {
    const SensitivityResult sobol = Analyse(Design(SensitivityMethod::Sobol), Saltelli(16));
    EXPECT_EQ(sobol.blockRows, 8u);
    // The steps are N/8, N/4, N/2 and N, counted in base points and not in rows.
    EXPECT_EQ(sobol.steps, (std::vector<std::uint64_t>{2, 4, 8, 16}));
    const auto full = Step(sobol, 16);
    // Three S1, three ST, and one S2 for each of the three pairs that three parameters form.
    ASSERT_EQ(full.size(), 3u + 3u + 3u);
    EXPECT_EQ(full[0].index, SensitivityIndex::S1);
    EXPECT_EQ(full[3].index, SensitivityIndex::ST);
    EXPECT_EQ(full[6].index, SensitivityIndex::S2);
    EXPECT_EQ(full[7].parameter, 0u);
    EXPECT_EQ(full[7].parameter2, 4u);  // k1 with growth
    for (const SensitivityEstimate& e : sobol.estimates) {
        EXPECT_TRUE(std::isfinite(e.estimate) && e.conf && *e.conf > 0.0);
    }

    const SensitivityResult morris = Analyse(Design(SensitivityMethod::Morris), Morris(3));
    EXPECT_EQ(morris.steps, std::vector<std::uint64_t>{3});  // N/2 is a single trajectory
    const auto effects = Step(morris, 3);
    ASSERT_EQ(effects.size(), 9u);
    // Each kind of index fills three consecutive places, one per parameter, so i % 3 finds the
    // parameter. Of the three kinds only MuStar, at places 3 to 5, carries an interval.
    for (std::size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(effects[i].index, i < 3   ? SensitivityIndex::Mu
                                    : i < 6 ? SensitivityIndex::MuStar
                                            : SensitivityIndex::Sigma);
        EXPECT_EQ(effects[i].conf.has_value(), i >= 3 && i < 6);
        EXPECT_EQ(effects[i].parameter, kParameters[i % 3]);
    }
}

// A block with a point without a value goes, and the analysis is that of the other blocks.
TEST(Sensitivity, APointWithoutAValueTakesItsWholeBlockOut) {
    for (const auto method : {SensitivityMethod::Sobol, SensitivityMethod::Morris}) {
        const bool sobol = method == SensitivityMethod::Sobol;
        std::vector<SensitivityPoint> points = sobol ? Saltelli(9) : Morris(9);
        const std::size_t rows = sobol ? 8 : 4;
        // Blocks lie one after another, so with 8 rows this is row 17, the second of the third
        // block. The other gap is at the first row of its block, so both an inner and a leading
        // row are tried.
        points[2 * rows + 1].value.reset();  // in block 3
        points[5 * rows].value.reset();      // in block 6
        const SensitivityResult result = Analyse(Design(method), points);
        EXPECT_EQ(result.blocks, 9u);
        EXPECT_EQ(result.keptBlocks, 7u);
        std::vector<SensitivityPoint> rest;
        for (std::size_t i = 0; i < points.size(); ++i) {
            // i / rows is the block counted from zero, so blocks 3 and 6 are 2 and 5 here. All
            // their rows go, including those that still have a value.
            if (i / rows != 2 && i / rows != 5) {
                rest.push_back(points[i]);
            }
        }
        const SensitivityResult alone = Analyse(Design(method), rest);
        // The steps are fractions of the 7 kept blocks, not of the 9 given; otherwise they would
        // differ from those of the shortened design.
        EXPECT_EQ(result.steps, alone.steps);
        ExpectSameBits(result.estimates, alone.estimates);
    }
}

// Step n is the analysis of the first n blocks, resamples included, so the full N does not
// depend on the steps before it.
TEST(Sensitivity, EachStepIsTheAnalysisOfItsFirstBlocks) {
    for (const auto method : {SensitivityMethod::Sobol, SensitivityMethod::Morris}) {
        const bool sobol = method == SensitivityMethod::Sobol;
        const std::size_t rows = sobol ? 8 : 4;
        const std::vector<SensitivityPoint> points = sobol ? Saltelli(40) : Morris(40);
        const SensitivityResult result = Analyse(Design(method), points);
        // 40 / 8 = 5 is the smallest step, and it doubles up to the full 40.
        EXPECT_EQ(result.steps, (std::vector<std::uint64_t>{5, 10, 20, 40}));
        for (const std::uint64_t n : {5u, 20u}) {
            const std::vector<SensitivityPoint> first(points.begin(),
                                                      points.begin() + static_cast<long>(n * rows));
            // The shortened design has n blocks, so its own last step is n. Both analyses use the
            // same options and hence the same seed, which is why even the intervals must agree bit
            // for bit.
            ExpectSameBits(Step(result, n), Step(Analyse(Design(method), first), n));
        }
    }
}

TEST(Sensitivity, AStepWhoseValuesDoNotVaryIsLeftOut) {
    std::vector<SensitivityPoint> points = Saltelli(16);
    // The first two base points, 16 rows, become constant. Step 2 sees nothing else and drops out,
    // while step 4 also takes in base points 3 and 4, whose values still vary.
    for (std::size_t i = 0; i < 2 * 8; ++i) {
        points[i].value = 1.5;
    }
    EXPECT_EQ(Analyse(Design(SensitivityMethod::Sobol), points).steps,
              (std::vector<std::uint64_t>{4, 8, 16}));
}

// Scaling by a power of two changes no Sobol index and scales every Morris number exactly, also
// where sums of squares of the values themselves would overflow or underflow.
TEST(Sensitivity, ValuesOfAnySizeGiveTheSameIndices) {
    for (const auto method : {SensitivityMethod::Sobol, SensitivityMethod::Morris}) {
        const bool sobol = method == SensitivityMethod::Sobol;
        const std::vector<SensitivityPoint> points = sobol ? Saltelli(16) : Morris(16);
        const SensitivityResult plain = Analyse(Design(method), points);
        // Squaring a value near 2^600 passes the largest double, just under 2^1024, and squaring
        // one near 2^-600 falls below the smallest, 2^-1074. With 2^1000 the values themselves are
        // close to the upper end.
        for (const int exponent : {600, -600, 1000}) {
            std::vector<SensitivityPoint> scaled = points;
            for (SensitivityPoint& p : scaled) {
                p.value = std::ldexp(*p.value, exponent);
            }
            SCOPED_TRACE(exponent);
            // Morris numbers are in the units of the output and grow with it, so the plain ones
            // are multiplied by the same power of two first. Sobol indices are ratios of
            // variances, in which the factor cancels.
            ExpectSameBits(plain.estimates, Analyse(Design(method), scaled).estimates,
                           sobol ? 1.0 : std::ldexp(1.0, exponent));
        }
    }
}

TEST(Sensitivity, TheSameSeedRepeatsTheIntervals) {
    const std::vector<SensitivityPoint> points = Saltelli(16);
    const SensitivityResult a = Analyse(Design(SensitivityMethod::Sobol), points);
    ExpectSameBits(a.estimates, Analyse(Design(SensitivityMethod::Sobol), points).estimates);
    SensitivityOptions other = Options();
    other.seed = 4;
    const SensitivityResult b = Analyse(Design(SensitivityMethod::Sobol), points, other);
    // The seed reaches only the resampling behind the intervals: the last estimate stays the same
    // while its interval changes.
    EXPECT_EQ(a.estimates.back().estimate, b.estimates.back().estimate);
    EXPECT_NE(a.estimates.back().conf, b.estimates.back().conf);
}

TEST(Sensitivity, PointsThatAreNotTheDesignsLayoutAreRefused) {
    using Change = std::function<void(std::vector<SensitivityPoint>&, SensitivityDesign&)>;
    // Each case starts from a valid design of 4 blocks and spoils one thing. The message is the
    // text the refusal must contain; some are only a part of it.
    const struct {
        SensitivityMethod method;
        Change change;
        std::string message;
    } cases[] = {
        {SensitivityMethod::Sobol, [](auto& p, auto&) { p.pop_back(); },
         "s.csv: 31 design points do not divide into base points of 8 (saltelli, 3 parameters)"},
        {SensitivityMethod::Sobol,
         [](auto& p, auto& d) {
             // Without second order a base point has 5 rows, and 30 rows divide by 5. The count
             // therefore passes, and it is the comparison of the rows themselves that must notice
             // the wrong layout.
             d.secondOrder = false;
             p.resize(30);
         },
         "s.csv: point 2 should be point 1 with k1 from point 5"},
        {SensitivityMethod::Sobol, [](auto& p, auto&) { p[9].params[2] += 0.01; },
         "s.csv: point 10 should be point 9 with k1 from point 16: the rows are not in the "
         "saltelli layout of 8 rows per base point"},
        {SensitivityMethod::Sobol, [](auto& p, auto&) { p[3].params[1] = 1.5; },
         "s.csv: k2 is not among the design's parameters but varies (1 at point 1, 1.5 at "
         "point 4)"},
        {SensitivityMethod::Sobol,
         [](auto& p, auto&) {
             // 24 rows are the first three of the four base points, which leaves a single one.
             for (std::size_t i = 0; i < 24; ++i) {
                 p[i].value.reset();
             }
         },
         "s.csv: 1 of 4 base points kept: indices need at least two"},
        {SensitivityMethod::Sobol,
         [](auto& p, auto&) {
             for (auto& point : p) {
                 point.value = 0.25;
             }
         },
         "s.csv: max is 0.25 at every point kept: there is no variance to apportion"},
        {SensitivityMethod::Morris, [](auto& p, auto&) { p[1].params[4] = p[0].params[4] + 0.5; },
         "s.csv: point 2 moves"},
        {SensitivityMethod::Morris, [](auto& p, auto&) { p[2] = p[1]; },
         "s.csv: point 3 is point 2 again: a morris trajectory moves one parameter per step"},
        {SensitivityMethod::Morris, [](auto&, auto& d) { d.levels = 6; },
         "for 6 levels and the range"},
        {SensitivityMethod::Morris,
         [](auto& p, auto&) {
             // Point 4 first becomes point 3 again, and then the parameter that moved between
             // points 1 and 2 is set back to where it began. The last step thus moves just one
             // parameter, but one that has already had its turn.
             p[3].params = p[2].params;
             // Which parameter moves first depends on the generated trajectory, so it is found by
             // comparing the first two points.
             const std::size_t moved = p[1].params[0] != p[0].params[0]   ? 0
                                       : p[1].params[2] != p[0].params[2] ? 2
                                                                          : 4;
             p[3].params[moved] = p[0].params[moved];
         },
         "a second time in its trajectory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<SensitivityPoint> points =
            c.method == SensitivityMethod::Sobol ? Saltelli(4) : Morris(4);
        SensitivityDesign design = Design(c.method);
        // The change comes after both are built because a case may alter the points, the design or
        // both.
        c.change(points, design);
        try {
            Analyse(design, points);
            // Reached only when the analysis did not throw. An exception of another type is not
            // caught here and fails the test as well.
            ADD_FAILURE() << "accepted";
        } catch (const UsageError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

// The same base points without the BA_j rows: S1 and ST within O(1/N) of the full layout's, each
// layout normalised over all its rows.
TEST(Sensitivity, AFirstOrderLayoutGivesNearlyTheSecondOrdersS1AndST) {
    const SensitivityResult second = Analyse(Design(SensitivityMethod::Sobol), Saltelli(64));
    SensitivityDesign design = Design(SensitivityMethod::Sobol);
    design.secondOrder = false;
    // The last argument leaves out the rows that only second order needs, which makes 5 rows per
    // base point instead of 8. The step sizes still agree, since they count base points.
    const SensitivityResult first = Analyse(design, PointsOf(SaltelliPoints(3, 0, 64, 7, false)));
    EXPECT_EQ(first.blockRows, 5u);
    EXPECT_EQ(first.steps, second.steps);
    std::size_t compared = 0;
    for (const SensitivityEstimate& e : first.estimates) {
        EXPECT_NE(e.index, SensitivityIndex::S2);
        for (const SensitivityEstimate& f : second.estimates) {
            if (f.n == e.n && f.index == e.index && f.parameter == e.parameter) {
                // The allowed difference is half the interval of the full layout's estimate, so it
                // widens for the small steps, where the estimates are less certain.
                EXPECT_NEAR(e.estimate, f.estimate, 0.5 * *f.conf);
                ++compared;
            }
        }
    }
    // Without this count an estimate that found no partner would go unchecked and the test would
    // still pass.
    EXPECT_EQ(compared, first.estimates.size());
}

// y = k1 on 21 points cut into 4 slices of k1 at the order statistics 0, 5, 10, 15 and 20:
// slices of 5, 5, 5 and 6 points (the largest in the last), whose distances from all 21 are
// 16, 11, 10 and 15 twenty-firsts; alpha and growth, which y ignores, come out far smaller.
TEST(Sensitivity, PawnComparesEachSlicesDistributionWithAllPoints) {
    SensitivityDesign design = Design(SensitivityMethod::Pawn);
    design.slices = 4;
    const auto k1 = [](const std::array<double, 5>& p) { return p[0]; };
    const SensitivityResult result = Analyse(design, PointsOf(LatinHypercube(3, 21, 1), k1));
    EXPECT_EQ(result.blockRows, 1u);
    // The steps would be 21/8 = 2, 5, 10 and 21, rounded down; the first has fewer points than
    // there are slices and is left out.
    EXPECT_EQ(result.steps, (std::vector<std::uint64_t>{5, 10, 21}));  // N/8 = 2 < 4 slices
    const auto full = Step(result, 21);
    ASSERT_EQ(full.size(), 15u);
    const SensitivityIndex kinds[] = {SensitivityIndex::PawnMin, SensitivityIndex::PawnMean,
                                      SensitivityIndex::PawnMedian, SensitivityIndex::PawnMax,
                                      SensitivityIndex::PawnCv};
    // (16 + 11 + 10 + 15) / 4 = 13. The median of 10, 11, 15 and 16 is 13 too, so the mean serves
    // for both below.
    const double mean = 13.0 / 21.0;
    // The deviations from 13 are 3, -2, -3 and 2. Their squares are divided by 4, the number of
    // slices, and not by 3; the coefficient of variation is this spread over the mean, about
    // 0.196.
    const double spread = std::sqrt((9.0 + 4.0 + 9.0 + 4.0) / 4.0) / 21.0;
    const double expected[] = {10.0 / 21.0, mean, mean, 16.0 / 21.0, spread / mean};
    // Each kind has three entries in a row, one per parameter, so i * 3 is that of k1 and the next
    // two are those of alpha and growth.
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(full[i * 3].index, kinds[i]);
        EXPECT_EQ(full[i * 3].parameter, 0u);
        EXPECT_NEAR(full[i * 3].estimate, expected[i], 1e-15) << i;
        EXPECT_TRUE(full[i * 3].conf.has_value());
        EXPECT_LT(full[i * 3 + 1].estimate, full[i * 3].estimate);
        EXPECT_LT(full[i * 3 + 2].estimate, full[i * 3].estimate);
    }
}

// A grid's parameter takes few values: the slices between equal edges hold no point and are not
// counted. Ten slices of 0 (ten times) and 1 (ten times) leave two, each half of the points.
TEST(Sensitivity, PawnLeavesOutTheSlicesThatTiesLeaveEmpty) {
    SensitivityDesign design = Design(SensitivityMethod::Pawn);
    design.parameters = {0};
    std::vector<SensitivityPoint> points(20);
    for (std::size_t i = 0; i < points.size(); ++i) {
        points[i].params = {i < 10 ? 0.0 : 1.0, 1.0, 0.3, 0.05, 2.0};
        // The small term gives each half three different values, 0 to 0.02 and 1 to 1.02, without
        // letting the halves overlap. At 0.02 all of the lower slice is reached but only half of
        // all points, hence a distance of 0.5.
        points[i].value = points[i].params[0] + 0.01 * static_cast<double>(i % 3);
    }
    const auto full = Step(Analyse(design, points), 20);
    ASSERT_EQ(full.size(), 5u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(full[i].estimate, 0.5) << SensitivityIndexName(full[i].index);
    }
    // Both remaining slices have the same distance, so their coefficient of variation is zero. A
    // counted empty slice could disturb this and the four values above.
    EXPECT_EQ(full[4].estimate, 0.0);
}

TEST(Sensitivity, PawnNeedsAsManyPointsAsSlicesAndAnOutputThatVaries) {
    SensitivityDesign design = Design(SensitivityMethod::Pawn);
    // Holds the design by reference, so the change to slices further down applies to the last
    // call. Unlike the table of refusals above, this compares the whole message.
    const auto refused = [&](std::vector<SensitivityPoint> points, const std::string& message) {
        try {
            Analyse(design, points);
            ADD_FAILURE() << "accepted: " << message;
        } catch (const UsageError& error) {
            EXPECT_EQ(std::string(error.what()), message);
        }
    };
    refused(PointsOf(LatinHypercube(3, 9, 1)),
            "s.csv: 9 of 9 points kept: PAWN with 10 slices needs at least 10 points");
    std::vector<SensitivityPoint> points = PointsOf(LatinHypercube(3, 12, 1));
    // Three of 12 points lose their value, so 9 are kept: the limit of 10 counts kept points, not
    // given ones.
    points[3].value.reset();
    points[7].value.reset();
    points[8].value.reset();
    refused(points, "s.csv: 9 of 12 points kept: PAWN with 10 slices needs at least 10 points");
    // This also gives the three emptied points a value again. All 12 are kept, which is enough for
    // 10 slices, and the constant output is what gets refused.
    for (SensitivityPoint& point : points) {
        point.value = 0.0;
    }
    refused(points, "s.csv: max is 0 at every point kept: there is no distribution to compare");
    design.slices = 0;
    refused(PointsOf(LatinHypercube(3, 12, 1)), "s.csv: PAWN needs at least one slice");
}

TEST(Sensitivity, AStopEndsTheAnalysis) {
    // The flag is set before the analysis starts. A stop is reported as an empty result and not as
    // an exception or a partial one.
    const std::atomic<bool> stop{true};
    EXPECT_FALSE(AnalyseSensitivity(Design(SensitivityMethod::Sobol), Saltelli(16), Options(), stop)
                     .has_value());
}

}  // namespace
}  // namespace orlimar
