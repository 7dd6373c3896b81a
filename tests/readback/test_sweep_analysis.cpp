// A design sweep read for analyze: rows reduced point by point, faulted runs and values that are
// not finite, bad input refused on one line, the design to analyse taken from the record or the
// request, and the table's CSV form.

#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>

#include "readback/sweep_analysis.h"
#include "store/input_text.h"
#include "tests/support/usage_message.h"

namespace orlimar {
namespace {

// Two points of a k1 design, two seeds each: point 1 fine, point 2 with a faulted run whose cells
// are the state before its fault. Columns in another order than a sweep writes them, plus others.
const char* const kSweep =
    "seed,point,k1,k2,alpha,beta,growth,status,max,extra\n"
    "1,1,0.1,1,0.3,0.05,2,ok,0.5,x\n"
    "2,1,0.1,1,0.3,0.05,2,ok,0.25,x\n"
    "1,2,0.9,1,0.3,0.05,2,ok,0.125,x\n"
    "2,2,0.9,1,0.3,0.05,2,Gleitkommaüberlauf,not read,x\n";

// Parses the text as a file called s.csv, the name the expected messages quote. The value goes
// through ParseSweepValue first, so a malformed one throws before any row is read.
SweepPointValues Read(const std::string& text, Reduction reduction = Reduction::Mean,
                      const std::string& value = "max") {
    std::istringstream in(text);
    return ReadSweepPoints(in, "s.csv", ParseSweepValue("--value", value), reduction);
}

// Covers both reductions. The inputs of the mean, 0.5 and 0.25, and their result 0.375 are exact
// in binary, so EXPECT_EQ can compare doubles without a tolerance.
TEST(SweepAnalysis, RowsAreReducedPointByPoint) {
    const SweepPointValues mean = Read(kSweep);
    ASSERT_EQ(mean.points.size(), 2u);
    EXPECT_EQ(mean.points[0].value, 0.375);
    // Parameters are held by position: 0 is k1, 1 is k2, 2 is alpha, 3 is beta and 4 is growth.
    // The other tests rely on the same indices.
    EXPECT_EQ(mean.points[0].params, (std::array<double, 5>{0.1, 1, 0.3, 0.05, 2}));
    // One faulted run takes the value from its whole point, even though the other run of point 2
    // has a good 0.125. The faulted row's max cell says "not read"; parsing it would make the read
    // throw, as 'many' does in an ok row below.
    EXPECT_FALSE(mean.points[1].value.has_value());
    // A point that lost its value stays in the list with its parameters, so the positions of the
    // later points do not shift.
    EXPECT_EQ(mean.points[1].params[0], 0.9);
    EXPECT_EQ(mean.rows, 4u);
    EXPECT_EQ(mean.faultedRows, 1u);
    // noValueRows counts ok rows without a finite value. The faulted row is counted in faultedRows
    // and not here as well.
    EXPECT_EQ(mean.noValueRows, 0u);
    EXPECT_EQ(mean.minRowsPerPoint, 2u);
    EXPECT_EQ(mean.maxRowsPerPoint, 2u);

    // The three values of point 1 come unsorted as 3, 1, 2, so the median has to order them first:
    // the middle row of the text holds 1, the median is 2. The last row ends in \r\n, and its cell
    // must still be read as nan and not refused as text.
    const SweepPointValues median = Read(
        "point,k1,k2,alpha,beta,growth,status,max\n"
        "1,0.1,1,0.3,0.05,2,ok,3\n1,0.1,1,0.3,0.05,2,ok,1\n1,0.1,1,0.3,0.05,2,ok,2\n"
        "2,0.2,1,0.3,0.05,2,ok,inf\n"
        "3,0.3,1,0.3,0.05,2,ok,\n3,0.3,1,0.3,0.05,2,ok,1\n"
        "4,0.4,1,0.3,0.05,2,ok,nan\r\n",
        Reduction::Median);
    ASSERT_EQ(median.points.size(), 4u);
    EXPECT_EQ(median.points[0].value, 2.0);
    // Point 3 has an empty cell and a 1. The 1 alone does not give it a value: one row without a
    // number empties the point, just as a fault does.
    for (std::size_t i = 1; i < 4; ++i) {
        EXPECT_FALSE(median.points[i].value.has_value()) << i;  // inf, empty, nan
    }
    // One row each from points 2 (inf), 3 (empty) and 4 (nan). None of them is an error while
    // reading.
    EXPECT_EQ(median.noValueRows, 3u);
    EXPECT_EQ(median.minRowsPerPoint, 1u);
    EXPECT_EQ(median.maxRowsPerPoint, 3u);
}

TEST(SweepAnalysis, BadSweepsAreRefusedOnOneLine) {
    const std::string header = "point,k1,k2,alpha,beta,growth,status,max\n";
    const std::string row = "1,0.1,1,0.3,0.05,2,ok,0.5\n";
    // The message is a fragment that must occur somewhere in the error, so a case may give just
    // its telling part. The census case has all five parameters and a status column, so it must be
    // told from a sweep by its other columns and not by something lacking.
    const struct {
        std::string text;
        std::string value;
        std::string message;
    } cases[] = {
        {"", "max", "s.csv is empty, not a sweep"},
        {"step,p0\n0,1\n", "max",
         "s.csv is not a sweep: its header lacks k1, k2, alpha, beta, "
         "growth, status"},
        {"k1,k2,alpha,beta,growth,attractor,starts,status,clusters\n0.1,1,0.3,0.05,2,1,4,ok,1\n",
         "clusters",
         "s.csv is a census (its rows are classes of starts, as basins writes them), not a sweep "
         "of runs"},
        {header + row, "clusters", "--value: s.csv has no column 'clusters'"},
        {header, "max", "s.csv has no rows"},
        {header + "1,0.1,1,0.3,0.05,ok,0.5\n", "max", "s.csv line 2 has 7 cells, the header 8"},
        {header + "1,0.1,1,x,0.05,2,ok,0.5\n", "max", "s.csv line 2, alpha: 'x' is not a number"},
        {header + "1,0.1,1,0.3,0.05,2,ok,many\n", "max", "s.csv line 2, max: 'many'"},
        {header + "0,0.1,1,0.3,0.05,2,ok,0.5\n", "max",
         "s.csv line 2, point: '0' is not a design point"},
        {header + row + "3,0.1,1,0.3,0.05,2,ok,0.5\n", "max",
         "s.csv line 3: point 3 after point 1; a design sweep's rows come point by point"},
        {header + "2,0.1,1,0.3,0.05,2,ok,0.5\n", "max", "s.csv line 2: point 2 first"},
        {header + row + "1,0.2,1,0.3,0.05,2,ok,0.5\n", "max",
         "s.csv line 3: point 1 has other parameters than in its first row"},
        {header + "1,0.1,1,0.3,0.05,2,Overflow,0.5\n", "max",
         "s.csv: every run faulted (1 row, none with status ok); nothing to analyse but --value "
         "faulted"},
        {header + "1,0.1,1,0.3,0.05,2,ok,\n", "max", "column 'max' of s.csv has no numbers"},
    };
    // ADD_FAILURE lets the loop go on to the remaining cases, where FAIL would leave the test at
    // the first one accepted.
    for (const auto& c : cases) {
        try {
            Read(c.text, Reduction::Mean, c.value);
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const UsageError& error) {
            const std::string what = error.what();
            EXPECT_NE(what.find(c.message), std::string::npos) << what;
            // The texts under test contain newlines; none may find its way into the message, which
            // has to stay on a single line.
            EXPECT_EQ(what.find('\n'), std::string::npos) << what;
        }
    }
}

// Even points fault (2, 4, 6, 8) and point 9 is ok but infinite. That gives 4 faulted rows of 9
// and 1 ok row with no finite value, and the message lists the points of both kinds together in
// ascending order.
TEST(SweepAnalysis, FaultedRunsAreRefusedNamingTheirPoints) {
    std::string text = "point,k1,k2,alpha,beta,growth,status,max\n";
    for (int point = 1; point <= 9; ++point) {
        const std::string status = point % 2 == 0 ? "Gleitkommaüberlauf" : "ok";
        const std::string value = point == 9 ? "inf" : "0.5";
        // The point number doubles as the decimal digit of k1, 0.1 to 0.9. This needs single-digit
        // points: a tenth would write 0.10 and repeat the k1 of point 1.
        text += std::to_string(point) + ",0." + std::to_string(point) + ",1,0.3,0.05,2," + status +
                "," + value + "\n";
    }
    // Reading succeeds in spite of the faults. Refusing them is a separate step, so a caller can
    // read a sweep first and decide afterwards.
    const SweepPointValues sweep = Read(text);
    try {
        // The last argument is quoted in the message as the way to go on without the points that
        // have no value.
        RefuseFaulted(sweep, "s.csv", "--faulted drop");
        ADD_FAILURE() << "accepted";
    } catch (const UsageError& error) {
        EXPECT_STREQ(error.what(),
                     "s.csv: 4 of 9 rows faulted and 1 ok row has no finite value (points 2, "
                     "4, 6, 8, 9); --faulted drop leaves out every base point, trajectory or point "
                     "that holds one");
    }
    EXPECT_NO_THROW(RefuseFaulted(Read("point,k1,k2,alpha,beta,growth,status,max\n"
                                       "1,0.1,1,0.3,0.05,2,ok,1\n"),
                                  "s.csv", "--faulted drop"));
}

// Two parameters, k1 and alpha, in a sweep of `points` points that differ in both.
SweepPointValues TwoParameterSweep(std::size_t points) {
    // k1 cycles through three values and alpha through two, so the pairs repeat after 6 points and
    // 12 points hold each pair twice. k2, beta and growth stay constant and must not be taken for
    // varying parameters. The value is 1 throughout, since these tests look at the design and not
    // at the estimates.
    SweepPointValues sweep;
    for (std::size_t i = 0; i < points; ++i) {
        SensitivityPoint point;
        point.params = {0.1 * static_cast<double>(i % 3), 1.0,
                        0.3 + 0.1 * static_cast<double>(i % 2), 0.05, 2.0};
        point.value = 1.0;
        sweep.points.push_back(point);
    }
    return sweep;
}

TEST(SweepAnalysis, TheDesignComesFromTheRecordOrTheRequest) {
    // Two parameters in second order need blocks of 2k + 2 = 6 points, so n = 2 makes the 12
    // points of the sweep passed below.
    DesignRecipe saltelli;
    saltelli.method = DesignMethod::Saltelli;
    saltelli.ranges = {{0.05, 1.0}, {0.1, 0.6}};
    saltelli.n = 2;
    saltelli.secondOrder = true;
    // The list {0, 2} pairs up with the ranges by position: k1 has 0.05 to 1 and alpha 0.1 to 0.6.
    const SweepDesignRecord recordedSaltelli{{0, 2}, saltelli};
    // The request is empty, so method, parameters and order all have to come from the record.
    const SensitivityDesign sobol =
        ResolveSensitivityDesign(recordedSaltelli, {}, TwoParameterSweep(12), "s.csv");
    EXPECT_EQ(sobol.method, SensitivityMethod::Sobol);
    EXPECT_EQ(sobol.parameters, (std::vector<std::size_t>{0, 2}));
    EXPECT_TRUE(sobol.secondOrder);

    DesignRecipe morris = saltelli;
    morris.method = DesignMethod::Morris;
    morris.levels = 6;
    morris.secondOrder = false;
    // The recorded order {2, 0} must come back as it stands, not sorted, because ranges are
    // matched to parameters by position. A Morris trajectory has k + 1 = 3 points, so n = 2 gives
    // the 6 points here.
    const SensitivityDesign effects = ResolveSensitivityDesign(SweepDesignRecord{{2, 0}, morris},
                                                               {}, TwoParameterSweep(6), "s.csv");
    EXPECT_EQ(effects.method, SensitivityMethod::Morris);
    EXPECT_EQ(effects.parameters, (std::vector<std::size_t>{2, 0}));
    EXPECT_EQ(effects.levels, 6);
    EXPECT_EQ(effects.ranges, morris.ranges);

    // Without a record: sobol takes the parameters that vary, and the layout the points fit.
    SensitivityRequest askSobol;
    askSobol.method = SensitivityMethod::Sobol;
    const SensitivityDesign inferred =
        ResolveSensitivityDesign(std::nullopt, askSobol, TwoParameterSweep(8), "s.csv");
    EXPECT_EQ(inferred.parameters, (std::vector<std::size_t>{0, 2}));
    EXPECT_FALSE(inferred.secondOrder);  // 8 points: blocks of k + 2 = 4, not of 2k + 2 = 6
    // 12 points divide into blocks of 4 as well as of 6, so the count alone does not settle the
    // order as it does for 8. The expected answer here is second order.
    EXPECT_TRUE(ResolveSensitivityDesign(std::nullopt, askSobol, TwoParameterSweep(12), "s.csv")
                    .secondOrder);
    SensitivityRequest askMorris;
    askMorris.method = SensitivityMethod::Morris;
    // In a request the ranges are indexed by parameter, unlike in a recipe. They are set here with
    // 2 before 0, and the parameters still come out ascending.
    askMorris.ranges[2] = {0.3, 0.4};
    askMorris.ranges[0] = {0.0, 0.2};
    const SensitivityDesign given =
        ResolveSensitivityDesign(std::nullopt, askMorris, TwoParameterSweep(6), "s.csv");
    EXPECT_EQ(given.parameters, (std::vector<std::size_t>{0, 2}));
    // The request names no levels, so this is the default.
    EXPECT_EQ(given.levels, 4);

    // Each refusal below runs on the same 12-point sweep, so what differs is the record and the
    // request alone.
    const auto refused = [&](const std::optional<SweepDesignRecord>& record,
                             const SensitivityRequest& request, const std::string& message) {
        try {
            ResolveSensitivityDesign(record, request, TwoParameterSweep(12), "s.csv");
            ADD_FAILURE() << "accepted: " << message;
        } catch (const UsageError& error) {
            EXPECT_NE(std::string(error.what()).find(message), std::string::npos) << error.what();
        }
    };
    // The record fixes which analysis its points can serve: asking for sobol on an lhs design, or
    // for morris on a saltelli one, is refused and not silently replaced.
    DesignRecipe lhs = saltelli;
    lhs.method = DesignMethod::Lhs;
    refused(SweepDesignRecord{{0, 2}, lhs}, askSobol,
            "--method: the design recorded for s.csv is lhs, which gives pawn");
    refused(recordedSaltelli, askMorris,
            "--method: the design recorded for s.csv is saltelli, which gives sobol");
    // A range given along with a record must agree with it. Here the upper end of k1 is 0.9
    // against the recorded 1, and the message shows the recorded range.
    SensitivityRequest otherRange = askSobol;
    otherRange.ranges[0] = {0.05, 0.9};
    refused(recordedSaltelli, otherRange,
            "--k1: the design recorded for s.csv is saltelli, with k1 over 0.05:1");
    SensitivityRequest levels = askSobol;
    levels.levels = 4;
    refused(recordedSaltelli, levels, "--levels: only morris has levels");
    refused(std::nullopt, {}, "s.csv: it has no sidecar, so no design is recorded; give --method");
    // With python set, the message speaks of the keyword method='sobol' and not of the option
    // --method. The record here exists but holds no recipe, a different case from having no record
    // at all, and has its own wording.
    SensitivityRequest python;
    python.python = true;
    refused(SweepDesignRecord{{0, 2}, std::nullopt}, python,
            "its design was not made by orlimar-sim design, so no method is recorded; give "
            "method='sobol'");
    // A copy of the valid morris request with its ranges cleared. They are not inferred from the
    // points, although sobol does find its parameters that way.
    SensitivityRequest bare = askMorris;
    bare.ranges = {};
    refused(std::nullopt, bare, "--k1: morris needs the range A:B of every parameter");
}

// Without a point column the rows are a grid sweep's: a point is a run of rows with the same
// parameters.
TEST(SweepAnalysis, AGridSweepsPointsAreItsRunsOfEqualParameters) {
    // Five rows make three runs of 2, 1 and 2 rows, with means (1 + 3) / 2 = 2, 5 and (7 + 9) / 2
    // = 8. Between the second and third runs k1 stays at 0.2 and alpha alone changes, which is
    // enough to start a new point.
    const SweepPointValues grid = Read(
        "k1,k2,alpha,beta,growth,seed,status,max\n"
        "0.1,1,0.3,0.05,2,1,ok,1\n0.1,1,0.3,0.05,2,2,ok,3\n"
        "0.2,1,0.3,0.05,2,1,ok,5\n"
        "0.2,1,0.4,0.05,2,1,ok,7\n0.2,1,0.4,0.05,2,2,ok,9\n");
    EXPECT_TRUE(grid.grid);
    ASSERT_EQ(grid.points.size(), 3u);
    EXPECT_EQ(grid.points[0].value, 2.0);
    EXPECT_EQ(grid.points[1].value, 5.0);
    EXPECT_EQ(grid.points[2].value, 8.0);
    EXPECT_EQ(grid.points[2].params[2], 0.4);
    EXPECT_EQ(grid.maxRowsPerPoint, 2u);
    EXPECT_FALSE(Read(kSweep).grid);
}

// Against the grid its record gives, a grid sweep's points may be fewer (rows left out) but not
// moved; a value the grid repeats is a point of its own in each place.
TEST(SweepAnalysis, AGridSweepsPointsComeInTheOrderOfItsRecordedGrid) {
    // The axes are in parameter order and k1 moves slowest, so the six places as (k1, alpha) are
    // 0: (0.1, 0.3), 1: (0.1, 0.4), 2: (0.2, 0.3), 3: (0.2, 0.4), 4: (0.1, 0.3), 5: (0.1, 0.4).
    SweepDesignRecord record;
    record.grid = true;
    record.axes = {std::vector<double>{0.1, 0.2, 0.1}, {1}, {0.3, 0.4}, {0.05}, {2}};
    const std::string header = "k1,k2,alpha,beta,growth,status,max\n";
    const auto row = [](const char* k1, const char* alpha) {
        return std::string(k1) + ",1," + alpha + ",0.05,2,ok,1\n";
    };
    // Each point must find a place after the one before. "points left out" takes places 1 and 4,
    // which works because 0.1 is repeated. "moved back" takes 3 and then needs 2. "past the
    // repeat" takes 0, 1, 4, 5 and then needs 2, so its fifth point is refused.
    const struct {
        const char* name;
        std::string rows;
        std::string refused;  // "" for none
    } cases[] = {
        {"as written",
         row("0.1", "0.3") + row("0.2", "0.3") + row("0.2", "0.4") + row("0.1", "0.3"), ""},
        {"points left out", row("0.1", "0.4") + row("0.1", "0.3"), ""},
        {"two seeds", row("0.1", "0.3") + row("0.1", "0.3") + row("0.2", "0.3"), ""},
        {"moved back", row("0.2", "0.4") + row("0.2", "0.3"),
         "s.csv: rows out of point order: k1=0.2, alpha=0.3 (point 2 as read) is not where the "
         "grid puts it"},
        {"past the repeat",
         row("0.1", "0.3") + row("0.1", "0.4") + row("0.1", "0.3") + row("0.1", "0.4") +
             row("0.2", "0.3"),
         "k1=0.2, alpha=0.3 (point 5 as read)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows are read without complaint even when they are out of order, since the reader
        // does not know the grid. Only the check against the record can tell.
        const SweepPointValues sweep = Read(header + c.rows);
        if (c.refused.empty()) {
            EXPECT_NO_THROW(RefuseOutOfGridOrder(sweep, record, "s.csv"));
        } else {
            const std::string message =
                UsageMessage([&] { RefuseOutOfGridOrder(sweep, record, "s.csv"); });
            EXPECT_NE(message.find(c.refused), std::string::npos) << message;
        }
    }
    SweepDesignRecord design = record;
    design.grid = false;  // a design sweep's rows carry their point
    EXPECT_NO_THROW(RefuseOutOfGridOrder(Read(header + row("0.2", "0.4") + row("0.1", "0.3")),
                                         design, "s.csv"));
}

// The value of a row: a column, the fault indicator, or a comparison, each as the reducer sees it.
TEST(SweepAnalysis, IndicatorValuesMakeFaultsAndRegimesData) {
    // Under "faulted" a row counts 1 if it faulted and 0 if not, so point 2 becomes (0 + 1) / 2 =
    // 0.5 where "max" left it without a value.
    const SweepPointValues faulted = Read(kSweep, Reduction::Mean, "faulted");
    ASSERT_EQ(faulted.points.size(), 2u);
    EXPECT_EQ(faulted.points[0].value, 0.0);
    EXPECT_EQ(faulted.points[1].value, 0.5);  // one of its two runs faulted
    EXPECT_EQ(faulted.faultedRows, 1u);
    // faultedRows is still 1, yet nothing is refused: the faults are the data here, and no point
    // lacks a value.
    EXPECT_NO_THROW(RefuseFaulted(faulted, "s.csv", "--faulted drop"));
    // This text has no max column and its one run faulted. Both would be refused for a column
    // value, but the indicator needs neither.
    EXPECT_EQ(Read("point,k1,k2,alpha,beta,growth,status\n1,0.1,1,0.3,0.05,2,Overflow\n",
                   Reduction::Mean, "faulted")
                  .points[0]
                  .value,
              1.0);

    // The comparison is made row by row and the ones and zeros are then reduced. For max>0.25 the
    // runs give 1 and 0, so 0.5; comparing the mean 0.375 instead would give 1. The thresholds lie
    // on the runs' own values, which tells strict operators from those that include equality.
    const struct {
        std::string value;
        double first;  // point 1: its runs' 0.5 and 0.25, and their mean
    } comparisons[] = {{"max>0.25", 0.5},  {"max >= 0.25", 1.0}, {"max<0.5", 0.5},
                       {"max<=0.5", 1.0},  {"max==0.25", 0.5},   {"max != 0.25", 0.5},
                       {"max>-1e300", 1.0}};
    for (const auto& c : comparisons) {
        const SweepPointValues sweep = Read(kSweep, Reduction::Mean, c.value);
        EXPECT_EQ(sweep.points[0].value, c.first) << c.value;
        EXPECT_FALSE(sweep.points[1].value.has_value()) << c.value;  // a faulted run is no value
    }
    const SweepValue parsed = ParseSweepValue("--value", " clusters  != 2.5 ");
    EXPECT_EQ(parsed.kind, SweepValue::Kind::Comparison);
    EXPECT_EQ(parsed.column, "clusters");
    EXPECT_EQ(parsed.comparison, SweepValue::Comparison::NotEqual);
    EXPECT_EQ(parsed.threshold, 2.5);
    // Infinity differs from 2.5 in plain arithmetic, but a comparison gives no value for it, so a
    // run that is not finite cannot pass as a 1.
    EXPECT_FALSE(parsed.Of(true, std::numeric_limits<double>::infinity()).has_value());

    // Two kinds of error are kept apart: without a known operator or a column the whole form is
    // refused, while 'clusters>' and 'clusters>one' have both and are refused for the number
    // alone.
    for (const auto& [text, message] : std::vector<std::pair<std::string, std::string>>{
             {"clusters=1",
              "--value: 'clusters=1' is not COLUMN OP NUMBER with OP one of <, >, "
              "<=, >=, ==, !="},
             {"clusters=>1", "is not COLUMN OP NUMBER"},
             {"clusters<>1", "is not COLUMN OP NUMBER"},
             {">1", "is not COLUMN OP NUMBER"},
             {"clusters>", "--value: the number in 'clusters>': '' is not a number"},
             {"clusters>one", "--value: the number in 'clusters>one': 'one' is not a number"},
             {"faulted==1", "compares faulted, which is 1 or 0 already"},
             {"", "--value: needs a column, faulted, or a comparison"}}) {
        try {
            ParseSweepValue("--value", text);
            ADD_FAILURE() << "accepted: " << text;
        } catch (const UsageError& error) {
            EXPECT_NE(std::string(error.what()).find(message), std::string::npos) << error.what();
        }
    }
}

TEST(SweepAnalysis, PawnTakesAnySampleAndSobolTheOrderAskedOrFound) {
    DesignRecipe lhs;
    lhs.method = DesignMethod::Lhs;
    lhs.ranges = {{0.0, 0.3}, {0.3, 0.5}};
    lhs.n = 12;
    const SensitivityDesign pawn = ResolveSensitivityDesign(SweepDesignRecord{{0, 2}, lhs}, {},
                                                            TwoParameterSweep(12), "s.csv");
    EXPECT_EQ(pawn.method, SensitivityMethod::Pawn);
    EXPECT_EQ(pawn.parameters, (std::vector<std::size_t>{0, 2}));
    // The default number of slices, as the request is empty.
    EXPECT_EQ(pawn.slices, 10u);

    DesignRecipe saltelli = lhs;
    saltelli.method = DesignMethod::Saltelli;
    saltelli.secondOrder = false;
    SensitivityRequest askPawn;
    askPawn.method = SensitivityMethod::Pawn;
    askPawn.slices = 3;
    // A recorded saltelli design does not stand in the way of pawn, whereas the morris request
    // above was refused for one. The slices asked for replace the default.
    const SensitivityDesign anySample = ResolveSensitivityDesign(
        SweepDesignRecord{{0, 2}, saltelli}, askPawn, TwoParameterSweep(12), "s.csv");
    EXPECT_EQ(anySample.method, SensitivityMethod::Pawn);
    EXPECT_EQ(anySample.slices, 3u);

    // A grid: pawn, over the parameters that vary.
    SweepPointValues grid = TwoParameterSweep(12);
    // Setting the flag is what lets an empty request without a record resolve to pawn. The same
    // request on a sweep that is not a grid is refused at the end of this test.
    grid.grid = true;
    const SensitivityDesign gridPawn = ResolveSensitivityDesign(std::nullopt, {}, grid, "g.csv");
    EXPECT_EQ(gridPawn.method, SensitivityMethod::Pawn);
    EXPECT_EQ(gridPawn.parameters, (std::vector<std::size_t>{0, 2}));

    // 2 parameters, 24 points: blocks of 4 and of 6 both fit; the layout decides, or --order.
    SweepPointValues firstOrder;
    // Builds six first-order blocks: point A, A with k1 from B, A with alpha from B, then B. Block
    // 0 has A = (0, 0.3) and B = (0.05, 0.35), giving (0, 0.3), (0.05, 0.3), (0, 0.35), (0.05,
    // 0.35).
    for (std::size_t block = 0; block < 6; ++block) {
        const double a0 = 0.1 * static_cast<double>(block);
        const double a2 = 0.3 + 0.01 * static_cast<double>(block);
        const double b0 = 0.05 + a0;
        const double b2 = 0.05 + a2;
        // The coordinates are computed once per block and reused, so points that share one hold
        // exactly the same double. Recomputing them differently could break the layout by a
        // rounding error.
        for (const auto& [x0, x2] : {std::pair{a0, a2}, {b0, a2}, {a0, b2}, {b0, b2}}) {
            SensitivityPoint point;
            point.params = {x0, 1.0, x2, 0.05, 2.0};
            point.value = x0 + x2;
            firstOrder.points.push_back(point);
        }
    }
    SensitivityRequest askSobol;
    askSobol.method = SensitivityMethod::Sobol;
    EXPECT_FALSE(ResolveSensitivityDesign(std::nullopt, askSobol, firstOrder, "s.csv").secondOrder);
    // An explicit order overrides what the layout suggests: the 24 points are then taken as four
    // blocks of 6. The request keeps this order 2 for the refusals below.
    askSobol.order = 2;
    EXPECT_TRUE(ResolveSensitivityDesign(std::nullopt, askSobol, firstOrder, "s.csv").secondOrder);

    const auto refused = [&](const std::optional<SweepDesignRecord>& record,
                             const SensitivityRequest& request, const SweepPointValues& sweep,
                             const std::string& message) {
        try {
            ResolveSensitivityDesign(record, request, sweep, "s.csv");
            ADD_FAILURE() << "accepted: " << message;
        } catch (const UsageError& error) {
            // Stricter than the helper in the earlier test: rfind from position 0 matches only at
            // the start, so the message has to begin with the option at fault. This also shows
            // that the python form drops the leading dashes.
            EXPECT_EQ(std::string(error.what()).rfind(message, 0), 0u) << error.what();
        }
    };
    SensitivityRequest bad = askSobol;
    bad.order = 3;
    refused(std::nullopt, bad, firstOrder, "--order: '3' is out of range (1 to 2)");
    bad.python = true;
    refused(std::nullopt, bad, firstOrder, "order: '3' is out of range (1 to 2)");
    bad = askPawn;
    bad.slices = 0;
    refused(std::nullopt, bad, firstOrder, "--slices: '0' must be at least 1");
    // The request still holds the invalid 0 slices, but the error is about the order: an option
    // that does not belong to the method is reported before the range of the slices.
    bad.order = 1;
    refused(std::nullopt, bad, firstOrder, "--order: only sobol has an order");
    bad = askSobol;
    bad.slices = 4;
    refused(std::nullopt, bad, firstOrder, "--slices: only pawn has slices");
    bad = askSobol;
    bad.order = 1;
    // The request asks for order 2 while the recorded saltelli design was made without second
    // order, so its points cannot supply what is asked.
    refused(SweepDesignRecord{{0, 2}, saltelli}, askSobol, firstOrder,
            "--order: the design recorded for s.csv is saltelli of order 1");
    refused(std::nullopt, askSobol, grid, "--method: s.csv is a grid sweep, which has no saltelli");
    refused(std::nullopt, {}, firstOrder,
            "s.csv: it has no sidecar, so no design is recorded; give --method sobol (a saltelli "
            "layout), --method morris with --levels and the ranges, or --method pawn (any "
            "sample)");
}

TEST(SweepAnalysis, TheTableIsWrittenInShortestRoundTripForm) {
    // The sum 0.1 + 0.2 is not the double nearest to 0.3, so it needs all 17 digits to read back
    // unchanged, while 1/3 needs just 16. Parameters 0, 4 and 2 are written by name as k1, growth
    // and alpha. A missing second parameter or conf leaves its cell empty but keeps the comma, so
    // the columns stay aligned.
    SensitivityResult result;
    result.estimates = {
        {8, SensitivityIndex::S2, 0, 4, 0.1 + 0.2, 1.0 / 3.0, std::nullopt},
        {8, SensitivityIndex::Mu, 2, std::nullopt, -2.5e-300, std::nullopt, std::nullopt},
    };
    EXPECT_EQ(SensitivityCsv(result),
              "n,index,parameter,parameter2,estimate,conf\n"
              "8,S2,k1,growth,0.30000000000000004,0.3333333333333333\n"
              "8,mu,alpha,,-2.5e-300,\n");
}

}  // namespace
}  // namespace orlimar
